// gsl package: add-on packages on a game folder. Each verb runs the package
// library's command of the same name (package/commands.h) and prints what
// it gives.
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "package/commands.h"
#include "platform/console.h"
#include "platform/text.h"

namespace cli {

namespace {

// One row describes a whole verb, and Add_Package_Verbs builds the parser from it. The callback
// calls run without a check, so each row must set it.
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
    // Folders of any length; a package's name, which may stand instead of
    // its folder, is checked by the package library.
    if (v.target != nullptr)
      Add_Path(verb, v.target, options->target, v.target_description)->required();
    if (v.game) Add_Path(verb, "GAME_FOLDER", options->game, "the game folder")->required();
    if (v.dry_run) {
      verb->add_flag("-n,--dry-run", options->dry_run,
                     "check everything and print what would change; nothing is written");
    }
    verb->add_flag("--json", options->json, "print the result as JSON");
    const auto run = v.run;
    const bool edits = v.dry_run;
    verb->callback([&context, options, run, edits] {
      options->game = Folder_Argument(options->game);
      options->target = Folder_Argument(options->target);
      Note_Given_Path(options->game);
      Note_Given_Path(options->target);
      package::Command_Output output = run(*options);
      if (output.status == 0 && edits && options->dry_run) {
        // The package's own dry run checked everything and said what it
        // would do; the same command on a private copy of the game folder
        // shows each file it would change, with its entries and lines.
        std::string report;
        const int status = Describe_Game_Edit(
            options->game,
            [&](const std::string& copy) {
              package::Command_Options on_copy = *options;
              on_copy.game = copy;
              on_copy.dry_run = false;
              on_copy.json = false;
              const package::Command_Output done = run(on_copy);
              if (done.status != 0) Report_Failure(done.error);
              return done.status == 0;
            },
            report);
        if (status != kDone) {
          context.status = status;
          return;
        }
        if (options->json) {
          nlohmann::ordered_json result = nlohmann::ordered_json::parse(output.out);
          nlohmann::ordered_json files = nlohmann::ordered_json::array();
          for (const std::string& line : platform::Split_Lines(report)) files.push_back(line);
          result["file_changes"] = files;
          output.out = result.dump(2) + "\n";
        } else {
          output.out += "What changes, file by file:\n" + report;
        }
      }
      if (!output.out.empty()) Print(output.out);
      if (!output.note.empty()) platform::Write_Standard_Error("gsl: note: " + output.note + "\n");
      context.status = output.status == 0 ? kDone : Report_Failure(output.error);
    });
  }
}

}  // namespace cli
