#include "package/install.h"

#include <algorithm>

#include "gsl/internal/fac_batch.h"
#include "gsl/internal/lookup.h"
#include "gsl/internal/scratch.h"
#include "install/fac_count.h"
#include "install/transaction.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace package {

namespace {

constexpr char kLibrary[] = "global_layer\\gsl.lib";
constexpr char kLocations[] = "qclocations.xml";
constexpr char kTable[] = "global_layer\\global_layer.csv";
constexpr char kFacilities[] = "Facilities\\";

// The FAC record as 13 lines ended by LF, as the record file keeps it.
std::string Normalised(const std::string& bytes) {
  std::string out;
  size_t at = 0;
  for (int i = 0; i < 13; ++i) {
    size_t end = at < bytes.size() ? bytes.find('\n', at) : std::string::npos;
    if (end == std::string::npos) end = bytes.size();
    std::string line = at < bytes.size() ? bytes.substr(at, end - at) : std::string();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\n";
    at = end + 1;
  }
  return out;
}

// Whether any record has a quick-combat line (its line 7 is not "0") or a
// table row (line 8), so that the transaction also keeps that file.
bool Any_Flag(const std::vector<Installed_Fac>& facs, bool quick_combat) {
  return std::any_of(facs.begin(), facs.end(), [&](const Installed_Fac& f) {
    size_t at = 0;
    for (int line = 0; line < (quick_combat ? 6 : 7); ++line) at = f.text.find('\n', at) + 1;
    return f.text.compare(at, 2, "0\n") != 0;
  });
}

// Runs the FAC driver over the records' texts, exactly the texts that were
// checked, on the game's files in place.
void Apply_Records(bool adding, const std::string& game, const std::vector<Installed_Fac>& facs,
                   std::vector<int>& results) {
  std::vector<std::string> texts, names;
  for (const Installed_Fac& f : facs) {
    texts.push_back(f.text);
    names.push_back(f.file);
  }
  const gsl::FAC_Files files = gsl::FAC_Files_Of(game);
  gsl::Apply_FAC_Texts(adding, files, files, texts, results, names);
}

// Folders an install makes, removed again when it fails (they are then empty).
class Made_Folders {
 public:
  bool Make(const std::string& path, std::string& error) {
    if (platform::Is_Folder(path)) return true;
    if (!platform::Make_Folders(path)) {
      error = platform::Error();
      return false;
    }
    made_.push_back(path);
    return true;
  }
  void Remove_Empty() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      std::vector<std::string> names;
      if (platform::List_Folder(*it, names) && names.empty()) platform::Remove_Tree(*it);
    }
    made_.clear();
  }

 private:
  std::vector<std::string> made_;
};

// Checks that the edits counted all succeeded; the reason otherwise.
bool All_Edits_Made(const std::vector<Installed_Fac>& facs, const std::vector<int>& results,
                    bool adding, std::string& error) {
  for (size_t i = 0; i < facs.size(); ++i) {
    const int wanted =
        adding ? install::Add_FAC_Edits(facs[i].text) : install::Remove_FAC_Edits(facs[i].text);
    if (results[i] != wanted) {
      error = platform::Format("%s the facility %s (%s) failed", adding ? "installing" : "removing",
                               facs[i].id.c_str(), facs[i].file.c_str());
      const std::string why = platform::Error();
      if (!why.empty()) error += ": " + why;
      return false;
    }
  }
  return true;
}

// The reason a folder is no game folder: it has no scenery library.
bool Game_Folder(const std::string& game_folder, std::string& error) {
  const std::string library = platform::With_Trailing_Separator(game_folder) + kLibrary;
  if (platform::Path_Exists(library)) return true;
  error = platform::Quoted(game_folder) + " is not a game folder: there is no scenery library " +
          platform::Quoted(library);
  return false;
}

Outcome Failed(const std::string& message) {
  Outcome outcome;
  outcome.message = message;
  return outcome;
}

}  // namespace

bool Library_Holds(const std::string& game_folder, const std::string& id) {
  return gsl::Find_Facility_ID(platform::With_Trailing_Separator(game_folder) + kLibrary, id) !=
         gsl::kNotFound;
}

bool Installed_Packages(const std::string& game_folder, std::vector<Record>& records,
                        std::string& error) {
  records.clear();
  if (!Game_Folder(game_folder, error)) return false;
  const std::string folder = platform::With_Trailing_Separator(game_folder) + kRecordFolder;
  if (!platform::Is_Folder(folder)) return true;
  std::vector<std::string> names;
  if (!platform::List_Folder(folder, names)) {
    error = "cannot list " + folder + ": " + platform::Error();
    return false;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.size() < 5 || !Same_Name(name.substr(name.size() - 4), ".txt")) continue;
    std::string text;
    if (!platform::Read_Whole_File(folder + name, text)) {
      error = "cannot read the package record " + folder + name + ": " + platform::Error();
      return false;
    }
    Record record;
    if (!Parse_Record(text, folder + name, record, error)) return false;
    if (!Same_Name(Record_Path(record.name), std::string(kRecordFolder) + name)) {
      error = "the package record " + folder + name + " names another package, " + record.name;
      return false;
    }
    records.push_back(std::move(record));
  }
  return true;
}

bool Package_Status(const std::string& game_folder, const std::string& name,
                    const std::string& check_id, Status& status, std::string& error) {
  status = Status();
  std::vector<Record> records;
  if (!Installed_Packages(game_folder, records, error)) return false;
  std::string id = check_id;
  for (const Record& record : records) {
    if (Same_Name(record.name, name)) {
      status.recorded = true;
      status.record = record;
      if (id.empty()) id = record.check_id;
    }
  }
  status.installed = !id.empty() && Library_Holds(game_folder, id);
  return true;
}

Outcome Install_Package(const std::string& game_folder, const Package& package, bool dry_run) {
  const std::string game = platform::With_Trailing_Separator(game_folder);
  std::vector<Record> installed;
  std::string error;
  if (!Installed_Packages(game_folder, installed, error)) return Failed(error);
  for (const Record& other : installed) {
    if (Same_Name(other.name, package.name)) {
      return Failed(package.name + " " + other.version +
                    " is already installed; remove it before installing " + package.name + " " +
                    package.version);
    }
  }
  Record record;
  record.name = package.name;
  record.version = package.version;
  record.description = package.description;
  record.check_id = package.check_id;
  for (const Fac_File& f : package.facs) {
    const std::string& id = f.record.FacilityId;
    for (const Record& other : installed) {
      for (const Installed_Fac& theirs : other.facs) {
        if (Same_Name(theirs.id, id)) {
          return Failed(f.file + ": the facility ID " + id + " is that of the installed package " +
                        other.name);
        }
      }
    }
    record.facs.push_back(Installed_Fac{id, f.file, Normalised(f.bytes)});
  }
  // Every ID is looked for in one read of the library.
  std::vector<std::string> ids;
  for (const Installed_Fac& f : record.facs) ids.push_back(f.id);
  const std::vector<bool> used = gsl::Library_Holds_Ids(game + kLibrary, ids);
  for (size_t i = 0; i < used.size(); ++i) {
    if (used[i]) {
      return Failed(record.facs[i].file + ": the facility ID " + ids[i] +
                    " is already used in the scenery library " + game + kLibrary);
    }
  }
  Outcome outcome;
  std::vector<std::string> files = {kLibrary};
  if (Any_Flag(record.facs, true)) files.push_back(kLocations);
  if (Any_Flag(record.facs, false)) files.push_back(kTable);
  for (const Definition& d : package.definitions) {
    const std::string path = kFacilities + d.name;
    for (const Record& other : installed) {
      for (const std::string& theirs : other.wrote) {
        if (Same_Name(theirs, path)) {
          return Failed(d.source + ": the definition " + path +
                        " belongs to the installed package " + other.name);
        }
      }
    }
    record.wrote.push_back(path);
    record.sums.push_back(Fingerprint(d.bytes));
    files.push_back(path);
    if (platform::Path_Exists(game + path)) {
      if (platform::Is_Folder(game + path)) return Failed(game + path + " is a folder");
      if (platform::Path_Exists(game + Kept_Path(package.name, path))) {
        return Failed(d.source + ": " + game + Kept_Path(package.name, path) +
                      " already holds an earlier copy of " + path + "; move one of the two away");
      }
      record.kept.push_back(path);
      files.push_back(Kept_Path(package.name, path));
      outcome.changes.push_back("keep " + path + " as " + Kept_Path(package.name, path));
    }
    outcome.changes.push_back("write " + path);
  }
  files.push_back(Record_Path(package.name));
  for (const Installed_Fac& f : record.facs) {
    outcome.changes.push_back("install the facility " + f.id + " (" + f.file + ")");
  }
  outcome.changes.push_back("write " + Record_Path(package.name));
  if (dry_run) {
    outcome.ok = true;
    outcome.message = "would install " + package.name + " " + package.version;
    return outcome;
  }

  Made_Folders made;
  if (!made.Make(game + kRecordFolder, error)) return Failed(error);
  if (!package.definitions.empty() && !made.Make(game + kFacilities, error)) {
    made.Remove_Empty();
    return Failed(error);
  }
  install::Transaction transaction(game);
  if (!transaction.Begin(files)) {
    made.Remove_Empty();
    return Failed(transaction.Error());
  }
  auto undo = [&](const std::string& why) {
    transaction.Rollback();
    made.Remove_Empty();
    Outcome failed = Failed(why + ". Nothing was changed.");
    if (!transaction.Error().empty()) failed.message = why + ". " + transaction.Error();
    return failed;
  };
  for (const std::string& path : record.kept) {
    if (!platform::Replace_With_Copy(game + Kept_Path(package.name, path), game + path)) {
      return undo("cannot keep " + game + path + ": " + platform::Error());
    }
  }
  for (const Definition& d : package.definitions) {
    if (!platform::Replace_File(game + kFacilities + d.name, d.bytes)) {
      return undo("cannot write " + game + kFacilities + d.name + ": " + platform::Error());
    }
  }
  std::vector<int> results;
  Apply_Records(true, game, record.facs, results);
  if (!All_Edits_Made(record.facs, results, true, error)) return undo(error);
  if (!platform::Replace_File(game + Record_Path(package.name), Record_Text(record))) {
    return undo("cannot write " + game + Record_Path(package.name) + ": " + platform::Error());
  }
  if (!transaction.Commit()) {
    made.Remove_Empty();
    return Failed(transaction.Error());
  }
  outcome.ok = true;
  outcome.note = transaction.Note();
  outcome.message = "installed " + package.name + " " + package.version;
  return outcome;
}

Outcome Install_Folder(const std::string& game_folder, const std::string& package_folder,
                       bool dry_run) {
  Package package;
  std::string error;
  if (!Load_Package(package_folder, package, error)) return Failed(error);
  return Install_Package(game_folder, package, dry_run);
}

Outcome Remove_Package(const std::string& game_folder, const std::string& name, bool dry_run) {
  const std::string game = platform::With_Trailing_Separator(game_folder);
  std::vector<Record> installed;
  std::string error;
  if (!Installed_Packages(game_folder, installed, error)) return Failed(error);
  const auto found = std::find_if(installed.begin(), installed.end(),
                                  [&](const Record& r) { return Same_Name(r.name, name); });
  if (found == installed.end()) {
    return Failed("no package " + name + " is installed in " + game_folder + " (no record " +
                  Record_Path(name) + ")");
  }
  const Record record = *found;
  Outcome outcome;
  std::vector<std::string> files = {kLibrary};
  if (Any_Flag(record.facs, true)) files.push_back(kLocations);
  if (Any_Flag(record.facs, false)) files.push_back(kTable);
  for (const Installed_Fac& f : record.facs) {
    outcome.changes.push_back("remove the facility " + f.id + " (" + f.file + ")");
  }
  // A definition changed since the install is the user's now: it stays, and
  // so does the copy kept of the one before.
  std::vector<bool> changed(record.wrote.size(), false);
  for (size_t i = 0; i < record.wrote.size(); ++i) {
    const std::string& path = record.wrote[i];
    files.push_back(path);
    const bool kept = std::find(record.kept.begin(), record.kept.end(), path) != record.kept.end();
    if (i < record.sums.size() && !record.sums[i].empty() && platform::Path_Exists(game + path)) {
      std::string bytes;
      if (!platform::Read_Whole_File(game + path, bytes)) {
        return Failed("cannot read " + game + path + ": " + platform::Error());
      }
      changed[i] = Fingerprint(bytes) != record.sums[i];
    }
    if (changed[i]) {
      outcome.changes.push_back("leave " + path + ", changed since the install" +
                                (kept ? "; " + Kept_Path(record.name, path) + " stays" : ""));
      continue;
    }
    outcome.changes.push_back(kept ? "put back " + path + " from " + Kept_Path(record.name, path)
                                   : "delete " + path);
    if (kept) {
      files.push_back(Kept_Path(record.name, path));
      if (!platform::Path_Exists(game + Kept_Path(record.name, path))) {
        return Failed("the kept copy " + game + Kept_Path(record.name, path) + " of " + path +
                      " is missing");
      }
    }
  }
  files.push_back(Record_Path(record.name));
  outcome.changes.push_back("delete " + Record_Path(record.name));
  if (dry_run) {
    outcome.ok = true;
    outcome.message = "would remove " + record.name + " " + record.version;
    return outcome;
  }

  install::Transaction transaction(game);
  if (!transaction.Begin(files)) return Failed(transaction.Error());
  auto undo = [&](const std::string& why) {
    transaction.Rollback();
    Outcome failed = Failed(why + ". Nothing was changed.");
    if (!transaction.Error().empty()) failed.message = why + ". " + transaction.Error();
    return failed;
  };
  std::vector<int> results;
  Apply_Records(false, game, record.facs, results);
  if (!All_Edits_Made(record.facs, results, false, error)) return undo(error);
  for (size_t i = 0; i < record.wrote.size(); ++i) {
    if (changed[i]) continue;
    const std::string& path = record.wrote[i];
    const bool kept = std::find(record.kept.begin(), record.kept.end(), path) != record.kept.end();
    const std::string copy = game + Kept_Path(record.name, path);
    if (kept ? !platform::Replace_With_Copy(game + path, copy) || !platform::Delete_File(copy)
             : !platform::Delete_File(game + path)) {
      return undo("cannot " + std::string(kept ? "put back " : "delete ") + game + path + ": " +
                  platform::Error());
    }
  }
  if (!platform::Delete_File(game + Record_Path(record.name))) {
    return undo("cannot delete " + game + Record_Path(record.name) + ": " + platform::Error());
  }
  if (!transaction.Commit()) return Failed(transaction.Error());
  // The records' folder goes with the last record.
  std::vector<std::string> left;
  if (platform::List_Folder(game + kRecordFolder, left) && left.empty()) {
    platform::Remove_Tree(game + kRecordFolder);
  }
  outcome.ok = true;
  outcome.note = transaction.Note();
  for (size_t i = 0; i < record.wrote.size(); ++i) {
    if (!changed[i]) continue;
    if (!outcome.note.empty()) outcome.note += " ";
    const std::string& path = record.wrote[i];
    outcome.note += platform::Quoted(game + path) +
                    " is not the definition that the install wrote, so it is kept.";
    if (std::find(record.kept.begin(), record.kept.end(), path) != record.kept.end()) {
      outcome.note += " The earlier one stays at " +
                      platform::Quoted(game + Kept_Path(record.name, path)) + ".";
    }
  }
  outcome.message = "removed " + record.name + " " + record.version;
  return outcome;
}

}  // namespace package
