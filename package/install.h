// Installing and removing a package in a game folder, all or nothing: one
// transaction over every game file the package changes (install/), the
// scenery library rewritten once for all of its facilities, and a record
// in the game folder of what was done.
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
  std::string note;                  // what the transaction reports beside it, if anything
};

// Installs the package. With `dry_run` every check runs and `changes` says
// what would be written, but nothing is.
Outcome Install_Package(const std::string& game_folder, const Package& package, bool dry_run);
// Loads the package folder and installs it; a malformed package is refused
// with the reason and nothing is written.
Outcome Install_Folder(const std::string& game_folder, const std::string& package_folder,
                       bool dry_run);
// Removes the installed package named `name` (as its record names it).
Outcome Remove_Package(const std::string& game_folder, const std::string& name, bool dry_run);

// What the game folder says of a package.
struct Status {
  bool recorded = false;   // a record of it stands in the game folder
  bool installed = false;  // the scenery library holds its check ID
  Record record;           // when recorded
};
// False, with `error`, when the records cannot be read.
bool Package_Status(const std::string& game_folder, const std::string& name,
                    const std::string& check_id, Status& status, std::string& error);
// Every installed package's record, by name.
bool Installed_Packages(const std::string& game_folder, std::vector<Record>& records,
                        std::string& error);

// True when the scenery library of the game folder holds the facility ID.
bool Library_Holds(const std::string& game_folder, const std::string& id);

}  // namespace package
