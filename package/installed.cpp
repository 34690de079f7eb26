// What a package command finds in the game folder: the package state, the
// installed packages' records in order, and for a game an older version
// left (no state) the records it wrote and the built-in package it placed.
#include <algorithm>

#include "gsl/toolkit/lookup.h"
#include "package/builtin.h"
#include "package/change.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/link.h"
#include "platform/path.h"

namespace package {

namespace {

bool Read_Record(const std::string& game, const std::string& relative, Record& record,
                 std::string& error) {
  std::string text;
  if (!platform::Read_Whole_File(game + relative, text)) {
    error = "cannot read the package record " + platform::Quoted(game + relative) + ": " + Reason();
    return false;
  }
  if (!Parse_Record(text, game + relative, record, error)) return false;
  // The name inside a record must lead back to the file it was read from. Otherwise a command that
  // builds the path from the name would work on another package's record.
  if (!platform::Same_Text_No_Case(Record_Path(record.name), relative)) {
    error = "the package record " + platform::Quoted(game + relative) + " names another package, " +
            record.name;
    return false;
  }
  return true;
}

// The built-in package as an older version installed it: its facilities in
// the library, its definition, and a user's definition kept beside it.
bool Legacy_Builtin(const std::string& game, Record& record, std::string& error) {
  // Gives the record as it would stand, without saying that the package is installed; Read_Game
  // asks the library for that.
  Package builtin;
  if (!Load_Builtin_Package(builtin, error)) return false;
  record = Make_Record(builtin);
  record.wrote.clear();
  record.sums.clear();
  for (const Definition& d : builtin.definitions) {
    const std::string path = Definition_Path(d.name);
    record.wrote.push_back(path);
    record.sums.push_back(Fingerprint(d.bytes));
    // A kept copy is listed only if it is there in the game folder, since no record says whether
    // the user had a file of that name.
    if (Exists(game + Kept_Path(record.name, path))) record.kept.push_back(path);
  }
  return true;
}

}  // namespace

bool Game_Folder(const std::string& game_folder, std::string& error) {
  const std::string library = platform::With_Trailing_Separator(game_folder) + kLibraryFile;
  if (Exists(library)) return true;
  error = platform::Quoted(game_folder) + " is not a game folder: there is no scenery library " +
          platform::Quoted(library);
  // Leaves the kind Not_Found with the platform, where Step_Failure finds it; without this the
  // refusal would be reported as Malformed.
  platform::Set_Error(error, Error_Kind::Not_Found);
  return false;
}

// error must be empty on entry, because the path without a state tests it at the end to tell a
// failure from a built-in package that is simply not there.
bool Read_Game(const std::string& game_folder, Game& game, std::string& error) {
  game = Game();
  game.folder = platform::With_Trailing_Separator(game_folder);
  const std::string& g = game.folder;
  if (!Game_Folder(game_folder, error)) return false;
  if (Exists(g + kStatePath)) {
    std::string text;
    if (!platform::Read_Whole_File(g + kStatePath, text)) {
      error = "cannot read the package state " + platform::Quoted(g + kStatePath) + ": " + Reason();
      return false;
    }
    if (!Parse_State(text, game.state, error)) return false;
    game.has_state = true;
    // The state's list alone decides what is installed and in which order; a record file it does
    // not name is not read. installed and recorded grow together, one entry each per package, and
    // share their index.
    for (const std::string& name : game.state.packages) {
      Record record;
      if (!Read_Record(g, Record_Path(name), record, error)) return false;
      game.installed.push_back(std::move(record));
      game.recorded.push_back(true);
    }
    return true;
  }
  // No state: the records an older version wrote, by name, and the built-in
  // package that it installed without one.
  const std::string folder = g + kPackagesFolder;
  std::vector<std::string> names;
  // A missing folder is no failure: the names stay empty and the search goes on to the built-in
  // package.
  if (platform::Is_Folder(folder) && !platform::List_Folder(folder, names)) {
    error = "cannot list " + platform::Quoted(folder) + ": " + Reason();
    return false;
  }
  // Nothing here tells the order of installing, so the names give a fixed one that does not depend
  // on the listing.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // At least one character must stand before ".txt". The size test comes first, as size() - 4
    // would wrap for a shorter name.
    if (name.size() < 5 || !platform::Same_Text_No_Case(name.substr(name.size() - 4), ".txt"))
      continue;
    Record record;
    if (!Read_Record(g, std::string(kPackagesFolder) + "\\" + name, record, error)) return false;
    game.installed.push_back(std::move(record));
    game.recorded.push_back(true);
  }
  const bool builtin_listed = std::any_of(
      game.installed.begin(), game.installed.end(),
      [](const Record& r) { return platform::Same_Text_No_Case(r.name, kBuiltinName); });
  Record builtin;
  // The order matters: Legacy_Builtin fills in the check_id that the library is then searched for.
  // The package has no record file, hence the false in recorded.
  if (!builtin_listed && Legacy_Builtin(g, builtin, error) && Library_Holds(g, builtin.check_id)) {
    game.installed.push_back(std::move(builtin));
    game.recorded.push_back(false);
  }
  if (!error.empty()) return false;
  // A game without a state in which nothing was found is a fresh one, not a legacy one.
  game.legacy = !game.installed.empty();
  return true;
}

bool Library_Holds(const std::string& game_folder, const std::string& id) {
  return gsl::Find_Facility_ID(platform::With_Trailing_Separator(game_folder) + kLibraryFile, id) !=
         gsl::kNotFound;
}

bool Read_Installed_State(const std::string& game_folder, Installed_State& installed,
                          std::string& error) {
  installed = Installed_State();
  Game game;
  if (!Read_Game(game_folder, game, error)) return false;
  installed.records = game.installed;
  installed.has_state = game.has_state;
  installed.state = game.state;
  return true;
}

bool Installed_Packages(const std::string& game_folder, std::vector<Record>& records,
                        std::string& error) {
  records.clear();
  Game game;
  if (!Read_Game(game_folder, game, error)) return false;
  records = game.installed;
  return true;
}

bool Package_Status(const std::string& game_folder, const std::string& name, const std::string&,
                    Status& status, std::string& error) {
  status = Status();
  Game game;
  if (!Read_Game(game_folder, game, error)) return false;
  for (size_t i = 0; i < game.installed.size(); ++i) {
    // A name that is not installed is no failure: the call returns true and both flags stay false.
    if (!platform::Same_Text_No_Case(game.installed[i].name, name)) continue;
    status.installed = true;
    status.recorded = game.recorded[i];
    status.record = game.installed[i];
  }
  return true;
}

}  // namespace package
