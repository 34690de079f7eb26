// What stands in the way of installing packages into a game folder, found
// all at once: facility IDs that the game or another package uses (IDs that
// differ only in case are a warning), definitions another package wrote,
// and facilities placed near one another. Install, its dry run and
// `gsl package check` list the same problems.
#pragma once

#include <string>
#include <vector>

#include "package/package.h"
#include "package/record.h"
#include "platform/error.h"

namespace package {

// The distance below which two facilities are reported as near, in metres.
inline constexpr double kDefaultNearMetres = 300;

struct Problem {
  enum Severity { kError, kWarning } severity = kError;
  // A short fixed name: "package" (a malformed package), "installed",
  // "version", "id", "id_case", "definition", "kept", "near", "game".
  std::string kind;
  std::string package;  // the package it concerns; empty for none
  std::string file;     // the file it concerns (of the package: relative to it); empty for none
  int line = 0;         // its line; 0 for the whole file
  std::string message;
  // The kind of failure an error is (Conflict for what stands in the way,
  // Malformed for a package that does not load, ...).
  platform::Error_Kind error_kind = platform::Error_Kind::Conflict;
  // The game file it concerns ("kept": the earlier copy in the way), as the
  // game folder was given; empty for none.
  std::string game_file;
  // "near" and "id": the package's facility; "near": the other one, with their owners
  // ("the game" or a package's name) and the distance between them.
  std::string id, other_id, owner, other_owner;
  double distance = 0;
};

// "FILE line N: MESSAGE", "FILE: MESSAGE" or "MESSAGE"; with the package's
// name in front ("Skovby: ...") when `with_package` (a command of several
// packages).
std::string Problem_Text(const Problem& problem, bool with_package = false);
bool Has_Errors(const std::vector<Problem>& problems);

// Adds to `problems` what installing `packages`, in order, would meet in
// the game folder `game` (with a trailing separator), where the installed
// packages `staying` stay and those of `leaving` go in the same command.
// The scenery library is read once, tile by tile; every facility it holds
// is held against every facility of the packages through a grid of cells
// `near_metres` wide (none when it is 0 or less).
bool Find_Conflicts(const std::string& game, const std::vector<Record>& staying,
                    const std::vector<Record>& leaving, const std::vector<const Package*>& packages,
                    double near_metres, std::vector<Problem>& problems, std::string& error);

}  // namespace package
