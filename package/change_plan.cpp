// A package command decided under the game folder's lock: which packages go
// and which come, every problem in the way (conflicts included), what
// becomes of the definitions, of each shared game file, of the records, the
// store and the package state; a dry run ends here with what it would do.
#include <algorithm>
#include <set>

#include "package/change.h"
#include "package/profile.h"
#include "package/store.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/file_state.h"
#include "platform/format.h"
#include "platform/hash.h"
#include "platform/link.h"
#include "platform/path.h"

namespace package {

namespace {

// Line `n` (from 0) of a record's FAC text.
std::string Line(const std::string& text, int n) {
  // Each pass moves `at` just past the next newline, and a text with too few lines ends in npos
  // and gives an empty string. For "a\nb\nc" and n = 1, the newline is found at 1, `at` becomes 2,
  // the next newline is at 3, and the result is "b".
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

// False for an empty list. Run depends on that: when the last package that changed a file goes,
// the file is put back instead of rebuilt.
bool Any_Touches(const std::vector<Record>& records, const std::string& shared) {
  return std::any_of(records.begin(), records.end(),
                     [&](const Record& r) { return Touches(r, shared); });
}

// Letter case is ignored because Windows file names ignore it; a record may spell a path
// differently from the definition at hand.
bool Contains(const std::vector<std::string>& list, const std::string& path) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& p) { return platform::Same_Text_No_Case(p, path); });
}

// The store keys that the saved profiles name; false when one of them
// cannot be read, so that nothing in the store is taken for unused.
bool Profile_Keys(const std::string& g, std::set<std::string>& keys) {
  const std::string folder = g + kProfilesFolder;
  // A folder without saved profiles is no failure: no key is needed on their account, and the
  // store may still be tidied.
  if (!platform::Is_Folder(folder)) return true;
  std::vector<std::string> names;
  if (!platform::List_Folder(folder, names)) return false;
  for (const std::string& name : names) {
    std::string text, error;
    Profile profile;
    // Each name in the folder has to parse as a profile. A single one that does not makes the
    // whole answer false, and Run then deletes nothing from the store, since the unread profile
    // might need it.
    if (!platform::Read_Whole_File(folder + "\\" + name, text) ||
        !Parse_Profile(text, name, profile, error)) {
      return false;
    }
    for (const Profile_Entry& e : profile.packages) keys.insert(e.key);
  }
  return true;
}

}  // namespace

// Reads the folder's state, works out the whole result in `change`, and hands that to Carry_Out at
// the very end. Problems of the command itself are collected in `problems` so that one refusal can
// show them together, while a failure to read or look something up returns at once. The steps
// build on each other: removals come before installs, and both come before the shared files, the
// state and the store.
Outcome Run(const std::string& game_folder, const Command& command) {
  const bool dry_run = command.options.dry_run;
  install::Transaction transaction(game_folder);
  Outcome outcome;
  std::string error;
  platform::Clear_Error();
  if (!Game_Folder(game_folder, error)) {
    return Failed(Error_Kind::Not_Found, error, Refusal::kNoGame);
  }
  // A dry run takes no lock, so its answer describes the folder as it was while being read, and
  // another command may change it before the real run.
  if (!dry_run) {
    if (!transaction.Lock()) return Failed(transaction);
    outcome.note = transaction.Note();
  }
  // Everything from here on is read under the lock: a dialog that shows an
  // older state gets the answer for the folder as it is now.
  Change change;
  Game& game = change.game;
  if (!Read_Game(game_folder, game, error)) return Failed(error);
  // `g` refers into `change`, so `change.game` must stay in place for the rest of the function. It
  // is put straight in front of relative paths, with no separator added.
  const std::string& g = game.folder;
  std::vector<Problem> problems;

  // Which packages go and which come.
  std::vector<Record> staying = game.installed;
  // Runs parallel to `staying`: entry i tells whether package i has a record on disk. Whatever
  // erases from one list must erase the same index from the other.
  std::vector<bool> staying_recorded = game.recorded;
  std::vector<Record> removed;
  std::vector<std::string>& phrases = change.phrases;  // for the message
  // Removals are taken first, so a package named both here and among the installs is compared with
  // nothing below and counts as a fresh install, not as an upgrade.
  for (const std::string& name : command.removes) {
    const auto found = std::find_if(staying.begin(), staying.end(), [&](const Record& r) {
      return platform::Same_Text_No_Case(r.name, name);
    });
    // A name given twice in the removes also ends here the second time, because the first pass has
    // already taken it out of `staying`.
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
    // The index comes from `found`, so this erase has to come before the one on `staying`, which
    // invalidates `found`. The copy into `removed` and the message text above need it too.
    staying_recorded.erase(staying_recorded.begin() + (found - staying.begin()));
    staying.erase(found);
  }
  std::vector<Record> added;
  std::vector<std::string> added_paths;  // where each one's record goes
  // added[a], added_paths[a] and accepted[a] describe the same package, so the three lists grow
  // together at the end of the loop. These are plain pointers to the caller's packages, which must
  // outlive the call.
  std::vector<const Package*> accepted;  // the packages of `added`
  for (size_t i = 0; i < command.installs.size(); ++i) {
    const Package& package = *command.installs[i];
    bool twice = false;
    // Only earlier entries are compared, so the first mention goes on and each repeat is reported.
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
      // The sign decides the case: above zero is an upgrade, below zero a downgrade, zero the same
      // version. With 1.1 installed, 1.2 replaces it, 1.1 is reported as already installed, and
      // 1.0 needs allow_downgrade.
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
      // An upgrade is a removal followed by an install. The old record joins `removed`, so its
      // definitions are taken out and its facilities counted as going before the new ones come in.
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
  // A false result means that the search itself failed. Conflicts that it finds go into `problems`
  // and are judged with the rest further down.
  if (!Find_Conflicts(g, staying, removed, accepted, command.options.near_metres, problems,
                      error)) {
    return Failed(error);
  }

  // The definitions: those of the packages that go out, then those of the
  // packages that come in.
  Definitions_View& view = change.view;
  // The view holds the planned contents of the definitions, and nothing on disk changes here. Each
  // step sees what the ones before it planned, so the installs below meet the folder as the
  // removals leave it.
  view = Definitions_View(g);
  std::vector<std::string>& leave_notes = change.leave_notes;
  std::vector<std::string>& keep_notes = change.keep_notes;
  using Content = Definitions_View::Content;
  for (const Record& r : removed) {
    // A definition changed since the install is the user's now: it stays,
    // and so does the copy kept of the one before.
    for (size_t i = 0; i < r.wrote.size(); ++i) {
      // The index is needed because `sums` runs parallel to `wrote`.
      const std::string& path = r.wrote[i];
      const bool kept = Contains(r.kept, path);
      const std::string kept_path = kept ? Kept_Path(r.name, path) : std::string();
      Definitions_View::Entry* e = view.At(path, error);
      // `e` is still used after this second call of At, so an entry must keep its address when the
      // view adds another. `k` is null on purpose when no copy was kept; only a null for a kept
      // path is a failure.
      Definitions_View::Entry* k = kept ? view.At(kept_path, error) : nullptr;
      if (e == nullptr || (kept && k == nullptr)) return Failed(error);
      if (e->content.kind != Content::kAbsent) {
        std::string bytes;
        if (!view.Bytes(e->content, bytes, error)) return Failed(error);
        // A record may hold fewer sums than paths. Without a sum there is no telling whether the
        // user changed the file, and it is treated as the package's own.
        const std::string& sum = i < r.sums.size() ? r.sums[i] : std::string();
        // The fingerprint is taken in the format of the record that holds the sum, since sums of
        // different formats could not be compared.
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
      // This is also reached when the package's definition has gone from the folder: a kept copy
      // goes back all the same.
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
        // The content moves: the definition takes what the kept copy held, and the kept copy
        // becomes absent in the view. An install below can then use the same kept path again.
        e->content = k->content;
        k->content = Content();
        outcome.changes.push_back("put back " + path + " from " + kept_path);
      } else {
        e->content = Content();
        outcome.changes.push_back("delete " + path);
      }
    }
  }
  // Works on the view as the removals left it. For an upgrade, the user's own definition is back
  // in its place by now and gets kept a second time, under the new record.
  for (size_t a = 0; a < added.size(); ++a) {
    const Package& package = *accepted[a];
    for (const Definition& d : package.definitions) {
      const std::string path = Definition_Path(d.name);
      Definitions_View::Entry* e = view.At(path, error);
      if (e == nullptr) {
        // A path that the view refuses is reported as a problem of the package, so the remaining
        // definitions are still looked at. `error` is cleared because later steps use the same
        // string.
        problems.push_back(Error_Problem("definition", error));
        error.clear();
        continue;
      }
      // Something is still in place after the removals, so it is set aside under the package's
      // kept path instead of being overwritten.
      if (e->content.kind != Content::kAbsent) {
        const std::string kept_path = Kept_Path(package.name, path);
        Definitions_View::Entry* k = view.At(kept_path, error);
        if (k == nullptr) return Failed(error);
        // An occupied kept path is refused, as writing there would lose the copy it holds. This
        // happens, for example, when an upgrade finds a definition that the user changed after the
        // install: the removal pass left both that file and the earlier kept copy where they were.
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
        // The new record must list the path, because a later removal looks in `kept` to decide
        // between putting a copy back and deleting the file.
        added[a].kept.push_back(path);
        outcome.changes.push_back("keep " + path + " as " + kept_path);
        // The user is told only when the copy is new. In an upgrade the copy is put back and kept
        // again with the same content, so the file on disk does not change and a note would be
        // noise.
        if (!(k->existed && Unchanged(*k))) {
          keep_notes.push_back("Your own " + platform::Quoted(g + path) + " is kept as " +
                               platform::Quoted(g + kept_path) + "; Remove puts it back.");
        }
      }
      // The bytes come from the package in memory, so the reference to a source file is cleared
      // along with the change of kind.
      e->content.kind = Content::kNew;
      e->content.bytes = d.bytes;
      e->content.from.clear();
      outcome.changes.push_back("write " + path);
    }
    // These lines only describe the change; the facilities themselves reach the game through the
    // shared files planned below.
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
  // The point where collected errors stop the command, with nothing written so far. Past it,
  // `problems` holds warnings only.
  if (Has_Errors(problems)) return Refused(problems, command.installs.size() > 1);
  outcome.problems = problems;  // the warnings

  // The list after the command.
  std::vector<Record>& after = change.after;
  after = staying;
  std::vector<bool>& after_on_disk = change.after_on_disk;
  for (size_t i = 0; i < staying.size(); ++i) {
    // False marks a package whose record is not on disk yet: in a legacy folder, one that was
    // installed without a record.
    after_on_disk.push_back(!(game.legacy && !staying_recorded[i]));
  }
  std::vector<std::string>& after_paths = change.after_paths;
  after_paths.resize(staying.size());
  for (size_t i = 0; i < staying.size(); ++i) after_paths[i] = Record_Path(staying[i].name);
  // What comes is added at the end, so without an explicit order an upgraded package moves behind
  // those that stay. The three `after` lists keep the same index throughout.
  for (size_t a = 0; a < added.size(); ++a) {
    after.push_back(added[a]);
    after_on_disk.push_back(false);  // written by the command
    after_paths.push_back(added_paths[a]);
  }
  // The order is matched by name without regard to case, and the three lists are rebuilt side by
  // side so that their indexes still agree.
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
  // An upgrade puts both its old and its new record in here. A file that only the old version
  // changed is therefore still rebuilt or put back.
  std::vector<Record> changed = removed;
  changed.insert(changed.end(), added.begin(), added.end());

  // What becomes of each shared game file.
  std::vector<Shared>& shared = change.shared;
  platform::File_State file_state;
  for (const char* path : kSharedFiles) {
    Shared s;
    s.path = path;
    s.base_exists = Exists(g + Base_Path(path));
    const bool touched_before = Any_Touches(game.installed, path);
    const bool touched_after = Any_Touches(after, path);
    bool affected = command.kind != Command::kAdopt && Any_Touches(changed, path);
    // In a legacy folder each shared file that an installed package changes is affected, even if
    // this command's own packages leave it alone.
    if (game.legacy && touched_before) affected = true;
    // With the original gone the file can be neither rebuilt nor put back, so the command stops
    // here, adopting included.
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
        // The file is adopted only if it differs from the hash in the state, meaning that
        // something else changed it since. The lookup by [] adds no entry, as the count above has
        // shown that the path is there.
        s.adopt = now != game.state.files[path];
      }
      // There may be no hash to compare with in a legacy folder, so a file that its packages
      // change is adopted without one.
      if (game.legacy && touched_before) s.adopt = true;
      if (s.adopt) s.store_base = true;
    } else if (affected) {
      // Removing one of two packages that change the file gives kDerive, from the original and the
      // one left. Removing the last gives kRestore.
      s.work = touched_after ? Work::kDerive : Work::kRestore;
    }
    if (touched_after && command.kind != Command::kAdopt &&
        platform::State_Of_Path(platform::Native_Path(g + path), file_state) &&
        file_state.kind != platform::File_State::kFile) {
      // front() is valid here because touched_after can only be true for a list that is not empty.
      // A package that comes and changes the file is the better one to name, so the loop looks for
      // it.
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
    // The first rebuild has no saved original to start from. A legacy file may already hold
    // facilities, so its original is made by the same flag that adopting uses; elsewhere the other
    // flag is set. Just one of the two is set for a file.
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
  // Nothing to adopt is a success, and it returns before the state, the records or the store are
  // planned.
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
  State& state = change.state;
  // Starts from the old state so that its other fields carry over; only the package names are
  // replaced, in the order of `after`.
  state = game.state;
  state.packages.clear();
  for (const Record& r : after) state.packages.push_back(r.name);
  bool writes_definitions = false;
  for (const auto& [key, e] : view.Entries()) {
    writes_definitions = writes_definitions || e.content.kind != Content::kAbsent;
  }
  // True only if some definition will exist and the folder does not yet. The state's own flag is
  // set but not cleared here, so it remembers a folder made by an earlier command.
  change.made_facilities_now = writes_definitions && !Exists(g + kFacilities);
  const bool made_facilities_now = change.made_facilities_now;
  if (made_facilities_now) state.made_facilities = true;
  change.empty_after = after.empty();
  // The records: those that go are deleted, unless a package that comes
  // writes its record in the same place.
  std::vector<std::string>& gone_records = change.gone_records;
  for (const Record& r : removed) {
    const std::string path = Record_Path(r.name);
    const bool rewritten =
        std::any_of(added_paths.begin(), added_paths.end(),
                    [&](const std::string& p) { return platform::Same_Text_No_Case(p, path); });
    // A package from a legacy folder may have no record file, and then there is nothing to delete.
    if (!rewritten && Exists(g + path)) gone_records.push_back(path);
  }
  for (const std::string& path : added_paths) outcome.changes.push_back("write " + path);
  for (const std::string& path : gone_records) outcome.changes.push_back("delete " + path);
  // The store: each package that comes is kept there; one that goes leaves
  // it when neither an installed package nor a saved profile needs it.
  std::vector<std::pair<std::string, std::string>>& store_puts = change.store_puts;
  std::vector<std::string>& store_gone = change.store_gone;
  for (size_t a = 0; a < added.size(); ++a) {
    const std::string path = Store_Path(Store_Key(added[a]));
    const bool planned = std::any_of(store_puts.begin(), store_puts.end(),
                                     [&](const auto& p) { return p.first == path; });
    // A stored copy that is not what the package is (damaged) is written anew.
    const std::string text = Store_Text(*accepted[a]);
    std::string stored;
    // The file is read only if it exists and is not planned already. A stored copy with the very
    // same text is left alone, so installing a package again from the store writes nothing there.
    if (!planned &&
        (!Exists(g + path) || !platform::Read_Whole_File(g + path, stored) || stored != text)) {
      store_puts.emplace_back(path, text);
      outcome.changes.push_back("keep " + added[a].name + " " + added[a].version + " in " + path);
    }
  }
  std::set<std::string> needed;
  const bool profiles_known = Profile_Keys(g, needed);
  // The packages that come are part of `after`, so a copy planned in `store_puts` cannot be
  // deleted by the loop below.
  for (const Record& r : after) needed.insert(Store_Key(r));
  for (const Record& r : removed) {
    const std::string key = Store_Key(r);
    const std::string path = Store_Path(key);
    // Unreadable profiles count as needing everything. When a saved profile names the key, the
    // copy stays after the package goes, so that the profile can still bring it back.
    if (!profiles_known || needed.count(key) != 0 || !Exists(g + path)) continue;
    // Two removed records may share a key, and the path must be listed for deletion once only.
    if (std::find(store_gone.begin(), store_gone.end(), path) != store_gone.end()) continue;
    store_gone.push_back(path);
    outcome.changes.push_back("delete " + path);
  }
  // Up to here only `change` and `outcome` were filled, so a dry run reports the same list of
  // changes that a real run starts from.
  if (dry_run) {
    outcome.ok = true;
    outcome.message = "would adopt the game files";
    if (command.kind != Command::kAdopt) {
      // "installed X" as "would install X".
      std::vector<std::string> would;
      for (const std::string& p : phrases) {
        // The verb is the text before the first blank: "upgraded X 1.0 to 1.1" splits at 8 and
        // becomes "upgrade X 1.0 to 1.1". Whatever is not one of the three verbs tested reads as
        // "downgrade", so a phrase with a new verb needs its own branch here.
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

  // The transaction goes along with its lock still held, so the folder that was planned for is the
  // one that gets changed.
  return Carry_Out(transaction, command, change, std::move(outcome));
}

}  // namespace package
