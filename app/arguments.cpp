#include "app/arguments.h"

Arguments Parse_Arguments(const std::vector<std::string>& arguments) {
  Arguments parsed;
  bool options = true;
  size_t folders = 0;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && (argument == "--help" || argument == "-h" || argument == "/?")) {
      parsed.action = Arguments::kHelp;
      return parsed;
    } else if (options && argument == "--version") {
      parsed.action = Arguments::kVersion;
      return parsed;
    } else if (options && (argument == "--package" || argument.rfind("--package=", 0) == 0)) {
      const bool joined = argument != "--package";
      if (!joined && i + 1 == arguments.size()) {
        parsed.action = Arguments::kUsage;
        parsed.error = "--package needs a package folder or zip archive";
        return parsed;
      }
      parsed.package = joined ? argument.substr(10) : arguments[++i];
      if (parsed.package.empty()) {
        parsed.action = Arguments::kUsage;
        parsed.error = "--package needs a package folder or zip archive";
        return parsed;
      }
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      parsed.action = Arguments::kUsage;
      parsed.error = "unknown option: " + argument;
      return parsed;
    } else {
      if (++folders > 1) {
        parsed.action = Arguments::kUsage;
        parsed.error =
            "more than one game folder: \"" + parsed.folder + "\" and \"" + argument + "\"";
        return parsed;
      }
      parsed.folder = argument;
    }
  }
  return parsed;
}

std::string Usage_Text() {
  return "usage: tarvick-install [--help] [--version] [--package PACKAGE] [--]\n"
         "                       [GAME_FOLDER]\n"
         "Installs the Tarvick facility package (an airbase and docks) into the game\n"
         "folder, or removes it. Without GAME_FOLDER, the folder of the program.\n"
         "With --package, the add-on package PACKAGE instead: a package folder, or\n"
         "the zip archive of one as its modder ships it.\n"
         "When standard input or output is not a terminal, commands are read one a\n"
         "line: install, remove, exit (or i, r, e).\n"
         "Exit status: 0 done, 1 a command failed, 2 usage error.\n";
}

std::string Version_Text() {
  return std::string("tarvick-install ") + TARVICK_VERSION + "\n";
}
