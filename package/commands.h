// The package commands of the command line, independent of its parser:
// each takes its options and gives the exit status (0 done, 1 failed) and
// what to print, as text or as JSON.
//
// A package is a package folder or a zip archive of one (PACKAGE below).
//
//   install PACKAGE... GAME         [--dry-run] [--allow-downgrade] [--near M] [--json]
//   remove  NAME|PACKAGE... GAME    [--dry-run] [--json]
//   status  NAME|PACKAGE GAME       [--json]
//   list    GAME                    [--json]
//   check   PACKAGE [GAME]          [--near M] [--json]
//   verify  GAME                    [--json]
//   adopt   GAME                    [--dry-run] [--json]
//   new     FOLDER                  [--json]
// and the profiles:
//   profile save|switch|show|delete NAME GAME, profile list GAME
#pragma once

#include <string>
#include <vector>

#include "package/conflicts.h"
#include "platform/error.h"

namespace package {

struct Command_Options {
  std::string game;                  // the game folder
  std::string target;                // a package folder or archive, or an installed package's name
  std::vector<std::string> targets;  // several of them, where a command takes several
  bool dry_run = false;
  bool json = false;
  bool allow_downgrade = false;
  double near_metres = kDefaultNearMetres;
};

struct Command_Output {
  int status = 0;
  std::string out;    // for standard output
  std::string error;  // why it failed, one line without a prefix (also in `out` with --json)
  // The kind of the failure (also in `out` with --json, as "kind": its
  // name, e.g. "busy" or "not found"); None when it did not fail.
  platform::Error_Kind kind = platform::Error_Kind::None;
  std::string note;  // what the user must know of a command that succeeded
  // Each problem of a refused command, and each warning of one that ran,
  // as a line without a prefix ("error: ..." / "warning: ..."), for
  // standard error (also in `out` with --json).
  std::vector<std::string> problems;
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
// Every problem that installing the package would meet in the game (with
// no game: whether it is a package); exit 1 for errors, 0 for warnings alone.
Command_Output Check_Command(const Command_Options& options);
// Whether the game holds what its installed packages wrote (Verify_Game).
Command_Output Verify_Command(const Command_Options& options);
// The profiles: `target` is the profile's name.
Command_Output Profile_Save_Command(const Command_Options& options);
Command_Output Profile_Switch_Command(const Command_Options& options);
Command_Output Profile_Show_Command(const Command_Options& options);
Command_Output Profile_Delete_Command(const Command_Options& options);
Command_Output Profile_List_Command(const Command_Options& options);

}  // namespace package
