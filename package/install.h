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

#include "install/transaction.h"
#include "package/conflicts.h"
#include "package/package.h"
#include "package/record.h"
#include "package/state.h"

namespace package {

struct Outcome {
  bool ok = false;
  std::string message;               // the reason when !ok; a summary when ok
  std::vector<std::string> changes;  // what was (or, for a dry run, would be) done
  std::string note;                  // what the user must know of a command that succeeded
  // Every problem found (errors, which refuse the command, and warnings),
  // each with its file and line; the message sums the errors up.
  std::vector<Problem> problems;
  // When !ok: the kind of the failure, the system's code (0 when no system
  // call failed), and what it refuses where the kind alone does not tell.
  platform::Error_Kind kind = platform::Error_Kind::None;
  int system_code = 0;
  install::Refusal refusal = install::Refusal::kNone;
};

// An outcome that failed for `failure` (its text, kind and code).
Outcome Failed_Outcome(const platform::Failure& failure,
                       install::Refusal refusal = install::Refusal::kNone);
// The failure of a step whose helper gave the reason `message`: of the kind
// that the platform's failure left, else (the engine's refusal of what it
// read) Malformed. Taken before anything else can change it.
platform::Failure Step_Failure(const std::string& message);
// "<what>: <the platform's reason>", of the platform's kind, for the
// platform call that has just failed.
platform::Failure Platform_Failure(const std::string& what);

// How a command that installs and removes packages runs.
struct Change_Options {
  bool dry_run = false;
  // A package whose name is installed with a later version replaces it
  // only when this is set.
  bool allow_downgrade = false;
  // Facilities nearer than this to another are a warning; 0 for none.
  double near_metres = kDefaultNearMetres;
};

// Installs the packages, in order, and removes the installed packages named
// `removes`, in one transaction: each game file written once, all or
// nothing. A package whose name is installed replaces the installed one
// (an upgrade; with `allow_downgrade` also an earlier version) and goes to
// the end of the list; the same version is refused as installed already.
// Every problem of every package is found before the command is refused.
Outcome Change_Packages(const std::string& game_folder, const std::vector<const Package*>& installs,
                        const std::vector<std::string>& removes, const Change_Options& options);
// Loads every package folder (or archive) and installs them all; the
// packages that cannot be loaded are each a problem of the refusal.
Outcome Install_Folders(const std::string& game_folder, const std::vector<std::string>& folders,
                        const Change_Options& options);
// Makes the list of installed packages `order` (names, each of an
// installed package or of one of `installs`): the installed packages not
// in it are removed and `installs` installed, in one transaction.
Outcome Switch_Packages(const std::string& game_folder, const std::vector<const Package*>& installs,
                        const std::vector<std::string>& removes,
                        const std::vector<std::string>& order, const Change_Options& options);

// The record that installing the package writes (without the user's files
// it keeps, which depend on the game).
Record Make_Record(const Package& package);

// Installs the package. With `dry_run` every check runs and `changes` says
// what would be written, but nothing is (and no lock is taken).
Outcome Install_Package(const std::string& game_folder, const Package& package, bool dry_run);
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

// The installed packages, in order, and the package state they were
// recorded with (`has_state` false for a game without one: none installed,
// or one an older version left).
struct Installed_State {
  std::vector<Record> records;
  bool has_state = false;
  State state;
};
bool Read_Installed_State(const std::string& game_folder, Installed_State& installed,
                          std::string& error);

// True when the scenery library of the game folder holds the facility ID.
bool Library_Holds(const std::string& game_folder, const std::string& id);

}  // namespace package
