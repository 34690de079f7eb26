// The installer's command line: an optional game folder and the options
// --help, --version, --package PACKAGE (the dialog then installs that
// package folder, or zip archive of one, instead of the built-in package),
// --log FILE, and for scripts --install or --remove (no dialog) with
// --quiet. "--" ends the
// options, so that a folder whose name starts with a dash can be given.
#pragma once

#include <string>
#include <vector>

struct Arguments {
  enum Action {
    kRun,      // show the dialog on `folder` (empty: the program's own folder)
    kInstall,  // install without a dialog, and end with 0 or 1
    kRemove,   // remove without a dialog, and end with 0 or 1
    kHelp,     // print Usage_Text() and end with 0
    kVersion,  // print Version_Text() and end with 0
    kUsage,    // print `error` and the usage, and end with 2
  };
  Action action = kRun;
  std::string folder;
  std::string package;  // the package folder or archive; empty for the built-in package
  std::string log;      // the log file; empty for none
  bool quiet = false;   // --install and --remove: nothing on standard output
  std::string error;
};

// `arguments` as Command_Line_Arguments() gives them: argument 0 names the
// program. An empty folder argument counts as none.
Arguments Parse_Arguments(const std::vector<std::string>& arguments);

// The usage for a terminal (lines of at most 79 characters), and the same
// laid out for a message box, which wraps its paragraphs itself.
std::string Usage_Text();
std::string Usage_Box_Text();
std::string Version_Text();

// Exit codes of the program.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
