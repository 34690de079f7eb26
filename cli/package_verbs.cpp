// gsl package: add-on packages on a game folder. Each verb runs the package
// library's command of the same name (package/commands.h) and prints what
// it gives.
#include <memory>

#include "cli/cli.h"
#include "package/commands.h"
#include "platform/console.h"

namespace cli {

namespace {

struct Verb {
  const char* name;
  const char* description;
  const char* example;
  const char* target;  // the first argument; null for none
  const char* target_description;
  bool game;     // takes a game folder
  bool dry_run;  // takes --dry-run
  package::Command_Output (*run)(const package::Command_Options&);
};

const Verb kVerbs[] = {
    {"install", "Install a package (a folder, or a zip of one) into a game folder, all or nothing",
     "gsl package install skovby.zip build/demo-game", "PACKAGE",
     "the package folder, or a zip archive holding it at its top or one folder down", true, true,
     &package::Install_Command},
    {"remove", "Remove an installed package: what its record lists, the user's files put back",
     "gsl package remove Skovby build/demo-game", "PACKAGE",
     "the package's name, or its folder or zip archive", true, true, &package::Remove_Command},
    {"status", "Whether a package is installed, its version and what it changed",
     "gsl package status Skovby build/demo-game --json", "PACKAGE",
     "the package's name, or its folder or zip archive", true, false, &package::Status_Command},
    {"list", "Every package installed in a game folder", "gsl package list build/demo-game",
     nullptr, nullptr, true, false, &package::List_Command},
    {"adopt",
     "Take the game files as they are now, less the installed packages, as their original "
     "(after another program changed them)",
     "gsl package adopt build/demo-game", nullptr, nullptr, true, true, &package::Adopt_Command},
    {"new", "Write a package skeleton (package.ini, a FAC record, a definition) that installs",
     "gsl package new my-harbour", "FOLDER", "the folder to write; new or empty", false, false,
     &package::New_Command},
};

}  // namespace

void Add_Package_Verbs(CLI::App& app, Context& context) {
  CLI::App* group =
      Add_Group(app, "package", "Add-on packages: install, remove, status, list, adopt, new",
                "gsl package install demo/packages/skovby build/demo-game");
  for (const Verb& v : kVerbs) {
    CLI::App* verb = Add_Verb(*group, v.name, v.description, v.example);
    auto options = std::make_shared<package::Command_Options>();
    if (v.target != nullptr)
      Add_Text(verb, v.target, options->target, v.target_description)->required();
    if (v.game) Add_Text(verb, "GAME_FOLDER", options->game, "the game folder")->required();
    if (v.dry_run) {
      verb->add_flag("-n,--dry-run", options->dry_run,
                     "check everything and print what would change; nothing is written");
    }
    verb->add_flag("--json", options->json, "print the result as JSON");
    const auto run = v.run;
    verb->callback([&context, options, run] {
      const package::Command_Output output = run(*options);
      if (!output.out.empty()) Print(output.out);
      if (!output.note.empty()) platform::Write_Standard_Error("gsl: note: " + output.note + "\n");
      context.status = output.status == 0 ? kDone : Report_Failure(output.error);
    });
  }
}

}  // namespace cli
