// gsl package and gsl profile: add-on packages and profiles on a game
// folder. Each verb runs the package library's command of the same name
// (package/commands.h) and prints what it gives.
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "package/commands.h"
#include "platform/console.h"
#include "platform/text.h"

namespace cli {

namespace {

// How a verb takes its arguments.
enum class Shape {
  kTargetsGame,      // PACKAGE... GAME: one or more, then the game folder
  kTargetGame,       // PACKAGE GAME
  kTargetMaybeGame,  // PACKAGE [GAME]
  kGame,             // GAME
  kTarget,           // FOLDER
};

struct Verb {
  const char* name;
  const char* description;
  const char* example;
  Shape shape;
  const char* target;  // the first argument's name
  const char* target_description;
  bool dry_run;   // takes --dry-run
  bool installs;  // takes --allow-downgrade and --near
  package::Command_Output (*run)(const package::Command_Options&);
};

const Verb kPackageVerbs[] = {
    {"install",
     "Install packages into a game folder in one transaction, all or nothing; an installed "
     "package of the same name and an earlier version is upgraded in place",
     "gsl package install skovby.zip demo/packages/tarvick build/demo-game", Shape::kTargetsGame,
     "PACKAGE",
     "the packages (folders, or zip archives holding one at their top or one folder "
     "down), then the game folder",
     true, true, &package::Install_Command},
    {"remove",
     "Remove installed packages in one transaction: what their records list, the "
     "user's files put back",
     "gsl package remove Skovby build/demo-game", Shape::kTargetsGame, "PACKAGE",
     "the packages' names (or folders or zip archives), then the game folder", true, false,
     &package::Remove_Command},
    {"status", "Whether a package is installed, its version and what it changed",
     "gsl package status Skovby build/demo-game --json", Shape::kTargetGame, "PACKAGE",
     "the package's name, or its folder or zip archive", false, false, &package::Status_Command},
    {"list", "Every package installed in a game folder, in the order they were installed",
     "gsl package list build/demo-game", Shape::kGame, nullptr, nullptr, false, false,
     &package::List_Command},
    {"check",
     "Every problem of a package, and with a game folder every conflict its install would meet "
     "(IDs, definitions, facilities near others); exit 1 for errors, 0 for warnings alone",
     "gsl package check demo/packages/skovby build/demo-game --near 500", Shape::kTargetMaybeGame,
     "PACKAGE", "the package folder or zip archive", false, true, &package::Check_Command},
    {"verify",
     "Whether the game folder holds what its installed packages wrote, and no other program "
     "changed the files they rebuild; exit 1 with each difference",
     "gsl package verify build/demo-game", Shape::kGame, nullptr, nullptr, false, false,
     &package::Verify_Command},
    {"adopt",
     "Take the game files as they are now, less the installed packages, as their original "
     "(after another program changed them)",
     "gsl package adopt build/demo-game", Shape::kGame, nullptr, nullptr, true, false,
     &package::Adopt_Command},
    {"new", "Write a package skeleton (package.ini, a FAC record, a definition) that installs",
     "gsl package new my-harbour", Shape::kTarget, "FOLDER", "the folder to write; new or empty",
     false, false, &package::New_Command},
};

const Verb kProfileVerbs[] = {
    {"save", "Save the installed packages, in their order, as a profile of the game folder",
     "gsl profile save airfields build/demo-game", Shape::kTargetGame, "NAME", "the profile's name",
     true, false, &package::Profile_Save_Command},
    {"switch",
     "Make the installed packages those of the profile, in one transaction, from the game "
     "folder's store",
     "gsl profile switch airfields build/demo-game", Shape::kTargetGame, "NAME",
     "the profile's name", true, false, &package::Profile_Switch_Command},
    {"show", "The packages of a profile, in order", "gsl profile show airfields build/demo-game",
     Shape::kTargetGame, "NAME", "the profile's name", false, false,
     &package::Profile_Show_Command},
    {"delete", "Delete a profile, and what only it kept in the store",
     "gsl profile delete airfields build/demo-game", Shape::kTargetGame, "NAME",
     "the profile's name", true, false, &package::Profile_Delete_Command},
    {"list", "Every profile of a game folder", "gsl profile list build/demo-game", Shape::kGame,
     nullptr, nullptr, false, false, &package::Profile_List_Command},
};

void Add_Verbs(CLI::App* group, Context& context, const Verb* verbs, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Verb& v = verbs[i];
    CLI::App* verb = Add_Verb(*group, v.name, v.description, v.example);
    auto options = std::make_shared<package::Command_Options>();
    auto arguments = std::make_shared<std::vector<std::string>>();
    switch (v.shape) {
      case Shape::kTargetsGame:
        verb->add_option("ARGUMENTS", *arguments,
                         std::string(v.target) + "... GAME_FOLDER: " + v.target_description)
            ->required()
            ->expected(2, -1)
            ->check(CLI::Validator(
                [](std::string& text) {
                  return text.empty() ? std::string("must not be empty") : std::string();
                },
                ""));
        // Folders of any length; a package's name, which may stand instead
        // of its folder, is checked by the package library.
        break;
      case Shape::kTargetGame:
        Add_Path(verb, v.target, options->target, v.target_description)->required();
        Add_Path(verb, "GAME_FOLDER", options->game, "the game folder")->required();
        break;
      case Shape::kTargetMaybeGame:
        Add_Path(verb, v.target, options->target, v.target_description)->required();
        Add_Path(verb, "GAME_FOLDER", options->game, "the game folder (optional)");
        break;
      case Shape::kGame:
        Add_Path(verb, "GAME_FOLDER", options->game, "the game folder")->required();
        break;
      case Shape::kTarget:
        Add_Path(verb, v.target, options->target, v.target_description)->required();
        break;
    }
    if (v.dry_run) {
      verb->add_flag("-n,--dry-run", options->dry_run,
                     "check everything and print what would change; nothing is written");
    }
    if (v.installs) {
      if (v.run != &package::Check_Command) {
        verb->add_flag("--allow-downgrade", options->allow_downgrade,
                       "let a package replace an installed later version of itself");
      }
      verb->add_option("--near", options->near_metres,
                       "warn of facilities within this many metres of another (default 300; 0: "
                       "none)")
          ->check(CLI::Range(0.0, 100000.0));
    }
    verb->add_flag("--json", options->json, "print the result as JSON");
    const auto run = v.run;
    const Shape shape = v.shape;
    const bool edits = v.dry_run;
    verb->callback([&context, options, arguments, run, shape, edits] {
      if (shape == Shape::kTargetsGame) {
        options->game = arguments->back();
        options->targets.assign(arguments->begin(), arguments->end() - 1);
        for (std::string& target : options->targets) {
          target = Folder_Argument(target);
          Note_Given_Path(target);
        }
      }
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
      if (!options->json) {
        for (const std::string& line : output.problems) {
          platform::Write_Standard_Error("gsl: " + line + "\n");
        }
      }
      if (!output.note.empty()) platform::Write_Standard_Error("gsl: note: " + output.note + "\n");
      context.status = output.status == 0 ? kDone : Report_Failure(output.error);
    });
  }
}

}  // namespace

void Add_Package_Verbs(CLI::App& app, Context& context) {
  CLI::App* group = Add_Group(
      app, "package", "Add-on packages: install, remove, status, list, check, verify, adopt, new",
      "gsl package install demo/packages/skovby build/demo-game");
  Add_Verbs(group, context, kPackageVerbs, sizeof kPackageVerbs / sizeof kPackageVerbs[0]);
  CLI::App* profiles = Add_Group(
      app, "profile",
      "Profiles of a game folder: named lists of installed packages, switched in one transaction",
      "gsl profile save airfields build/demo-game");
  Add_Verbs(profiles, context, kProfileVerbs, sizeof kProfileVerbs / sizeof kProfileVerbs[0]);
}

}  // namespace cli
