#include "package/install.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "gsl/toolkit/fac_batch.h"
#include "gsl/toolkit/lookup.h"
#include "install/transaction.h"
#include "package/builtin.h"
#include "package/profile.h"
#include "package/state.h"
#include "package/store.h"
#include "platform/ascii.h"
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
const std::string kUnchanged = "; nothing was changed";

using install::Refusal;
using platform::Error_Kind;

Outcome Failed(const platform::Failure& failure, Refusal refusal = Refusal::kNone) {
  return Failed_Outcome(failure, refusal);
}

Outcome Failed(Error_Kind kind, const std::string& message, Refusal refusal = Refusal::kNone) {
  return Failed(platform::Failure{message, kind, 0}, refusal);
}

Outcome Failed(const std::string& message) {
  return Failed(Step_Failure(message));
}

Outcome Failed(const install::Transaction& transaction) {
  return Failed(transaction.Failure(), transaction.Refused());
}

std::string Reason() {
  return platform::Error().empty() ? platform::System_Reason() : platform::Error();
}

platform::Failure Cause(const std::string& what) {
  return Platform_Failure(what);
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
                     [&](const std::string& p) { return platform::Same_Text_No_Case(p, path); });
}

std::string Definition_Path(const std::string& name) {
  return std::string(kFacilities) + "\\" + name;
}

}  // namespace

Outcome Failed_Outcome(const platform::Failure& failure, install::Refusal refusal) {
  Outcome outcome;
  outcome.message = failure.text;
  outcome.kind = failure.kind == Error_Kind::None ? Error_Kind::Io : failure.kind;
  outcome.system_code = failure.system_code;
  outcome.refusal = refusal;
  return outcome;
}

platform::Failure Step_Failure(const std::string& message) {
  const platform::Failure left = platform::Last_Failure();
  if (left.kind == Error_Kind::None) return {message, Error_Kind::Malformed, 0};
  return {message, left.kind, left.system_code};
}

platform::Failure Platform_Failure(const std::string& what) {
  platform::Failure cause = platform::Last_Failure();
  if (cause.text.empty()) cause = {platform::System_Reason(), Error_Kind::Io, 0};
  cause.text = what + ": " + cause.text;
  return cause;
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

namespace {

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
  platform::Set_Error(error, Error_Kind::Not_Found);
  return false;
}

bool Read_Record(const std::string& game, const std::string& relative, Record& record,
                 std::string& error) {
  std::string text;
  if (!platform::Read_Whole_File(game + relative, text)) {
    error = "cannot read the package record " + platform::Quoted(game + relative) + ": " + Reason();
    return false;
  }
  if (!Parse_Record(text, game + relative, record, error)) return false;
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
  platform::Clear_Error();  // a failure below leaves its kind there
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
    error = "cannot list " + platform::Quoted(folder) + ": " + Reason();
    return false;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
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
  enum Kind { kChange, kAdopt } kind = kChange;
  std::vector<const Package*> installs;
  std::vector<std::string> removes;
  std::vector<std::string> order;  // when given: the names of the list after, in order
  Change_Options options;
};

// The definitions of the Facilities folder as the command leaves them: each
// path's content is absent, the original bytes of a file that stood in the
// folder (its own, or another's moved there), or new bytes.
class Definitions_View {
 public:
  struct Content {
    enum Kind { kAbsent, kOriginal, kNew } kind = kAbsent;
    std::string from;   // kOriginal: the path whose bytes these are
    std::string bytes;  // kNew
  };
  struct Entry {
    std::string path;
    bool existed = false;
    Content content;
  };

  explicit Definitions_View(const std::string& game) : game_(game) {}

  // The entry of `path`, seen on disk at its first use; null, with
  // `error`, for a folder where a definition belongs.
  Entry* At(const std::string& path, std::string& error) {
    const std::string key = platform::Ascii_Lower(path);
    auto found = entries_.find(key);
    if (found != entries_.end()) return &found->second;
    Entry e;
    e.path = path;
    if (Exists(game_ + path)) {
      if (platform::Is_Folder(game_ + path)) {
        error = platform::Quoted(game_ + path) + " is a folder where a definition belongs";
        platform::Set_Error(error, Error_Kind::Conflict);
        return nullptr;
      }
      e.existed = true;
      e.content.kind = Content::kOriginal;
      e.content.from = path;
    }
    return &entries_.emplace(key, e).first->second;
  }
  bool Bytes(const Content& c, std::string& bytes, std::string& error) const {
    if (c.kind == Content::kNew) {
      bytes = c.bytes;
      return true;
    }
    if (!platform::Read_Whole_File(game_ + c.from, bytes)) {
      error = "cannot read " + platform::Quoted(game_ + c.from) + ": " + Reason();
      return false;
    }
    return true;
  }
  const std::map<std::string, Entry>& Entries() const { return entries_; }

 private:
  std::string game_;
  std::map<std::string, Entry> entries_;  // by folded path
};

bool Unchanged(const Definitions_View::Entry& e) {
  using C = Definitions_View::Content;
  return e.existed
             ? e.content.kind == C::kOriginal && platform::Same_Text_No_Case(e.content.from, e.path)
             : e.content.kind == C::kAbsent;
}

// "A 1", "A 1 and B 2" or "A 1, B 2 and C 3".
std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// Phrases "installed A 1", "installed B 2", "removed C 1" as "installed A 1
// and B 2; removed C 1", each verb once, in the order they first come.
std::string Summary(const std::vector<std::string>& phrases) {
  std::vector<std::pair<std::string, std::vector<std::string>>> by_verb;
  for (const std::string& p : phrases) {
    const size_t blank = p.find(' ');
    const std::string verb = p.substr(0, blank);
    auto found = std::find_if(by_verb.begin(), by_verb.end(),
                              [&](const auto& v) { return v.first == verb; });
    if (found == by_verb.end()) found = by_verb.insert(by_verb.end(), {verb, {}});
    found->second.push_back(p.substr(blank + 1));
  }
  std::string out;
  for (const auto& [verb, items] : by_verb) {
    out += (out.empty() ? "" : "; ") + verb + " " + Joined(items);
  }
  return out;
}

Outcome Refused(std::vector<Problem> problems, bool with_package) {
  Outcome outcome;
  std::vector<std::string> errors;
  for (const Problem& p : problems) {
    if (p.severity == Problem::kError) errors.push_back(Problem_Text(p, with_package));
  }
  outcome.message =
      errors.size() == 1
          ? errors[0]
          : platform::Format("%zu problems, so nothing was changed: ", errors.size()) + [&] {
              std::string all;
              for (const std::string& e : errors) {
                all += (all.empty() ? "" : "; ") + e;
              }
              return all;
            }();
  for (const Problem& p : problems) {
    if (p.severity != Problem::kError) continue;
    outcome.kind = p.error_kind;
    break;
  }
  outcome.problems = std::move(problems);
  return outcome;
}

Problem Error_Problem(const char* kind, const std::string& message,
                      Error_Kind error_kind = Error_Kind::Conflict) {
  Problem p;
  p.kind = kind;
  p.message = message;
  p.error_kind = error_kind;
  return p;
}

// The store keys that the saved profiles name; false when one of them
// cannot be read, so that nothing in the store is taken for unused.
bool Profile_Keys(const std::string& g, std::set<std::string>& keys) {
  const std::string folder = g + kProfilesFolder;
  if (!platform::Is_Folder(folder)) return true;
  std::vector<std::string> names;
  if (!platform::List_Folder(folder, names)) return false;
  for (const std::string& name : names) {
    std::string text, error;
    Profile profile;
    if (!platform::Read_Whole_File(folder + "\\" + name, text) ||
        !Parse_Profile(text, name, profile, error)) {
      return false;
    }
    for (const Profile_Entry& e : profile.packages) keys.insert(e.key);
  }
  return true;
}

Outcome Run(const std::string& game_folder, const Command& command) {
  const bool dry_run = command.options.dry_run;
  install::Transaction transaction(game_folder);
  Outcome outcome;
  std::string error;
  platform::Clear_Error();
  if (!Game_Folder(game_folder, error)) {
    return Failed(Error_Kind::Not_Found, error, Refusal::kNoGame);
  }
  if (!dry_run) {
    if (!transaction.Lock()) return Failed(transaction);
    outcome.note = transaction.Note();
  }
  // Everything from here on is read under the lock: a dialog that shows an
  // older state gets the answer for the folder as it is now.
  Game game;
  if (!Read_Game(game_folder, game, error)) return Failed(error);
  const std::string& g = game.folder;
  std::vector<Problem> problems;

  // Which packages go and which come.
  std::vector<Record> staying = game.installed;
  std::vector<bool> staying_recorded = game.recorded;
  std::vector<Record> removed;
  std::vector<std::string> phrases;  // for the message
  for (const std::string& name : command.removes) {
    const auto found = std::find_if(staying.begin(), staying.end(), [&](const Record& r) {
      return platform::Same_Text_No_Case(r.name, name);
    });
    if (found == staying.end()) {
      problems.push_back(Error_Problem("installed",
                                       "no package " + name + " is installed in " +
                                           platform::Quoted(game_folder) + " (no record " +
                                           platform::Quoted(Record_Path(name)) + ")",
                                       Error_Kind::Not_Found));
      continue;
    }
    removed.push_back(*found);
    phrases.push_back("removed " + found->name + " " + found->version);
    staying_recorded.erase(staying_recorded.begin() + (found - staying.begin()));
    staying.erase(found);
  }
  std::vector<Record> added;
  std::vector<std::string> added_paths;  // where each one's record goes
  std::vector<const Package*> accepted;  // the packages of `added`
  for (size_t i = 0; i < command.installs.size(); ++i) {
    const Package& package = *command.installs[i];
    bool twice = false;
    for (size_t j = 0; j < i; ++j)
      twice = twice || platform::Same_Text_No_Case(command.installs[j]->name, package.name);
    if (twice) {
      problems.push_back(Error_Problem(
          "installed", "the package " + package.name + " is given twice in one command",
          Error_Kind::Invalid_Value));
      continue;
    }
    std::string path = Record_Path(package.name);
    const auto found = std::find_if(staying.begin(), staying.end(), [&](const Record& r) {
      return platform::Same_Text_No_Case(r.name, package.name);
    });
    if (found != staying.end()) {
      const int order = Compare_Versions(package.version, found->version);
      if (order == 0) {
        problems.push_back(Error_Problem(
            "installed", package.name + " " + found->version + " is already installed in " +
                             platform::Quoted(game_folder) + "; nothing was changed"));
        continue;
      }
      if (order < 0 && !command.options.allow_downgrade) {
        problems.push_back(Error_Problem(
            "version", found->name + " " + found->version + " is installed in " +
                           platform::Quoted(game_folder) + ", and " + package.version +
                           " is an earlier version, which replaces it only when a downgrade is "
                           "asked for (gsl package install --allow-downgrade)"));
        continue;
      }
      phrases.push_back((order > 0 ? "upgraded " : "downgraded ") + found->name + " " +
                        found->version + " to " + package.version);
      // The record keeps the name its file has on disk.
      path = Record_Path(found->name);
      removed.push_back(*found);
      staying_recorded.erase(staying_recorded.begin() + (found - staying.begin()));
      staying.erase(found);
    } else {
      phrases.push_back("installed " + package.name + " " + package.version);
    }
    added.push_back(Make_Record(package));
    added_paths.push_back(path);
    accepted.push_back(&package);
  }
  if (!Find_Conflicts(g, staying, removed, accepted, command.options.near_metres, problems,
                      error)) {
    return Failed(error);
  }

  // The definitions: those of the packages that go out, then those of the
  // packages that come in.
  Definitions_View view(g);
  std::vector<std::string> leave_notes, keep_notes;
  using Content = Definitions_View::Content;
  for (const Record& r : removed) {
    // A definition changed since the install is the user's now: it stays,
    // and so does the copy kept of the one before.
    for (size_t i = 0; i < r.wrote.size(); ++i) {
      const std::string& path = r.wrote[i];
      const bool kept = Contains(r.kept, path);
      const std::string kept_path = kept ? Kept_Path(r.name, path) : std::string();
      Definitions_View::Entry* e = view.At(path, error);
      Definitions_View::Entry* k = kept ? view.At(kept_path, error) : nullptr;
      if (e == nullptr || (kept && k == nullptr)) return Failed(error);
      if (e->content.kind != Content::kAbsent) {
        std::string bytes;
        if (!view.Bytes(e->content, bytes, error)) return Failed(error);
        const std::string& sum = i < r.sums.size() ? r.sums[i] : std::string();
        if (!sum.empty() && Fingerprint(bytes, r.format) != sum) {
          outcome.changes.push_back("leave " + path + ", changed since the install" +
                                    (kept ? "; " + kept_path + " stays" : ""));
          std::string note = platform::Quoted(g + path) +
                             " is not the definition that the install wrote, so it is kept.";
          if (kept) note += " The earlier one stays at " + platform::Quoted(g + kept_path) + ".";
          leave_notes.push_back(note);
          continue;
        }
      } else if (!kept) {
        continue;  // gone already
      }
      if (kept) {
        if (k->content.kind == Content::kAbsent) {
          Problem p = Error_Problem("kept",
                                    "the kept copy " + platform::Quoted(g + kept_path) + " of " +
                                        platform::Quoted(path) + " is missing",
                                    Error_Kind::Not_Found);
          p.game_file = g + kept_path;
          problems.push_back(p);
          continue;
        }
        e->content = k->content;
        k->content = Content();
        outcome.changes.push_back("put back " + path + " from " + kept_path);
      } else {
        e->content = Content();
        outcome.changes.push_back("delete " + path);
      }
    }
  }
  for (size_t a = 0; a < added.size(); ++a) {
    const Package& package = *accepted[a];
    for (const Definition& d : package.definitions) {
      const std::string path = Definition_Path(d.name);
      Definitions_View::Entry* e = view.At(path, error);
      if (e == nullptr) {
        problems.push_back(Error_Problem("definition", error));
        error.clear();
        continue;
      }
      if (e->content.kind != Content::kAbsent) {
        const std::string kept_path = Kept_Path(package.name, path);
        Definitions_View::Entry* k = view.At(kept_path, error);
        if (k == nullptr) return Failed(error);
        if (k->content.kind != Content::kAbsent) {
          Problem p = Error_Problem(
              "kept", platform::Quoted(g + kept_path) + " already holds an earlier copy of " +
                          platform::Quoted(path) + "; move one of the two away");
          p.game_file = g + kept_path;
          p.package = package.name;
          p.file = d.source;
          problems.push_back(p);
          continue;
        }
        k->content = e->content;
        added[a].kept.push_back(path);
        outcome.changes.push_back("keep " + path + " as " + kept_path);
        if (!(k->existed && Unchanged(*k))) {
          keep_notes.push_back("Your own " + platform::Quoted(g + path) + " is kept as " +
                               platform::Quoted(g + kept_path) + "; Remove puts it back.");
        }
      }
      e->content.kind = Content::kNew;
      e->content.bytes = d.bytes;
      e->content.from.clear();
      outcome.changes.push_back("write " + path);
    }
    for (const Installed_Fac& f : added[a].facs) {
      outcome.changes.push_back("install the facility " + f.id + " (" + f.file + ")");
    }
  }
  for (const Record& r : removed) {
    for (const Installed_Fac& f : r.facs) {
      outcome.changes.push_back("remove the facility " + f.id + " (" + f.file + ")");
    }
  }
  if (command.kind == Command::kAdopt && !game.has_state && !game.legacy) {
    return Failed(Error_Kind::Not_Found, "no package is installed in " +
                                             platform::Quoted(game_folder) +
                                             ", so there is nothing to adopt");
  }
  if (Has_Errors(problems)) return Refused(problems, command.installs.size() > 1);
  outcome.problems = problems;  // the warnings

  // The list after the command.
  std::vector<Record> after = staying;
  std::vector<bool> after_on_disk;
  for (size_t i = 0; i < staying.size(); ++i) {
    after_on_disk.push_back(!(game.legacy && !staying_recorded[i]));
  }
  std::vector<std::string> after_paths(staying.size());
  for (size_t i = 0; i < staying.size(); ++i) after_paths[i] = Record_Path(staying[i].name);
  for (size_t a = 0; a < added.size(); ++a) {
    after.push_back(added[a]);
    after_on_disk.push_back(false);  // written by the command
    after_paths.push_back(added_paths[a]);
  }
  if (!command.order.empty()) {
    std::vector<Record> ordered;
    std::vector<bool> ordered_on_disk;
    std::vector<std::string> ordered_paths;
    for (const std::string& name : command.order) {
      for (size_t i = 0; i < after.size(); ++i) {
        if (!platform::Same_Text_No_Case(after[i].name, name)) continue;
        ordered.push_back(after[i]);
        ordered_on_disk.push_back(after_on_disk[i]);
        ordered_paths.push_back(after_paths[i]);
      }
    }
    if (ordered.size() != after.size())
      return Failed(Error_Kind::Invalid_Value, "the order given does not list every package");
    after = ordered;
    after_on_disk = ordered_on_disk;
    after_paths = ordered_paths;
  }
  std::vector<Record> changed = removed;
  changed.insert(changed.end(), added.begin(), added.end());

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
    bool affected = command.kind != Command::kAdopt && Any_Touches(changed, path);
    if (game.legacy && touched_before) affected = true;
    if (game.has_state && game.state.files.count(path) != 0 && !s.base_exists) {
      return Failed(Error_Kind::Not_Found, "the package state names " + platform::Quoted(g + path) +
                                               " as rebuilt by the packages, but its original " +
                                               platform::Quoted(g + Base_Path(path)) +
                                               " is missing" + kUnchanged);
    }
    if (command.kind == Command::kAdopt) {
      if (game.has_state && game.state.files.count(path) != 0) {
        platform::Content_Hash now;
        if (!platform::Hash_File(g + path, now))
          return Failed(Cause("cannot read " + platform::Quoted(g + path)));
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
      std::string needs = after.front().name;
      for (const Record& r : added) {
        if (Touches(r, path)) {
          needs = r.name;
          break;
        }
      }
      return Failed(Error_Kind::Not_Found, "the game folder has no " + platform::Quoted(g + path) +
                                               ", which the facilities of " + needs + " go into");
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
  bool writes_definitions = false;
  for (const auto& [key, e] : view.Entries()) {
    writes_definitions = writes_definitions || e.content.kind != Content::kAbsent;
  }
  const bool made_facilities_now = writes_definitions && !Exists(g + kFacilities);
  if (made_facilities_now) state.made_facilities = true;
  const bool empty_after = after.empty();
  // The records: those that go are deleted, unless a package that comes
  // writes its record in the same place.
  std::vector<std::string> gone_records;
  for (const Record& r : removed) {
    const std::string path = Record_Path(r.name);
    const bool rewritten =
        std::any_of(added_paths.begin(), added_paths.end(),
                    [&](const std::string& p) { return platform::Same_Text_No_Case(p, path); });
    if (!rewritten && Exists(g + path)) gone_records.push_back(path);
  }
  for (const std::string& path : added_paths) outcome.changes.push_back("write " + path);
  for (const std::string& path : gone_records) outcome.changes.push_back("delete " + path);
  // The store: each package that comes is kept there; one that goes leaves
  // it when neither an installed package nor a saved profile needs it.
  std::vector<std::pair<std::string, std::string>> store_puts;  // path, text
  std::vector<std::string> store_gone;
  for (size_t a = 0; a < added.size(); ++a) {
    const std::string path = Store_Path(Store_Key(added[a]));
    const bool planned = std::any_of(store_puts.begin(), store_puts.end(),
                                     [&](const auto& p) { return p.first == path; });
    // A stored copy that is not what the package is (damaged) is written anew.
    const std::string text = Store_Text(*accepted[a]);
    std::string stored;
    if (!planned &&
        (!Exists(g + path) || !platform::Read_Whole_File(g + path, stored) || stored != text)) {
      store_puts.emplace_back(path, text);
      outcome.changes.push_back("keep " + added[a].name + " " + added[a].version + " in " + path);
    }
  }
  std::set<std::string> needed;
  const bool profiles_known = Profile_Keys(g, needed);
  for (const Record& r : after) needed.insert(Store_Key(r));
  for (const Record& r : removed) {
    const std::string key = Store_Key(r);
    const std::string path = Store_Path(key);
    if (!profiles_known || needed.count(key) != 0 || !Exists(g + path)) continue;
    if (std::find(store_gone.begin(), store_gone.end(), path) != store_gone.end()) continue;
    store_gone.push_back(path);
    outcome.changes.push_back("delete " + path);
  }
  if (dry_run) {
    outcome.ok = true;
    outcome.message = "would adopt the game files";
    if (command.kind != Command::kAdopt) {
      // "installed X" as "would install X".
      std::vector<std::string> would;
      for (const std::string& p : phrases) {
        const size_t blank = p.find(' ');
        const std::string verb = p.substr(0, blank);
        would.push_back((verb == "installed"  ? "install"
                         : verb == "removed"  ? "remove"
                         : verb == "upgraded" ? "upgrade"
                                              : "downgrade") +
                        p.substr(blank));
      }
      outcome.message = "would " + Summary(would);
    }
    return outcome;
  }

  // The plan: every file and folder the command may touch.
  install::Plan plan;
  plan.scratch = true;
  auto add_file = [&](const std::string& path, const std::string& keep = std::string()) {
    for (const install::Plan::File& f : plan.files) {
      if (platform::Same_Text_No_Case(f.path, path)) return;
    }
    plan.files.push_back(install::Plan::File{path, keep});
  };
  const bool packages_exist = platform::Is_Folder(g + kPackagesFolder);
  const bool base_folder_exists = platform::Is_Folder(g + kBaseFolder);
  const bool store_exists = platform::Is_Folder(g + kStoreFolder);
  const bool need_base = std::any_of(shared.begin(), shared.end(),
                                     [](const Shared& s) { return s.take_base || s.store_base; });
  if (!empty_after && !packages_exist) plan.made_folders.push_back(kPackagesFolder);
  if (!empty_after && need_base && !base_folder_exists) plan.made_folders.push_back(kBaseFolder);
  if (!store_puts.empty() && !store_exists) {
    if (empty_after && !packages_exist) plan.made_folders.push_back(kPackagesFolder);
    plan.made_folders.push_back(kStoreFolder);
  }
  if (made_facilities_now) plan.made_folders.push_back(kFacilities);
  if (store_exists && !store_gone.empty()) plan.gone_folders.push_back(kStoreFolder);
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
  for (const auto& [key, e] : view.Entries()) {
    if (!Unchanged(e)) add_file(e.path);
  }
  std::vector<std::pair<std::string, const Record*>> record_puts;  // path, record
  for (size_t i = 0; i < after.size(); ++i) {
    if (after_on_disk[i]) continue;
    record_puts.emplace_back(after_paths[i], &after[i]);
    add_file(after_paths[i]);
  }
  for (const std::string& path : gone_records) add_file(path);
  for (const auto& [path, text] : store_puts) add_file(path);
  for (const std::string& path : store_gone) add_file(path);
  if (!empty_after || packages_exist) add_file(kStatePath);
  if (!transaction.Prepare(plan)) return Failed(transaction);
  auto undo = [&](const platform::Failure& why, Refusal refusal = Refusal::kNone) {
    const bool undone = transaction.Rollback();
    return Failed(platform::Failure{why.text + (undone ? kUnchanged : "; " + transaction.Error()),
                                    why.kind, why.system_code},
                  refusal);
  };

  // Under the files' locks: a file another program changed since the last
  // package command is not written over.
  for (const Shared& s : shared) {
    if ((s.work == Work::kNone && !s.adopt) || !game.has_state || s.adopt) continue;
    const auto recorded = game.state.files.find(s.path);
    if (recorded == game.state.files.end()) continue;
    platform::Content_Hash now;
    if (!platform::Hash_File(g + s.path, now))
      return undo(Cause("cannot read " + platform::Quoted(g + s.path)));
    if (now != recorded->second) {
      return undo({platform::Quoted(g + s.path) +
                       " was changed by another program since the last package command, and the "
                       "packages would be rebuilt over that change; put the file back as that "
                       "command left it, or run \"gsl package adopt GAME\" to keep the change "
                       "and take the game files as they are now as the new original",
                   Error_Kind::Conflict, 0},
                  Refusal::kChangedByOther);
    }
  }

  // The new files, made in the scratch folder.
  const std::string scratch = transaction.Scratch();
  const std::string stage = scratch + "game\\";
  const std::string base_stage = scratch + "base\\";
  const std::string out = scratch + "out\\";
  for (const std::string& folder : {stage + "global_layer", base_stage + "global_layer", out}) {
    if (!platform::Make_Folders(folder))
      return undo(Cause("cannot make " + platform::Quoted(folder)));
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
        return undo(Cause("cannot copy " + platform::Quoted(g + path)));
      }
    }
    if (!Run_Driver(base_stage, present, false, error)) {
      return undo(Step_Failure("taking the installed packages out of the game files: " + error));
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
      return undo(Cause("cannot copy " + platform::Quoted(source)));
    }
  }
  if (command.kind != Command::kAdopt && !Run_Driver(stage, all, true, error)) {
    return undo(Step_Failure(error));
  }
  for (Shared& s : shared) {
    platform::Content_Hash hash;
    if (s.work == Work::kDerive) {
      if (!platform::Hash_File(stage + s.path, hash))
        return undo(Cause("cannot read " + platform::Quoted(stage + s.path)));
      state.files[s.path] = hash;
    } else if (s.work == Work::kRestore) {
      state.files.erase(s.path);
    } else if (s.adopt) {
      if (!platform::Hash_File(g + s.path, hash))
        return undo(Cause("cannot read " + platform::Quoted(g + s.path)));
      state.files[s.path] = hash;
    }
  }
  size_t serial = 0;
  auto next_out = [&] { return out + platform::Format("%04zu", serial++); };
  auto write_out = [&](const std::string& bytes, std::string& path) {
    path = next_out();
    return platform::Replace_File(path, bytes);
  };
  // Each definition's new content, staged: new bytes written, a file moved
  // from another path taken by a second name.
  std::vector<std::pair<std::string, std::string>> definition_puts;  // path, staged
  std::vector<std::string> definition_gone;
  for (const auto& [key, e] : view.Entries()) {
    if (Unchanged(e)) continue;
    if (e.content.kind == Content::kAbsent) {
      definition_gone.push_back(e.path);
      continue;
    }
    std::string staged;
    if (e.content.kind == Content::kNew) {
      if (!write_out(e.content.bytes, staged))
        return undo(Cause("cannot write " + platform::Quoted(staged)));
    } else {
      staged = next_out();
      if (!Link_Or_Copy(g + e.content.from, staged)) {
        return undo(Cause("cannot copy " + platform::Quoted(g + e.content.from)));
      }
    }
    definition_puts.emplace_back(e.path, staged);
  }
  std::vector<std::pair<std::string, std::string>> records;  // path, staged file
  for (const auto& [path, record] : record_puts) {
    std::string file;
    if (!write_out(Record_Text(*record), file))
      return undo(Cause("cannot write " + platform::Quoted(file)));
    records.emplace_back(path, file);
  }
  std::vector<std::pair<std::string, std::string>> stored;  // path, staged file
  for (const auto& [path, text] : store_puts) {
    std::string file;
    if (!write_out(text, file)) return undo(Cause("cannot write " + platform::Quoted(file)));
    stored.emplace_back(path, file);
  }
  std::string state_file;
  if (!empty_after && !write_out(State_Text(state), state_file)) {
    return undo(Cause("cannot write " + platform::Quoted(state_file)));
  }

  if (!transaction.Open()) return Failed(transaction);
  platform::Failure failed;
  Refusal refused = Refusal::kNone;
  auto step = [&](bool ok, const std::string& what) {
    if (!ok && failed.text.empty()) {
      failed = transaction.Failure();
      failed.text = what + ": " + failed.text;
      refused = transaction.Refused();
    }
    return ok;
  };
  for (const std::string& folder : plan.made_folders) {
    if (!step(transaction.Make_Folder(folder), "making " + folder)) return undo(failed, refused);
  }
  for (const Shared& s : shared) {
    const std::string base = Base_Path(s.path);
    if (s.store_base && !step(transaction.Put(base, base_stage + s.path), "keeping " + base)) {
      return undo(failed, refused);
    }
    if (s.work == Work::kDerive) {
      if (!step(transaction.Put(s.path, stage + s.path), "writing " + s.path)) {
        return undo(failed, refused);
      }
    } else if (s.work == Work::kRestore) {
      const bool ok = s.base_exists ? transaction.Move(base, s.path)
                                    : transaction.Put(s.path, base_stage + s.path);
      if (!step(ok, "putting back " + s.path)) return undo(failed, refused);
    }
  }
  // The definitions, the records, the store and the state: journaled in
  // one write, then put in place.
  std::vector<install::Transaction::Step> steps;
  for (const auto& [path, staged] : definition_puts) steps.push_back({path, staged});
  for (const std::string& path : definition_gone) steps.push_back({path, ""});
  for (const std::string& path : gone_records) steps.push_back({path, ""});
  for (const auto& [path, file] : records) steps.push_back({path, file});
  for (const std::string& path : store_gone) steps.push_back({path, ""});
  for (const auto& [path, file] : stored) steps.push_back({path, file});
  if (empty_after) {
    if (packages_exist && Exists(g + kStatePath)) steps.push_back({kStatePath, ""});
  } else {
    steps.push_back({kStatePath, state_file});
  }
  if (!step(transaction.Apply(steps), "putting the package files in place")) {
    return undo(failed, refused);
  }
  if (!transaction.Commit()) return Failed(transaction);
  outcome.ok = true;
  const std::string note = transaction.Note();
  if (!note.empty()) outcome.note += (outcome.note.empty() ? "" : " ") + note;
  for (const std::vector<std::string>* notes : {&leave_notes, &keep_notes}) {
    for (const std::string& n : *notes) outcome.note += (outcome.note.empty() ? "" : " ") + n;
  }
  outcome.message =
      command.kind == Command::kAdopt ? "adopted the game files as they are now" : Summary(phrases);
  return outcome;
}
}  // namespace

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
    if (!platform::Same_Text_No_Case(game.installed[i].name, name)) continue;
    status.installed = true;
    status.recorded = game.recorded[i];
    status.record = game.installed[i];
  }
  return true;
}

Outcome Change_Packages(const std::string& game_folder, const std::vector<const Package*>& installs,
                        const std::vector<std::string>& removes, const Change_Options& options) {
  Command command;
  command.installs = installs;
  command.removes = removes;
  command.options = options;
  return Run(game_folder, command);
}

Outcome Switch_Packages(const std::string& game_folder, const std::vector<const Package*>& installs,
                        const std::vector<std::string>& removes,
                        const std::vector<std::string>& order, const Change_Options& options) {
  Command command;
  command.installs = installs;
  command.removes = removes;
  command.order = order;
  command.options = options;
  return Run(game_folder, command);
}

Outcome Install_Folders(const std::string& game_folder, const std::vector<std::string>& folders,
                        const Change_Options& options) {
  std::vector<Package> packages(folders.size());
  std::vector<std::string> errors(folders.size());
  std::vector<char> loaded(folders.size(), 0);
  std::vector<Error_Kind> kinds(folders.size(), Error_Kind::None);
  // The packages read side by side: each is a few hundred small files.
  std::atomic<size_t> next{0};
  auto load = [&] {
    for (size_t i = next++; i < folders.size(); i = next++) {
      platform::Clear_Error();
      loaded[i] = Load_Package(folders[i], packages[i], errors[i]) ? 1 : 0;
      // A package that cannot be read fails by the system's kind; one that is
      // not of the format is Malformed.
      if (!loaded[i]) kinds[i] = Step_Failure(errors[i]).kind;
    }
  };
  std::vector<std::thread> threads;
  const size_t helpers = std::min<size_t>(folders.size(), 8) - (folders.empty() ? 0 : 1);
  for (size_t t = 0; t < helpers; ++t) threads.emplace_back(load);
  load();
  for (std::thread& t : threads) t.join();
  std::vector<Problem> problems;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (loaded[i]) continue;
    Problem p;
    p.kind = "package";
    p.error_kind = kinds[i];
    // A reason names the package file, not its folder: the folder goes first.
    p.message = folders.size() > 1 ? folders[i] + ": " + errors[i] : errors[i];
    problems.push_back(p);
  }
  if (!problems.empty()) return Refused(problems, false);
  std::vector<const Package*> installs;
  for (const Package& p : packages) installs.push_back(&p);
  return Change_Packages(game_folder, installs, {}, options);
}

Outcome Install_Package(const std::string& game_folder, const Package& package, bool dry_run) {
  Change_Options options;
  options.dry_run = dry_run;
  return Change_Packages(game_folder, {&package}, {}, options);
}

Outcome Remove_Package(const std::string& game_folder, const std::string& name, bool dry_run) {
  Change_Options options;
  options.dry_run = dry_run;
  return Change_Packages(game_folder, {}, {name}, options);
}

Outcome Adopt_Game(const std::string& game_folder, bool dry_run) {
  Command command;
  command.kind = Command::kAdopt;
  command.options.dry_run = dry_run;
  return Run(game_folder, command);
}

}  // namespace package
