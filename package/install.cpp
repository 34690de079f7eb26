#include "package/install.h"

#include <algorithm>

#include "gsl/internal/fac_batch.h"
#include "gsl/internal/lookup.h"
#include "install/transaction.h"
#include "package/builtin.h"
#include "package/state.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/hash.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace package {

namespace {

constexpr char kFacilities[] = "Facilities";
const std::string kUnchanged = " Nothing was changed.";

Outcome Failed(const std::string& message) {
  Outcome outcome;
  outcome.message = message;
  return outcome;
}

std::string Reason() {
  return platform::Error().empty() ? platform::System_Reason() : platform::Error();
}

bool Exists(const std::string& path) {
  return platform::Path_Exists(path);
}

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

// Line `n` (from 0) of a record's FAC text.
std::string Line(const std::string& text, int n) {
  size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return std::string();
  const size_t end = text.find('\n', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Whether the package's records change the shared game file: every
// facility is placed in the library, and its flags add a quick-combat line
// (line 7) and a table row (line 8).
bool Touches(const Record& record, const std::string& shared) {
  if (shared == kLibraryFile) return !record.facs.empty();
  const int line = shared == kLocationsFile ? 6 : 7;
  return std::any_of(record.facs.begin(), record.facs.end(),
                     [&](const Installed_Fac& f) { return Line(f.text, line) != "0"; });
}

bool Any_Touches(const std::vector<Record>& records, const std::string& shared) {
  return std::any_of(records.begin(), records.end(),
                     [&](const Record& r) { return Touches(r, shared); });
}

bool Contains(const std::vector<std::string>& list, const std::string& path) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& p) { return Same_Name(p, path); });
}

std::string Definition_Path(const std::string& name) {
  return std::string(kFacilities) + "\\" + name;
}

Record Make_Record(const Package& package) {
  Record record;
  record.name = package.name;
  record.version = package.version;
  record.description = package.description;
  record.check_id = package.check_id;
  for (const Fac_File& f : package.facs) {
    record.facs.push_back(Installed_Fac{f.record.FacilityId, f.file, Normalised(f.bytes)});
  }
  for (const Definition& d : package.definitions) {
    record.wrote.push_back(Definition_Path(d.name));
    record.sums.push_back(Fingerprint(d.bytes));
  }
  return record;
}

// What a package command finds in the game folder.
struct Game {
  std::string folder;  // the game path, with a trailing separator
  bool has_state = false;
  State state;
  std::vector<Record> installed;  // in order
  std::vector<bool> recorded;     // for each: its record stands in the folder
  // No state: a game an older version left. The packages it lists must
  // first be taken out of the game files to find the base.
  bool legacy = false;
};

bool Game_Folder(const std::string& game_folder, std::string& error) {
  const std::string library = platform::With_Trailing_Separator(game_folder) + kLibraryFile;
  if (Exists(library)) return true;
  error = platform::Quoted(game_folder) + " is not a game folder: there is no scenery library " +
          platform::Quoted(library);
  return false;
}

bool Read_Record(const std::string& game, const std::string& relative, Record& record,
                 std::string& error) {
  std::string text;
  if (!platform::Read_Whole_File(game + relative, text)) {
    error = "cannot read the package record " + game + relative + ": " + Reason();
    return false;
  }
  if (!Parse_Record(text, game + relative, record, error)) return false;
  if (!Same_Name(Record_Path(record.name), relative)) {
    error = "the package record " + game + relative + " names another package, " + record.name;
    return false;
  }
  return true;
}

// The built-in package as an older version installed it: its facilities in
// the library, its definition, and a user's definition kept beside it.
bool Legacy_Builtin(const std::string& game, Record& record, std::string& error) {
  Package builtin;
  if (!Load_Builtin_Package(builtin, error)) return false;
  record = Make_Record(builtin);
  record.wrote.clear();
  record.sums.clear();
  for (const Definition& d : builtin.definitions) {
    const std::string path = Definition_Path(d.name);
    record.wrote.push_back(path);
    record.sums.push_back(Fingerprint(d.bytes));
    if (Exists(game + Kept_Path(record.name, path))) record.kept.push_back(path);
  }
  return true;
}

bool Read_Game(const std::string& game_folder, Game& game, std::string& error) {
  game = Game();
  game.folder = platform::With_Trailing_Separator(game_folder);
  const std::string& g = game.folder;
  if (!Game_Folder(game_folder, error)) return false;
  if (Exists(g + kStatePath)) {
    std::string text;
    if (!platform::Read_Whole_File(g + kStatePath, text)) {
      error = "cannot read the package state " + g + kStatePath + ": " + Reason();
      return false;
    }
    if (!Parse_State(text, game.state, error)) return false;
    game.has_state = true;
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
  if (platform::Is_Folder(folder) && !platform::List_Folder(folder, names)) {
    error = "cannot list " + folder + ": " + Reason();
    return false;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.size() < 5 || !Same_Name(name.substr(name.size() - 4), ".txt")) continue;
    Record record;
    if (!Read_Record(g, std::string(kPackagesFolder) + "\\" + name, record, error)) return false;
    game.installed.push_back(std::move(record));
    game.recorded.push_back(true);
  }
  const bool builtin_listed =
      std::any_of(game.installed.begin(), game.installed.end(),
                  [](const Record& r) { return Same_Name(r.name, kBuiltinName); });
  Record builtin;
  if (!builtin_listed && Legacy_Builtin(g, builtin, error) && Library_Holds(g, builtin.check_id)) {
    game.installed.push_back(std::move(builtin));
    game.recorded.push_back(false);
  }
  if (!error.empty()) return false;
  game.legacy = !game.installed.empty();
  return true;
}

// One run of the FAC driver over records, on a game folder of the scratch
// folder. The one place that calls it, so that a driver that writes from a
// set of source files to a set of destinations replaces it in one edit.
// The records go to the driver as the texts that were checked.
bool Run_Driver(const std::string& game, const std::vector<Installed_Fac>& facs, bool adding,
                std::string& error) {
  if (facs.empty()) return true;
  std::vector<std::string> texts, names;
  for (const Installed_Fac& f : facs) {
    texts.push_back(f.text);
    names.push_back(f.file);
  }
  std::vector<int> results;
  platform::Clear_Error();
  const gsl::FAC_Files files = gsl::FAC_Files_Of(game);
  gsl::Apply_FAC_Texts(adding, files, files, texts, results, names);
  const std::string why = platform::Error();
  for (size_t i = 0; i < facs.size(); ++i) {
    if (i < results.size() && results[i] > 0 && why.empty()) continue;
    error = platform::Format("%s the facility %s (%s) failed", adding ? "installing" : "removing",
                             facs[i].id.c_str(), facs[i].file.c_str());
    if (!why.empty()) error += ": " + why;
    return false;
  }
  return true;
}

// A second name for a file (its bytes for free), or a copy where the file
// system has none.
bool Link_Or_Copy(const std::string& from, const std::string& to) {
  return platform::Hard_Link(from, to) || platform::Copy_File_Synced(from, to);
}

enum class Work {
  kNone,     // the command leaves the file as it is
  kDerive,   // made anew from the base and the new list
  kRestore,  // no package changes it any more: the base goes back
};

// A package command.
struct Command {
  enum Kind { kInstall, kRemove, kAdopt } kind = kInstall;
  const Package* package = nullptr;  // kInstall
  std::string name;                  // kRemove
};

// The changes a definition makes, planned for the transaction.
struct Definition_Step {
  enum Kind { kWrite, kWriteKeeping, kDelete, kPutBack, kLeave } kind = kWrite;
  std::string path, kept;
  std::string bytes;  // kWrite, kWriteKeeping
};

Outcome Run(const std::string& game_folder, const Command& command, bool dry_run) {
  install::Transaction transaction(game_folder);
  Outcome outcome;
  std::string error;
  if (!Game_Folder(game_folder, error)) return Failed(error);
  if (!dry_run) {
    if (!transaction.Lock()) return Failed(transaction.Error());
    outcome.note = transaction.Note();
  }
  // Everything from here on is read under the lock: a dialog that shows an
  // older state gets the answer for the folder as it is now.
  Game game;
  if (!Read_Game(game_folder, game, error)) return Failed(error);
  const std::string& g = game.folder;
  std::vector<Record> after = game.installed;
  Record added;
  Record removed;
  std::vector<Definition_Step> definitions;
  if (command.kind == Command::kInstall) {
    const Package& package = *command.package;
    for (const Record& other : game.installed) {
      if (Same_Name(other.name, package.name)) {
        return Failed(package.name + " " + other.version + " is already installed in " +
                      game_folder + "; nothing was changed");
      }
    }
    added = Make_Record(package);
    // Every ID is looked for in one read of the library.
    std::vector<std::string> ids;
    for (const Installed_Fac& f : added.facs) ids.push_back(f.id);
    const std::vector<bool> used =
        gsl::Library_Holds_Ids(platform::With_Trailing_Separator(g) + kLibraryFile, ids);
    for (size_t i = 0; i < added.facs.size(); ++i) {
      const Installed_Fac& f = added.facs[i];
      for (const Record& other : game.installed) {
        for (const Installed_Fac& theirs : other.facs) {
          if (Same_Name(theirs.id, f.id)) {
            return Failed(f.file + ": the facility ID " + f.id +
                          " is that of the installed package " + other.name);
          }
        }
      }
      if (i < used.size() && used[i]) {
        return Failed(f.file + ": the facility ID " + f.id +
                      " is already used in the scenery library " + g + kLibraryFile);
      }
    }
    for (const Definition& d : package.definitions) {
      const std::string path = Definition_Path(d.name);
      for (const Record& other : game.installed) {
        if (Contains(other.wrote, path)) {
          return Failed(d.source + ": the definition " + path +
                        " belongs to the installed package " + other.name);
        }
      }
      Definition_Step step;
      step.path = path;
      step.bytes = d.bytes;
      if (Exists(g + path)) {
        if (platform::Is_Folder(g + path)) return Failed(g + path + " is a folder");
        step.kind = Definition_Step::kWriteKeeping;
        step.kept = Kept_Path(package.name, path);
        if (Exists(g + step.kept)) {
          return Failed(d.source + ": " + g + step.kept + " already holds an earlier copy of " +
                        path + "; move one of the two away");
        }
        added.kept.push_back(path);
        outcome.changes.push_back("keep " + path + " as " + step.kept);
      }
      outcome.changes.push_back("write " + path);
      definitions.push_back(step);
    }
    for (const Installed_Fac& f : added.facs) {
      outcome.changes.push_back("install the facility " + f.id + " (" + f.file + ")");
    }
    after.push_back(added);
  } else if (command.kind == Command::kRemove) {
    const auto found = std::find_if(after.begin(), after.end(), [&](const Record& r) {
      return Same_Name(r.name, command.name);
    });
    if (found == after.end()) {
      return Failed("no package " + command.name + " is installed in " + game_folder +
                    " (no record " + Record_Path(command.name) + ")");
    }
    removed = *found;
    after.erase(found);
    for (const Installed_Fac& f : removed.facs) {
      outcome.changes.push_back("remove the facility " + f.id + " (" + f.file + ")");
    }
    // A definition changed since the install is the user's now: it stays,
    // and so does the copy kept of the one before.
    for (size_t i = 0; i < removed.wrote.size(); ++i) {
      Definition_Step step;
      step.path = removed.wrote[i];
      const bool kept = Contains(removed.kept, step.path);
      step.kept = kept ? Kept_Path(removed.name, step.path) : std::string();
      if (Exists(g + step.path)) {
        std::string bytes;
        if (!platform::Read_Whole_File(g + step.path, bytes)) {
          return Failed("cannot read " + g + step.path + ": " + Reason());
        }
        const std::string& sum = i < removed.sums.size() ? removed.sums[i] : std::string();
        if (!sum.empty() && Fingerprint(bytes, removed.format) != sum) {
          step.kind = Definition_Step::kLeave;
          outcome.changes.push_back("leave " + step.path + ", changed since the install" +
                                    (kept ? "; " + step.kept + " stays" : ""));
          definitions.push_back(step);
          continue;
        }
        step.kind = kept ? Definition_Step::kPutBack : Definition_Step::kDelete;
      } else if (kept) {
        step.kind = Definition_Step::kPutBack;
      } else {
        continue;  // gone already
      }
      if (kept && !Exists(g + step.kept)) {
        return Failed("the kept copy " + g + step.kept + " of " + step.path + " is missing");
      }
      outcome.changes.push_back(kept ? "put back " + step.path + " from " + step.kept
                                     : "delete " + step.path);
      definitions.push_back(step);
    }
  } else if (!game.has_state && !game.legacy) {
    return Failed("no package is installed in " + game_folder + ", so there is nothing to adopt");
  }

  // What becomes of each shared game file.
  struct Shared {
    std::string path;
    Work work = Work::kNone;
    bool staged = false;       // made anew in the scratch folder
    bool base_exists = false;  // the base keeps it already
    bool take_base = false;    // the command's snapshot of it becomes the base
    bool store_base = false;   // a base made in the scratch folder is stored
    bool adopt = false;        // kAdopt: a new base from the file as it is
  };
  std::vector<Shared> shared;
  platform::File_State file_state;
  for (const char* path : kSharedFiles) {
    Shared s;
    s.path = path;
    s.base_exists = Exists(g + Base_Path(path));
    const bool touched_before = Any_Touches(game.installed, path);
    const bool touched_after = Any_Touches(after, path);
    const Record& changed = command.kind == Command::kInstall ? added : removed;
    bool affected = command.kind != Command::kAdopt && Touches(changed, path);
    if (game.legacy && touched_before) affected = true;
    if (game.has_state && game.state.files.count(path) != 0 && !s.base_exists) {
      return Failed("the package state names " + g + path +
                    " as rebuilt by the packages, but "
                    "its original " +
                    g + Base_Path(path) + " is missing." + kUnchanged);
    }
    if (command.kind == Command::kAdopt) {
      if (game.has_state && game.state.files.count(path) != 0) {
        platform::Content_Hash now;
        if (!platform::Hash_File(g + path, now))
          return Failed("cannot read " + g + path + ": " + Reason());
        s.adopt = now != game.state.files[path];
      }
      if (game.legacy && touched_before) s.adopt = true;
      if (s.adopt) s.store_base = true;
    } else if (affected) {
      s.work = touched_after ? Work::kDerive : Work::kRestore;
    }
    if (touched_after && command.kind != Command::kAdopt &&
        platform::State_Of_Path(platform::Native_Path(g + path), file_state) &&
        file_state.kind != platform::File_State::kFile) {
      const Record& needs = Touches(added, path) ? added : after.front();
      return Failed("the game folder has no " + g + path + ", which the facilities of " +
                    needs.name + " go into");
    }
    s.staged = touched_after && command.kind != Command::kAdopt;
    if (s.work == Work::kDerive && !s.base_exists) {
      if (game.legacy) {
        s.store_base = true;
      } else {
        s.take_base = true;
      }
    }
    shared.push_back(s);
  }
  const bool any_work = std::any_of(shared.begin(), shared.end(), [](const Shared& s) {
    return s.work != Work::kNone || s.adopt;
  });
  if (command.kind == Command::kAdopt && !any_work) {
    outcome.ok = true;
    outcome.message = "the game files are as the last package command left them; nothing to adopt";
    return outcome;
  }
  for (const Shared& s : shared) {
    if (s.adopt) {
      outcome.changes.push_back("take " + s.path +
                                " as it is now, less the installed packages, "
                                "as its original");
    } else if (s.work == Work::kDerive) {
      outcome.changes.push_back(platform::Format("rebuild %s from its original and %zu package%s",
                                                 s.path.c_str(), after.size(),
                                                 after.size() == 1 ? "" : "s"));
    } else if (s.work == Work::kRestore) {
      outcome.changes.push_back("put back " + s.path + " as it was before any package");
    }
  }

  // The folder's package state after the command.
  State state = game.state;
  state.packages.clear();
  for (const Record& r : after) state.packages.push_back(r.name);
  const bool made_facilities_now =
      !definitions.empty() && command.kind == Command::kInstall && !Exists(g + kFacilities);
  if (made_facilities_now) state.made_facilities = true;
  const bool empty_after = after.empty();
  if (command.kind == Command::kInstall) {
    outcome.changes.push_back("write " + Record_Path(added.name));
  } else if (command.kind == Command::kRemove) {
    outcome.changes.push_back("delete " + Record_Path(removed.name));
  }
  if (dry_run) {
    outcome.ok = true;
    outcome.message =
        command.kind == Command::kInstall  ? "would install " + added.name + " " + added.version
        : command.kind == Command::kRemove ? "would remove " + removed.name + " " + removed.version
                                           : "would adopt the game files";
    return outcome;
  }

  // The plan: every file and folder the command may touch.
  install::Plan plan;
  plan.scratch = true;
  auto add_file = [&](const std::string& path, const std::string& keep = std::string()) {
    for (const install::Plan::File& f : plan.files) {
      if (Same_Name(f.path, path)) return;
    }
    plan.files.push_back(install::Plan::File{path, keep});
  };
  const bool packages_exist = platform::Is_Folder(g + kPackagesFolder);
  const bool base_folder_exists = platform::Is_Folder(g + kBaseFolder);
  const bool need_base = std::any_of(shared.begin(), shared.end(),
                                     [](const Shared& s) { return s.take_base || s.store_base; });
  if (!empty_after && !packages_exist) plan.made_folders.push_back(kPackagesFolder);
  if (!empty_after && need_base && !base_folder_exists) plan.made_folders.push_back(kBaseFolder);
  if (made_facilities_now) plan.made_folders.push_back(kFacilities);
  if (empty_after) {
    if (base_folder_exists) plan.gone_folders.push_back(kBaseFolder);
    if (packages_exist) plan.gone_folders.push_back(kPackagesFolder);
    if (state.made_facilities && platform::Is_Folder(g + kFacilities)) {
      plan.gone_folders.push_back(kFacilities);
    }
  }
  for (const Shared& s : shared) {
    if (s.work == Work::kNone && !s.adopt) continue;
    if (s.work != Work::kNone) add_file(s.path, s.take_base ? Base_Path(s.path) : std::string());
    if (s.base_exists || s.store_base) add_file(Base_Path(s.path));
  }
  for (const Definition_Step& d : definitions) {
    if (d.kind == Definition_Step::kLeave) continue;
    add_file(d.path);
    if (!d.kept.empty()) add_file(d.kept);
  }
  for (size_t i = 0; i < after.size(); ++i) {
    const bool on_disk = !(game.legacy && i < game.recorded.size() && !game.recorded[i]);
    if (command.kind == Command::kInstall && i + 1 == after.size()) {
      add_file(Record_Path(after[i].name));
    } else if (!on_disk) {
      add_file(Record_Path(after[i].name));
    }
  }
  const bool remove_record =
      command.kind == Command::kRemove && Exists(g + Record_Path(removed.name));
  if (remove_record) add_file(Record_Path(removed.name));
  if (!empty_after || packages_exist) add_file(kStatePath);
  if (!transaction.Prepare(plan)) return Failed(transaction.Error());
  auto undo = [&](const std::string& why) {
    const bool undone = transaction.Rollback();
    return Failed(why + (undone ? "." + kUnchanged : ". " + transaction.Error()));
  };

  // Under the files' locks: a file another program changed since the last
  // package command is not written over.
  for (const Shared& s : shared) {
    if ((s.work == Work::kNone && !s.adopt) || !game.has_state || s.adopt) continue;
    const auto recorded = game.state.files.find(s.path);
    if (recorded == game.state.files.end()) continue;
    platform::Content_Hash now;
    if (!platform::Hash_File(g + s.path, now))
      return undo("cannot read " + g + s.path + ": " + Reason());
    if (now != recorded->second) {
      return undo(platform::Quoted(g + s.path) +
                  " was changed by another program since the last package command, and the "
                  "packages would be rebuilt over that change. Put the file back as that "
                  "command left it, or run \"gsl package adopt GAME\" to keep the change and take "
                  "the game files as they are now as the new original");
    }
  }

  // The new files, made in the scratch folder.
  const std::string scratch = transaction.Scratch();
  const std::string stage = scratch + "game\\";
  const std::string base_stage = scratch + "base\\";
  const std::string out = scratch + "out\\";
  for (const std::string& folder : {stage + "global_layer", base_stage + "global_layer", out}) {
    if (!platform::Make_Folders(folder)) return undo("cannot make " + folder + ": " + Reason());
  }
  // A legacy game's base, or an adopted one: the files as they are, less
  // every installed package, removed in the reverse order.
  const bool compute_base = std::any_of(shared.begin(), shared.end(), [](const Shared& s) {
    return s.store_base || (s.work == Work::kRestore && !s.base_exists);
  });
  if (compute_base) {
    std::vector<Installed_Fac> present;
    for (auto r = game.installed.rbegin(); r != game.installed.rend(); ++r) {
      for (auto f = r->facs.rbegin(); f != r->facs.rend(); ++f) {
        // An older version placed only what it could; what the library
        // lacks has nothing to take out.
        if (!game.legacy || Library_Holds(g, f->id)) present.push_back(*f);
      }
    }
    for (const char* path : kSharedFiles) {
      if (Exists(g + path) && !Link_Or_Copy(g + path, base_stage + path)) {
        return undo("cannot copy " + g + path + ": " + Reason());
      }
    }
    if (!Run_Driver(base_stage, present, false, error)) {
      return undo("taking the installed packages out of the game files: " + error);
    }
  }
  std::vector<Installed_Fac> all;
  for (const Record& r : after) all.insert(all.end(), r.facs.begin(), r.facs.end());
  for (Shared& s : shared) {
    if (!s.staged) continue;
    const std::string source = s.base_exists && !s.adopt ? g + Base_Path(s.path)
                               : game.legacy             ? base_stage + s.path
                                                         : g + s.path;
    if (!Link_Or_Copy(source, stage + s.path)) {
      return undo("cannot copy " + source + ": " + Reason());
    }
  }
  if (command.kind != Command::kAdopt && !Run_Driver(stage, all, true, error)) {
    return undo(error);
  }
  for (Shared& s : shared) {
    platform::Content_Hash hash;
    if (s.work == Work::kDerive) {
      if (!platform::Hash_File(stage + s.path, hash))
        return undo("cannot read " + stage + s.path + ": " + Reason());
      state.files[s.path] = hash;
    } else if (s.work == Work::kRestore) {
      state.files.erase(s.path);
    } else if (s.adopt) {
      if (!platform::Hash_File(g + s.path, hash))
        return undo("cannot read " + g + s.path + ": " + Reason());
      state.files[s.path] = hash;
    }
  }
  size_t serial = 0;
  auto write_out = [&](const std::string& bytes, std::string& path) {
    path = out + platform::Format("%04zu", serial++);
    return platform::Replace_File(path, bytes);
  };
  std::vector<std::string> definition_files(definitions.size());
  for (size_t i = 0; i < definitions.size(); ++i) {
    const Definition_Step::Kind kind = definitions[i].kind;
    if ((kind == Definition_Step::kWrite || kind == Definition_Step::kWriteKeeping) &&
        !write_out(definitions[i].bytes, definition_files[i])) {
      return undo("cannot write " + definition_files[i] + ": " + Reason());
    }
  }
  std::vector<std::pair<std::string, std::string>> records;  // path, staged file
  for (size_t i = 0; i < after.size(); ++i) {
    const bool on_disk = !(game.legacy && i < game.recorded.size() && !game.recorded[i]);
    if ((command.kind == Command::kInstall && i + 1 == after.size()) || !on_disk) {
      std::string file;
      if (!write_out(Record_Text(after[i]), file))
        return undo("cannot write " + file + ": " + Reason());
      records.emplace_back(Record_Path(after[i].name), file);
    }
  }
  std::string state_file;
  if (!empty_after && !write_out(State_Text(state), state_file)) {
    return undo("cannot write " + state_file + ": " + Reason());
  }

  // Put in place: every step journaled before it is done.
  if (!transaction.Open()) return Failed(transaction.Error());
  auto step = [&](bool ok, const std::string& what) {
    if (!ok && error.empty()) error = what + ": " + transaction.Error();
    return ok;
  };
  error.clear();
  for (const std::string& folder : plan.made_folders) {
    if (!step(transaction.Make_Folder(folder), "making " + folder)) return undo(error);
  }
  for (const Shared& s : shared) {
    const std::string base = Base_Path(s.path);
    if (s.store_base && !step(transaction.Put(base, base_stage + s.path), "keeping " + base)) {
      return undo(error);
    }
    if (s.work == Work::kDerive) {
      if (!step(transaction.Put(s.path, stage + s.path), "writing " + s.path)) return undo(error);
    } else if (s.work == Work::kRestore) {
      const bool ok = s.base_exists ? transaction.Move(base, s.path)
                                    : transaction.Put(s.path, base_stage + s.path);
      if (!step(ok, "putting back " + s.path)) return undo(error);
    }
  }
  for (size_t i = 0; i < definitions.size(); ++i) {
    const Definition_Step& d = definitions[i];
    bool ok = true;
    switch (d.kind) {
      case Definition_Step::kWriteKeeping:
        ok = transaction.Move(d.path, d.kept) && transaction.Put(d.path, definition_files[i]);
        break;
      case Definition_Step::kWrite:
        ok = transaction.Put(d.path, definition_files[i]);
        break;
      case Definition_Step::kPutBack:
        ok = transaction.Move(d.kept, d.path);
        break;
      case Definition_Step::kDelete:
        ok = transaction.Remove(d.path);
        break;
      case Definition_Step::kLeave:
        break;
    }
    if (!step(ok, "changing " + d.path)) return undo(error);
  }
  for (const auto& [path, file] : records) {
    if (!step(transaction.Put(path, file), "writing " + path)) return undo(error);
  }
  if (remove_record &&
      !step(transaction.Remove(Record_Path(removed.name)), "deleting the record")) {
    return undo(error);
  }
  if (empty_after) {
    if (packages_exist && !step(transaction.Remove(kStatePath), "deleting the package state")) {
      return undo(error);
    }
  } else if (!step(transaction.Put(kStatePath, state_file), "writing the package state")) {
    return undo(error);
  }
  if (!transaction.Commit()) return Failed(transaction.Error());
  outcome.ok = true;
  const std::string note = transaction.Note();
  if (!note.empty()) outcome.note += (outcome.note.empty() ? "" : " ") + note;
  for (const Definition_Step& d : definitions) {
    if (d.kind != Definition_Step::kLeave) continue;
    if (!outcome.note.empty()) outcome.note += " ";
    outcome.note += platform::Quoted(g + d.path) +
                    " is not the definition that the install wrote, so it is kept.";
    if (!d.kept.empty()) {
      outcome.note += " The earlier one stays at " + platform::Quoted(g + d.kept) + ".";
    }
  }
  if (command.kind == Command::kInstall) {
    for (const Definition_Step& d : definitions) {
      if (d.kind != Definition_Step::kWriteKeeping) continue;
      if (!outcome.note.empty()) outcome.note += " ";
      outcome.note += "Your own " + platform::Quoted(g + d.path) + " is kept as " +
                      platform::Quoted(g + d.kept) + "; Remove puts it back.";
    }
  }
  outcome.message =
      command.kind == Command::kInstall  ? "installed " + added.name + " " + added.version
      : command.kind == Command::kRemove ? "removed " + removed.name + " " + removed.version
                                         : "adopted the game files as they are now";
  return outcome;
}

}  // namespace

bool Library_Holds(const std::string& game_folder, const std::string& id) {
  return gsl::Find_Facility_ID(platform::With_Trailing_Separator(game_folder) + kLibraryFile, id) !=
         gsl::kNotFound;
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
    if (!Same_Name(game.installed[i].name, name)) continue;
    status.installed = true;
    status.recorded = game.recorded[i];
    status.record = game.installed[i];
  }
  return true;
}

Outcome Install_Package(const std::string& game_folder, const Package& package, bool dry_run) {
  Command command;
  command.kind = Command::kInstall;
  command.package = &package;
  return Run(game_folder, command, dry_run);
}

Outcome Install_Folder(const std::string& game_folder, const std::string& package_folder,
                       bool dry_run) {
  Package package;
  std::string error;
  if (!Load_Package(package_folder, package, error)) return Failed(error);
  return Install_Package(game_folder, package, dry_run);
}

Outcome Remove_Package(const std::string& game_folder, const std::string& name, bool dry_run) {
  Command command;
  command.kind = Command::kRemove;
  command.name = name;
  return Run(game_folder, command, dry_run);
}

Outcome Adopt_Game(const std::string& game_folder, bool dry_run) {
  Command command;
  command.kind = Command::kAdopt;
  return Run(game_folder, command, dry_run);
}

}  // namespace package
