// gsl: the scenery library's routines and the inspection of its files, from
// the command line. Exit status 0 done, 1 failed (or problems found), 2 a
// usage error; results on standard output, one line of reason on standard
// error.
#include <sstream>

#include "cli/cli.h"
#include "platform/cmdline.h"
#include "platform/console.h"

#ifndef GSL_VERSION
#define GSL_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  platform::Record_Main_Arguments(argc, argv);
  cli::Context context;
  CLI::App app(
      "gsl: inspect and edit the game's scenery library, layouts, missions and "
      "facility database.\nA game folder stands wherever a game file does.",
      "gsl");
  app.set_version_flag("--version", "gsl " GSL_VERSION);
  app.require_subcommand(1);
  // Options are "--name" on every platform: "/work/game" is a path, not an
  // option, also on Windows. Set before the verbs, which inherit it.
  app.allow_windows_style_options(false);
  app.footer("Example:\n  gsl list build/demo-game\n  gsl place --help");
  cli::Add_Inspection_Verbs(app, context);
  cli::Add_Container_Verbs(app, context);
  cli::Add_Layout_Verbs(app, context);
  cli::Add_Placement_Verbs(app, context);
  cli::Add_Database_Verbs(app, context);
  cli::Add_Package_Verbs(app, context);
  cli::Add_Recover_Verbs(app, context);

  std::vector<std::string> arguments = platform::Command_Line_Arguments();
  if (!arguments.empty()) arguments.erase(arguments.begin());
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {  // --help or --version
      std::ostringstream out, err;
      app.exit(error, out, err);
      platform::Write_Standard_Output(out.str());
      return cli::kDone;
    }
    // Point at the help of the verb that was being parsed.
    std::string verb = "gsl";
    for (const CLI::App* at = &app; !at->get_subcommands().empty();) {
      at = at->get_subcommands().front();
      verb += " " + at->get_name();
    }
    cli::Report_Failure(std::string(error.what()) + " (see " + verb + " --help)");
    return cli::kUsage;
  } catch (const cli::Path_Error& error) {
    // A path that cannot be handed to the library (it fits no code page the
    // routines take, and has no short name).
    return cli::Report_Failure(error.what());
  }
  return context.status;
}
