/*
 * Runs one install or remove from start to finish without a dialog. The package is loaded first,
 * then the game folder is checked, then start-up recovery runs, and only then the command itself;
 * a failed load or check ends the run before the later steps. Outcomes pass through one
 * Script_Output, which splits them between standard output, standard error and the log.
 */
#include "app/script.h"

#include "app/command.h"
#include "package/builtin.h"
#include "platform/console.h"
#include "platform/display_path.h"

namespace {

struct Script_Output {
  bool quiet = false;
  std::string log;
  bool log_failed = false;

  // quiet silences only this; errors and notes still reach standard error.
  void Say(const std::string& text) const {
    if (!quiet) platform::Write_Standard_Output(text + "\n");
  }
  void Tell(const char* kind, const app::Message& message) const {
    std::string text = std::string("tarvick-install: ") + kind + message.text + "\n";
    if (!message.details.empty()) text += "details: " + message.details + "\n";
    platform::Write_Standard_Error(text);
  }
  // An empty path means that no log was asked for. A failed write goes to Tell, not back here, so
  // it cannot recurse.
  void Log(const app::Log_Entry& entry) {
    if (log.empty()) return;
    std::string error;
    if (app::Append_Log(log, entry, error)) return;
    log_failed = true;
    Tell("", {"The log file " + app::Quoted_Path(platform::Display_Path(log)) +
                  " cannot be written, so this command is not in it.",
              error});
  }
};

}  // namespace

int Run_Script(const Arguments& arguments) {
  platform::Attach_Parent_Console();
  const bool install = arguments.action == Arguments::kInstall;
  Script_Output out;
  out.quiet = arguments.quiet;
  out.log = arguments.log;
  app::Game_Target target = app::Target_Of(arguments.folder);

  package::Package package;
  std::string error;
  const bool loaded = arguments.package.empty()
                          ? package::Load_Builtin_Package(package, error)
                          : package::Load_Package(arguments.package, package, error);
  if (!loaded) {
    const app::Message message =
        app::Package_Message(platform::Display_Path(arguments.package), error);
    out.Tell("error: ", message);
    app::Log_Entry entry;
    entry.command = install ? "install" : "remove";
    // Without a loaded package there is no name or version to log, so the path as given stands in;
    // it is empty for the built-in package.
    entry.package = arguments.package;
    entry.game = target.shown;
    entry.ok = false;
    entry.result = message.text;
    entry.details = message.details;
    out.Log(entry);
    return kExitFailed;
  }
  if (!arguments.package.empty()) {
    // Done before the target is used further, so that reasons naming package.folder can show the
    // path the user typed.
    target.forms.Add(package.folder, platform::Display_Path(arguments.package));
  }
  if (!app::Holds_Game(target)) {
    app::Message message = app::No_Game_Message(target.shown, false);
    message.details = app::No_Game_Details(target);
    out.Tell("error: ", message);
    app::Log_Entry entry;
    entry.command = install ? "install" : "remove";
    entry.package = package.name + " " + package.version;
    entry.game = target.shown;
    entry.ok = false;
    entry.result = message.text;
    entry.details = message.details;
    out.Log(entry);
    return kExitFailed;
  }
  const app::Start_End start = app::Recover_At_Start(target);
  // A recovery error is told and logged but does not end the run.
  if (start.told) {
    out.Tell(start.error ? "error: " : "note: ", {start.text, std::string()});
    app::Log_Entry entry;
    entry.command = "start";
    entry.game = target.shown;
    entry.ok = !start.error;
    entry.result = start.text;
    out.Log(entry);
  }
  const app::Command_End end = app::Run_Command(target, install, package, false);
  out.Log(app::Entry_Of(target, install, package, end));
  if (!end.ok) {
    out.Tell("error: ", end.message);
    return kExitFailed;
  }
  out.Say(end.message.text);
  if (!end.note.empty()) out.Tell("note: ", {end.note, std::string()});
  // A finished command still returns 1 when any log entry failed, even the earlier "start" one, so
  // 1 does not prove that the game is unchanged.
  return out.log_failed ? kExitFailed : kExitDone;
}
