// The package commands of the command line, independent of its parser:
// each takes its options and gives the exit status (0 done, 1 failed) and
// what to print, as text or as JSON.
//
// A package is a package folder or a zip archive of one (PACKAGE below).
//
//   install PACKAGE GAME           [--dry-run] [--json]
//   remove  NAME|PACKAGE GAME      [--dry-run] [--json]
//   status  NAME|PACKAGE GAME      [--json]
//   list    GAME                    [--json]
//   adopt   GAME                    [--dry-run] [--json]
//   new     FOLDER                  [--json]
#pragma once

#include <string>

namespace package {

struct Command_Options {
  std::string game;    // the game folder
  std::string target;  // a package folder or archive, or an installed package's name
  bool dry_run = false;
  bool json = false;
};

struct Command_Output {
  int status = 0;
  std::string out;    // for standard output
  std::string error;  // why it failed, one line without a prefix (also in `out` with --json)
  std::string note;   // what the user must know of a command that succeeded
};

Command_Output Install_Command(const Command_Options& options);
Command_Output Remove_Command(const Command_Options& options);
Command_Output Status_Command(const Command_Options& options);
Command_Output List_Command(const Command_Options& options);
// Takes the game files as they are now, less the installed packages, as the
// new base (Adopt_Game).
Command_Output Adopt_Command(const Command_Options& options);
// Writes a package skeleton into the folder `options.target`, which must
// not exist or be empty: a commented package.ini, a sample FAC record and
// a sample definition, which install as they are.
Command_Output New_Command(const Command_Options& options);

}  // namespace package
