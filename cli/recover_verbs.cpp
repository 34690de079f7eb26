// gsl recover: what a command cut short left in a game folder, and the
// player's decision when it cannot be undone without touching another
// program's changes.
#include <memory>

#include "cli/cli.h"
#include "install/transaction.h"
#include "platform/error.h"

namespace cli {

// Ties the parsed options to one call into the install library and turns the outcome it returns
// into printed text and an exit status. The callback runs after parsing, once the values it shares
// with the options are filled. It ends early when nothing is pending; otherwise the outcome,
// together with whether a decision was given, selects the ending.
void Add_Recover_Verbs(CLI::App& app, Context& context) {
  CLI::App* verb = Add_Verb(
      app, "recover",
      "Show what a command cut short left in a game folder (exit 1 while one is pending); with "
      "--undo or --keep, decide",
      "gsl recover build/demo-game --undo");
  // Held by shared pointers because the parser writes to them, and the callback reads them, after
  // this function has returned.
  auto game = std::make_shared<std::string>();
  auto undo = std::make_shared<bool>(false);
  auto keep = std::make_shared<bool>(false);
  Add_Text(verb, "GAME_FOLDER", *game, "the game folder")->required();
  CLI::Option* undo_flag =
      verb->add_flag("--undo", *undo,
                     "put back every file the command changed that is still as it left it; "
                     "files another program changed since stay as they are");
  // The exclusion makes the parser reject both flags together, so the callback can test --undo
  // first without overriding a --keep.
  verb->add_flag("--keep", *keep,
                 "keep every file as it is now (the command's changes too); only the "
                 "snapshots go")
      ->excludes(undo_flag);
  verb->callback([&context, game, undo, keep] {
    const install::Recovery recovery =
        *undo   ? install::Recover(*game, install::Recovery_Mode::kUndo)
        : *keep ? install::Recover(*game, install::Recovery_Mode::kKeep)
                : install::Inspect(*game);
    if (recovery.outcome == install::Recovery::kNothing) {
      Print("no command was cut short in " + *game + "\n");
      context.status = kDone;
      return;
    }
    std::string out = platform::Sentence(recovery.message) + "\n";
    for (const std::string& file : recovery.files) out += "  " + file + "\n";
    const bool decided = *undo || *keep;
    // Any of these three ends a decision well, whichever flag was given: --undo that comes back as
    // kFinished still exits with kDone.
    const bool done = recovery.outcome == install::Recovery::kRolledBack ||
                      recovery.outcome == install::Recovery::kFinished ||
                      recovery.outcome == install::Recovery::kKept;
    if (decided && done) {
      Print(out);
      context.status = kDone;
    } else if (!decided && recovery.outcome != install::Recovery::kRefused) {
      Print(out +
            "Any command of the installer or of \"gsl package\" undoes it when every file is "
            "still as it was or as the command left it; --undo or --keep decide otherwise.\n");
      // The look itself worked, but a failing status lets a script tell that a command is still
      // pending.
      context.status = kFailed;
    } else {
      // Reached by a refusal without a flag, or by a decision with any other outcome; the file
      // list in out is not printed here.
      context.status = Report_Failure(recovery.message);
    }
  });
}

}  // namespace cli
