/*
 * Turns the argument list into one Arguments value in a single pass from left to right, and holds
 * the usage and version texts. Parse_Arguments matches each argument against the options, and
 * Value fetches an option's value, moving the shared index on when the value is an argument of its
 * own. A request for help or the version, or the first error, ends the pass at once with the
 * action set, so later arguments are not looked at. What depends on several options together, such
 * as --quiet without a command, waits until the pass has ended.
 */
#include "app/arguments.h"

namespace {

// An option's value: the next argument, or the text after "=" (--log=FILE).
// False, with the usage error set, when there is none.
bool Value(const std::vector<std::string>& arguments, size_t& i, const std::string& option,
           const char* what, std::string& value, Arguments& parsed) {
  // The caller has matched the argument with Is_Option, so one that differs from the bare option
  // is the joined form: for "--log=a.txt" the value starts at 5 + 1 = 6, which gives "a.txt".
  const std::string& argument = arguments[i];
  const bool joined = argument != option;
  // Clearing matters when an option is repeated: in "--log a --log" the second one must end in the
  // error, not keep "a".
  if (!joined && i + 1 == arguments.size()) {
    value.clear();
  } else {
    value = joined ? argument.substr(option.size() + 1) : arguments[++i];
  }
  // An empty value, as from "--log=", is an error too. The next argument is taken whatever it
  // looks like: "--log --quiet" names a file "--quiet".
  if (!value.empty()) return true;
  parsed.action = Arguments::kUsage;
  parsed.error = option + " needs " + what;
  return false;
}

// Searching backwards from position 0 tests the start of the argument alone. "--logfile" matches
// neither form and ends as an unknown option.
bool Is_Option(const std::string& argument, const std::string& option) {
  return argument == option || argument.rfind(option + "=", 0) == 0;
}

}  // namespace

Arguments Parse_Arguments(const std::vector<std::string>& arguments) {
  Arguments parsed;
  bool options = true;
  size_t folders = 0;
  std::string scripted;  // the option that asked for a command without a dialog
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options && argument == "--") {
      // From here on every option test fails, so a second "--" is taken as a folder name.
      options = false;
    } else if (options && (argument == "--help" || argument == "-h" || argument == "/?")) {
      parsed.action = Arguments::kHelp;
      return parsed;
    } else if (options && argument == "--version") {
      parsed.action = Arguments::kVersion;
      return parsed;
    } else if (options && Is_Option(argument, "--package")) {
      if (!Value(arguments, i, "--package", "a package folder or zip archive", parsed.package,
                 parsed)) {
        return parsed;
      }
    } else if (options && Is_Option(argument, "--log")) {
      if (!Value(arguments, i, "--log", "a log file", parsed.log, parsed)) return parsed;
    } else if (options && (argument == "--install" || argument == "--remove")) {
      // The same command given twice is accepted; only the two different ones clash.
      if (!scripted.empty() && scripted != argument) {
        parsed.action = Arguments::kUsage;
        parsed.error = "--install and --remove exclude each other";
        return parsed;
      }
      scripted = argument;
    } else if (options && argument == "--quiet") {
      parsed.quiet = true;
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      parsed.action = Arguments::kUsage;
      parsed.error = "unknown option: " + argument;
      return parsed;
    } else {
      // Counts the folders instead of testing parsed.folder, because an empty folder argument
      // takes the one place as well.
      if (++folders > 1) {
        parsed.action = Arguments::kUsage;
        parsed.error =
            "more than one game folder: \"" + parsed.folder + "\" and \"" + argument + "\"";
        return parsed;
      }
      parsed.folder = argument;
    }
  }
  // Checked after the pass, so that --quiet may stand before --install or --remove.
  if (parsed.quiet && scripted.empty()) {
    parsed.action = Arguments::kUsage;
    parsed.error = "--quiet goes with --install or --remove";
    return parsed;
  }
  // With neither option the action keeps its default, kRun.
  if (!scripted.empty())
    parsed.action = scripted == "--install" ? Arguments::kInstall : Arguments::kRemove;
  return parsed;
}

std::string Usage_Text() {
  return "usage: tarvick-install [--install | --remove [--quiet]] [--package PACKAGE]\n"
         "                       [--log FILE] [--help] [--version] [--] [GAME_FOLDER]\n"
         "Installs the Tarvick facility package (an airbase and docks) into the game\n"
         "folder, or removes it. Without GAME_FOLDER, the folder of the program.\n"
         "  --package PACKAGE  the add-on package PACKAGE instead: a package folder,\n"
         "                     or the zip archive of one as its modder ships it\n"
         "  --install          install without the dialog (for scripts)\n"
         "  --remove           remove without the dialog (for scripts)\n"
         "  --quiet            with --install or --remove: print nothing but failures\n"
         "  --log FILE         append a record of every command, with the technical\n"
         "                     details of a failure, to FILE\n"
         "When standard input or output is not a terminal, the dialog reads its\n"
         "commands one a line: install, remove, exit (or i, r, e).\n"
         "Exit status: 0 done, 1 a command failed, 2 usage error.\n";
}

std::string Usage_Box_Text() {
  return "Installs the Tarvick facility package (an airbase and docks) into the game folder, "
         "or removes it.\n\n"
         "tarvick-install [options] [GAME_FOLDER]\n\n"
         "Without GAME_FOLDER, the folder of the program.\n\n"
         "--package PACKAGE:  the add-on package PACKAGE instead: a package folder, or the zip "
         "archive of one.\n"
         "--install:  install without the dialog (for scripts).\n"
         "--remove:  remove without the dialog (for scripts).\n"
         "--quiet:  with --install or --remove, print nothing but failures.\n"
         "--log FILE:  append a record of every command to FILE.\n\n"
         "Exit status: 0 done, 1 a command failed, 2 usage error.";
}

std::string Version_Text() {
  return std::string("tarvick-install ") + TARVICK_VERSION + "\n";
}
