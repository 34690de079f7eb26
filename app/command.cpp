/*
 * Runs the package commands on one game folder and puts what the engine reports into the user's
 * words. Target_Of comes first: its result carries the folder for the engine and the path forms
 * with which the other functions rewrite the engine's texts. Run_Command turns an outcome into a
 * Command_End, which Entry_Of then copies into a log entry. Recover_At_Start deals with a command
 * that was cut short, and is meant for a folder before its state is read.
 */
#include "app/command.h"

#include "install/transaction.h"
#include "package/install.h"
#include "package/state.h"
#include "platform/cmdline.h"
#include "platform/display_path.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"

namespace app {

Game_Target Target_Of(const std::string& typed) {
  Game_Target target;
  const std::string given =
      typed.empty() ? platform::Folder_Part(platform::Executable_Path()) : typed;
  target.folder = platform::With_Trailing_Separator(given);
  target.shown = platform::Display_Path(given);
  // The engine names the folder's paths by the folder as handed, with its
  // separator, or by their native form; the library names the temporary
  // folder as it found it.
  target.forms.Add(target.folder, target.shown);
  // When the native form equals the folder just added, Add ignores it, so the list holds no
  // duplicates.
  target.forms.Add(platform::Native_Path(target.folder), target.shown);
  const std::string temp = platform::Temp_Folder();
  target.forms.Add(temp, platform::Display_Path(temp));
  return target;
}

bool Holds_Game(const Game_Target& target) {
  return platform::Path_Exists(target.folder + package::kLibraryFile);
}

std::string No_Game_Details(const Game_Target& target) {
  return target.forms.Shown("there is no scenery library \"" + target.folder +
                            package::kLibraryFile + "\"");
}

Command_End Run_Command(const Game_Target& target, bool install, const package::Package& package,
                        bool dialog) {
  platform::Clear_Error();
  const package::Outcome outcome =
      install ? package::Install_Package(target.folder, package, false)
              : package::Remove_Package(target.folder, package.name, false);
  Command_End end;
  end.ok = outcome.ok;
  // A failed command hands on no changes, so its log record has no change lines.
  if (outcome.ok) end.changes = outcome.changes;
  end.note = target.forms.Shown(outcome.note);
  if (outcome.ok) {
    end.message.text = package.name + " " + package.version + " is " +
                       (install ? "installed in \"" : "removed from \"") + target.shown + "\".";
    return end;
  }
  // The words hold the user's forms only; target.folder, the engine's form, does not get into the
  // message.
  Command_Words words;
  words.install = install;
  words.package = package.name;
  words.game = target.shown;
  words.dialog = dialog;
  // No journal left: the command never began or was undone whole.
  words.unchanged = install::Inspect(target.folder).outcome == install::Recovery::kNothing;
  // Failure_Of rewrites the paths before Failure_Message searches the reason, so the file it names
  // is spelled as the user knows it. words.unchanged must be set by now, as it picks the closing
  // sentence.
  end.message = Failure_Message(words, Failure_Of(outcome, target.forms, target.shown));
  return end;
}

Start_End Recover_At_Start(const Game_Target& target) {
  Start_End end;
  const install::Recovery recovery = install::Recover(target.folder);
  // The untouched result has told false, so the caller stays silent.
  if (recovery.outcome == install::Recovery::kNothing) return end;
  end.told = true;
  // Only these two outcomes are errors; after any other the caller reports plain information.
  end.error = recovery.outcome == install::Recovery::kConflict ||
              recovery.outcome == install::Recovery::kRefused;
  end.text = platform::Sentence(target.forms.Shown(recovery.message));
  return end;
}

Log_Entry Entry_Of(const Game_Target& target, bool install, const package::Package& package,
                   const Command_End& end) {
  Log_Entry entry;
  entry.command = install ? "install" : "remove";
  entry.package = package.name + " " + package.version;
  entry.game = target.shown;
  entry.ok = end.ok;
  entry.result = end.message.text;
  // Empty after a success, since Run_Command then sets the message's text alone.
  entry.details = end.message.details;
  entry.changes = end.changes;
  entry.note = end.note;
  return entry;
}

}  // namespace app
