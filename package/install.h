// The install engine: every package, the built-in one included, is installed
// and removed by the same code, as one transaction on the game folder
// (install/transaction.h) that is planned under the folder's lock.
//
// The game files that the FAC driver edits (the scenery library, the
// quick-combat list and the global layer table) are a function of the list
// of installed packages: the first package command keeps each one as it was
// (the base, in global_layer\packages\base\, by a second name of the file
// where the file system allows), and every command makes them anew from
// the base and the packages still installed, in order, writing each once.
// Remove is therefore the exact inverse of Install, and removing one of two
// packages gives what installing the other alone gives. A game file that
// another program changed since the last package command (its hash is not
// the one recorded) is never written over: the command refuses and says so.
//
// Definitions are whole files: a package writes its own, and a user's file
// it would overwrite is kept beside it as <file>.before-<name in lower
// case> until Remove puts it back; a definition the user changed after the
// install stays on Remove, with a note.
#pragma once

#include <string>
#include <vector>

#include "package/package.h"
#include "package/record.h"

namespace package {

struct Outcome {
  bool ok = false;
  std::string message;               // the reason when !ok; a summary when ok
  std::vector<std::string> changes;  // what was (or, for a dry run, would be) done
  std::string note;                  // what the user must know of a command that succeeded
};

// Installs the package. With `dry_run` every check runs and `changes` says
// what would be written, but nothing is (and no lock is taken).
Outcome Install_Package(const std::string& game_folder, const Package& package, bool dry_run);
// Loads the package folder and installs it; a malformed package is refused
// with the reason and nothing is written.
Outcome Install_Folder(const std::string& game_folder, const std::string& package_folder,
                       bool dry_run);
// Removes the installed package named `name` (as its record names it).
Outcome Remove_Package(const std::string& game_folder, const std::string& name, bool dry_run);
// Takes the game files as they are now, less what the installed packages
// put in them, as the new base: after another program changed them, the
// packages can be installed and removed again without losing that change.
Outcome Adopt_Game(const std::string& game_folder, bool dry_run);

// What the game folder says of a package.
struct Status {
  bool recorded = false;   // a record of it stands in the game folder
  bool installed = false;  // it is in the list of installed packages
  Record record;           // when installed
};
// False, with `error`, when the state cannot be read. `check_id` is unused
// (the list decides) and kept for callers that have one.
bool Package_Status(const std::string& game_folder, const std::string& name,
                    const std::string& check_id, Status& status, std::string& error);
// Every installed package's record, in the order they were installed. A
// game that an older version left with the built-in package installed and
// no record lists it too, as the built-in package's record.
bool Installed_Packages(const std::string& game_folder, std::vector<Record>& records,
                        std::string& error);

// True when the scenery library of the game folder holds the facility ID.
bool Library_Holds(const std::string& game_folder, const std::string& id);

}  // namespace package
