#include "install/transaction.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/hash.h"
#include "platform/link.h"
#include "platform/path.h"

namespace install {

namespace {

constexpr uint64_t kMaxJournalSize = 1024 * 1024;

// Why the platform call that failed last failed: the platform layer's
// reason, which names the file.
std::string Reason() {
  return platform::Error().empty() ? platform::System_Reason() : platform::Error();
}

char Fold(char c) {
  if (platform::Is_Separator(c)) return '\\';
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Same_Name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

std::string Without_Separator(std::string path) {
  while (path.size() > 1 && platform::Is_Separator(path.back())) path.pop_back();
  return path;
}

// The native paths a journal names, spelt exactly as the journal has them.
struct Paths {
  std::string game;  // native, with a trailing separator
  std::string File(const std::string& relative) const {
    return platform::Exact_Native_Path(game, relative);
  }
  std::string Snapshot(const Journal& j, const std::string& relative) const {
    return File(relative) + "." + j.nonce + kSnapshotSuffix;
  }
  std::string Part(const Journal& j, const std::string& relative) const {
    return Snapshot(j, relative) + ".part";
  }
  std::string Journal_Path() const { return game + kJournalName; }
  // A journal is written under a name of its own and renamed into place.
  std::string Fresh_Journal(const Journal& j) const {
    return game + kJournalName + platform::Format(".%ld-", j.holder.id) + j.nonce + ".new";
  }
  std::string Scratch(const Journal& j) const { return game + ".tarvick-" + j.nonce + ".scratch"; }
};

std::string Native_Folder_Of(const std::string& game_folder) {
  std::string native = platform::Native_Path(platform::With_Trailing_Separator(game_folder));
  if (native.empty()) native = ".";
  if (!platform::Is_Separator(native.back())) native += '/';
#ifdef _WIN32
  native.back() = '\\';
#endif
  return native;
}

platform::File_State State(const std::string& native) {
  platform::File_State state;
  if (!platform::State_Of_Path(native, state)) state.kind = platform::File_State::kOther;
  return state;
}

bool Write_Journal(const Paths& paths, const Journal& journal, std::string& error) {
  const std::string text = Journal_Text(journal);
  const std::string fresh = paths.Fresh_Journal(journal);
  bool ok = platform::Delete_Native(fresh);
  if (ok) {
    platform::File out = platform::File::Create_Exclusive(fresh);
    ok = out.Is_Open() && out.Write(text.data(), text.size()) && out.Sync();
    ok = out.Close() && ok;
    ok = ok && platform::Rename_Native(fresh, paths.Journal_Path()) &&
         platform::Sync_Native_Folder(paths.game);
  }
  if (!ok) {
    error = "cannot write the journal: " + Reason();
    platform::Delete_Native(fresh);
    return false;
  }
  return true;
}

// Where a path of the journal stands: every folder on its way must be a
// plain folder inside the game folder. A folder that is missing makes the
// path missing.
enum class Way { kPlain, kMissing, kUnsafe };
Way Way_To(const Paths& paths, const std::string& relative, std::string& why) {
  std::string at = paths.game;
  size_t start = 0;
  for (size_t i = 0; i < relative.size(); ++i) {
    if (!platform::Is_Separator(relative[i])) continue;
    at = platform::Exact_Native_Path(paths.game, relative.substr(0, i));
    start = i + 1;
    const platform::File_State state = State(at);
    if (state.kind == platform::File_State::kMissing) return Way::kMissing;
    if (state.kind != platform::File_State::kFolder) {
      why = platform::Quoted(at) + (state.kind == platform::File_State::kLink
                                        ? " is a link, not a plain folder"
                                        : " is not a plain folder");
      return Way::kUnsafe;
    }
  }
  (void)start;
  if (!platform::Plain_Folders_Inside(paths.game, relative, why)) return Way::kUnsafe;
  return Way::kPlain;
}

enum class Now { kUntouched, kOurs, kForeign };

struct Look {
  Now now = Now::kUntouched;
  std::string what;  // for the report
  platform::File_State current, snapshot, part;
  bool parent_missing = false;
};

const char* Words(Now now) {
  switch (now) {
    case Now::kUntouched:
      return "as it was before the command";
    case Now::kOurs:
      return "as the command left it";
    case Now::kForeign:
      return "changed by another program since";
  }
  return "";
}

// Every file a folder holds, below it, as states (links as themselves).
void Collect_States(const std::string& native_folder, std::vector<platform::File_State>& out,
                    int depth = 0) {
  std::vector<std::string> names;
  if (depth > 8 || !platform::List_Folder(native_folder, names)) return;
  for (const std::string& name : names) {
    const std::string path = platform::Exact_Native_Path(native_folder, name);
    const platform::File_State state = State(path);
    if (state.kind == platform::File_State::kFolder) {
      Collect_States(path, out, depth + 1);
    } else {
      out.push_back(state);
    }
  }
}

// What each file of the journal is now. False, with `why`, when the layout
// cannot be trusted: a link on the way, a snapshot that is not the one the
// command made, or one with a name elsewhere.
bool Examine(const Paths& paths, const Journal& journal, std::vector<Look>& looks,
             std::string& why) {
  looks.assign(journal.files.size(), Look());
  std::vector<platform::File_State> known;
  for (size_t i = 0; i < journal.files.size(); ++i) {
    const File_Entry& f = journal.files[i];
    Look& look = looks[i];
    std::string way_why;
    const Way way = Way_To(paths, f.path, way_why);
    if (way == Way::kUnsafe) {
      why = "the way to " + f.path + " is not safe: " + way_why;
      return false;
    }
    look.parent_missing = way == Way::kMissing;
    if (!look.parent_missing) {
      look.current = State(paths.File(f.path));
      look.snapshot = State(paths.Snapshot(journal, f.path));
      look.part = State(paths.Part(journal, f.path));
    }
    for (const platform::File_State* s : {&look.current, &look.snapshot}) {
      if (s->kind != platform::File_State::kMissing) known.push_back(*s);
    }
    if (!f.keep.empty()) {
      std::string keep_why;
      if (Way_To(paths, f.keep, keep_why) == Way::kUnsafe) {
        why = "the way to " + f.keep + " is not safe: " + keep_why;
        return false;
      }
      const platform::File_State keep = State(paths.File(f.keep));
      if (keep.kind != platform::File_State::kMissing) known.push_back(keep);
    }
    const platform::File_State::Kind part = look.part.kind;
    if (part != platform::File_State::kMissing && part != platform::File_State::kFile &&
        part != platform::File_State::kLink) {
      why = platform::Quoted(paths.Part(journal, f.path)) + " is not a file";
      return false;
    }
    if (journal.state == Journal::kPrepare) continue;
    // The snapshot must be the very file the command made.
    if (look.snapshot.kind != platform::File_State::kMissing) {
      if (f.original.kind != Original::kFile) {
        why = platform::Quoted(paths.Snapshot(journal, f.path)) +
              " stands beside a file that did not exist before the command";
        return false;
      }
      if (look.snapshot.kind != platform::File_State::kFile) {
        why = platform::Quoted(paths.Snapshot(journal, f.path)) + " is a link or not a file";
        return false;
      }
      if (!f.snapshot.Is(look.snapshot)) {
        why = platform::Quoted(paths.Snapshot(journal, f.path)) +
              " is not the snapshot the command made";
        return false;
      }
    }
  }
  if (journal.scratch) {
    const std::string scratch = paths.Scratch(journal);
    const platform::File_State state = State(scratch);
    if (state.kind == platform::File_State::kFolder) {
      Collect_States(scratch, known);
    } else if (state.kind != platform::File_State::kMissing) {
      why = platform::Quoted(scratch) + " is not the command's scratch folder";
      return false;
    }
  }
  // A snapshot with more names than the command's own files give it is
  // (or was made into) a second name of some other file.
  for (size_t i = 0; i < journal.files.size(); ++i) {
    const platform::File_State& s = looks[i].snapshot;
    if (s.kind != platform::File_State::kFile) continue;
    uint32_t names = 0;
    for (const platform::File_State& k : known) {
      if (platform::Same_File_State(k, s)) ++names;
    }
    if (s.links > names) {
      why = platform::Quoted(paths.Snapshot(journal, journal.files[i].path)) +
            " has another name outside the command's files (a link to an unrelated file?)";
      return false;
    }
  }
  if (journal.state != Journal::kOpen) return true;
  for (size_t i = 0; i < journal.files.size(); ++i) {
    const File_Entry& f = journal.files[i];
    Look& look = looks[i];
    const platform::File_State& now = look.current;
    const bool snapshot_there = look.snapshot.kind == platform::File_State::kFile;
    // A name that matches the file there only without regard to case names
    // another file than the one the command saw: never the command's.
    const bool spelt = now.kind == platform::File_State::kMissing ||
                       platform::Disk_Spelling(paths.game, f.path) == f.path;
    const bool ours = spelt && std::any_of(f.versions.begin(), f.versions.end(),
                                           [&](const Version& v) { return v.Is(now); });
    if (f.original.kind == Original::kAbsent) {
      look.now = now.kind == platform::File_State::kMissing ? Now::kUntouched
                 : ours                                     ? Now::kOurs
                                                            : Now::kForeign;
      continue;
    }
    // The file is still the snapshot's own: putting it back changes nothing.
    const bool linked =
        f.snapshot.volume == f.original.volume && f.snapshot.index == f.original.index;
    Version original;
    original.absent = false;
    original.volume = f.original.volume;
    original.index = f.original.index;
    original.size = f.original.size;
    original.modified = f.original.modified;
    bool untouched = false;
    if (linked && now.kind == platform::File_State::kFile && f.snapshot.Is(now)) {
      untouched = true;
    } else if (!linked && original.Is(now)) {
      untouched = now.changed == f.original.changed;
      platform::Content_Hash hash;
      if (!untouched && f.original.hashed && platform::Hash_File(paths.File(f.path), hash)) {
        untouched = hash.size == f.original.size && hash.hash == f.original.hash;
      }
    }
    if (untouched) {
      look.now = Now::kUntouched;
    } else if (ours && snapshot_there) {
      look.now = Now::kOurs;
    } else if (ours) {
      why = "the snapshot " + platform::Quoted(paths.Snapshot(journal, f.path)) +
            " that keeps the file before the command is gone";
      return false;
    } else {
      look.now = Now::kForeign;
    }
  }
  return true;
}

// Syncs each folder; false, with `error`, at the first that fails.
bool Sync_All(const std::set<std::string>& folders, std::string& error) {
  for (const std::string& folder : folders) {
    if (State(folder).kind != platform::File_State::kFolder) continue;
    if (!platform::Sync_Native_Folder(folder)) {
      error = Reason();
      return false;
    }
  }
  return true;
}

std::set<std::string> Folders_Of(const Paths& paths, const Journal& journal) {
  std::set<std::string> folders = {paths.game};
  for (const File_Entry& f : journal.files) {
    folders.insert(platform::Folder_Part(paths.File(f.path)));
    if (!f.keep.empty()) folders.insert(platform::Folder_Part(paths.File(f.keep)));
  }
  for (const Folder_Entry& d : journal.folders) {
    folders.insert(platform::Folder_Part(Without_Separator(paths.File(d.path))));
  }
  return folders;
}

bool By_Depth(const Folder_Entry& a, const Folder_Entry& b) {
  return a.path.size() < b.path.size();
}

// The folders a committed command removes, deepest first, each only when it
// is a plain folder and empty.
bool Remove_Gone_Folders(const Paths& paths, const Journal& journal) {
  std::vector<Folder_Entry> gone;
  for (const Folder_Entry& d : journal.folders) {
    if (!d.made) gone.push_back(d);
  }
  std::sort(gone.begin(), gone.end(), By_Depth);
  std::string why;
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    bool removed = false;
    if (Way_To(paths, it->path + "\\x", why) != Way::kPlain) continue;
    if (!platform::Remove_Empty_Folder(paths.File(it->path), removed)) return false;
  }
  return true;
}

// Puts the folder back as the journal wants it, or finishes the command; the
// caller holds the lock (or is the command itself). Every file is checked
// before any is touched.
Recovery Resolve(const Paths& paths, const Journal& journal, Recovery_Mode mode) {
  Recovery recovery;
  const std::string journal_path = paths.Journal_Path();
  std::vector<Look> looks;
  std::string why;
  if (!Examine(paths, journal, looks, why)) {
    recovery.outcome = Recovery::kRefused;
    recovery.message = "The journal " + platform::Quoted(journal_path) +
                       " of a command that was cut short cannot be trusted: " + why +
                       ". Nothing was changed. Check the game files, then delete the journal "
                       "and the snapshots beside the files.";
    return recovery;
  }
  std::vector<std::string> foreign;
  for (size_t i = 0; i < journal.files.size(); ++i) {
    const std::string& path = journal.files[i].path;
    if (journal.state == Journal::kOpen) {
      recovery.files.push_back(path + ": " + Words(looks[i].now));
      if (looks[i].now == Now::kForeign) foreign.push_back(path);
    } else {
      recovery.files.push_back(path + ": as the command left it");
    }
  }
  if (journal.state == Journal::kOpen && !foreign.empty() && mode == Recovery_Mode::kProven) {
    std::string list;
    for (const std::string& f : foreign) list += (list.empty() ? "" : ", ") + f;
    recovery.outcome = Recovery::kConflict;
    recovery.message =
        "A command on the game folder was cut short (journal " + platform::Quoted(journal_path) +
        "), and another program has changed " + list +
        " since. Nothing was changed: the journal and the snapshots stay, and no edit of these "
        "files runs until you decide. \"gsl recover GAME\" shows every file; \"gsl recover "
        "--undo GAME\" puts back what the command changed and keeps the other program's "
        "files; \"gsl recover --keep GAME\" keeps every file as it is now.";
    return recovery;
  }
  // The folder's own edit locks, so that no library routine is halfway
  // through one of the files; taking them also clears what killed edits
  // left beside them.
  platform::Held_Edit_Locks locks;
  for (const File_Entry& f : journal.files) {
    // A command cut short before it began changed no file: what its killed
    // edit locks left goes, as far as it can (another command's snapshot
    // beside a file keeps that file's lock file).
    if (journal.state == Journal::kPrepare) {
      if (Way_To(paths, f.path, why) == Way::kPlain)
        platform::Clear_Killed_Edits(paths.File(f.path));
      continue;
    }
    if (Way_To(paths, f.path, why) != Way::kPlain) continue;
    if (!locks.Take(paths.File(f.path))) {
      recovery.outcome = Recovery::kBusy;
      recovery.message = "Cannot deal with the journal " + platform::Quoted(journal_path) +
                         " of a command cut short now: " + Reason() + ". Nothing was changed.";
      return recovery;
    }
  }
  std::string error;
  auto step = [&](bool ok) {
    if (!ok && error.empty()) error = Reason();
    return ok;
  };
  std::vector<std::string> set_aside;
  const bool rolling_back = journal.state == Journal::kOpen && mode != Recovery_Mode::kKeep;
  if (rolling_back) {
    std::vector<Folder_Entry> gone;
    for (const Folder_Entry& d : journal.folders) {
      if (!d.made) gone.push_back(d);
    }
    std::sort(gone.begin(), gone.end(), By_Depth);
    for (const Folder_Entry& d : gone) {
      const std::string native = paths.File(d.path);
      if (State(native).kind == platform::File_State::kMissing) {
        step(platform::Make_One_Folder(native));
      }
    }
  }
  for (size_t i = 0; i < journal.files.size(); ++i) {
    const File_Entry& f = journal.files[i];
    const Look& look = looks[i];
    const std::string file = paths.File(f.path);
    const std::string snapshot = paths.Snapshot(journal, f.path);
    if (look.part.kind != platform::File_State::kMissing) {
      step(platform::Delete_Native(paths.Part(journal, f.path)));
    }
    const bool snapshot_there = look.snapshot.kind == platform::File_State::kFile;
    if (journal.state == Journal::kPrepare) {
      if (look.snapshot.kind != platform::File_State::kMissing) {
        step(platform::Delete_Native(snapshot));
      }
      continue;
    }
    if (journal.state == Journal::kCommitted || mode == Recovery_Mode::kKeep) {
      if (!snapshot_there) continue;
      if (journal.state == Journal::kCommitted && !f.keep.empty()) {
        const std::string keep = paths.File(f.keep);
        const platform::File_State kept = State(keep);
        if (kept.kind == platform::File_State::kMissing) {
          step(platform::Rename_No_Replace(snapshot, keep));
          continue;
        }
        if (!platform::Same_File_State(kept, look.snapshot)) {
          step(platform::Fail(platform::Quoted(keep) + " is in the way of the snapshot " +
                              platform::Quoted(snapshot)));
          continue;
        }
      }
      step(platform::Delete_Native(snapshot));
      continue;
    }
    switch (look.now) {
      case Now::kUntouched:
        if (snapshot_there) step(platform::Delete_Native(snapshot));
        break;
      case Now::kOurs:
        if (f.original.kind == Original::kFile) {
          step(platform::Rename_Native(snapshot, file));
        } else {
          step(platform::Delete_Native(file));
        }
        break;
      case Now::kForeign:
        // Undo: the other program's file stays; the file as it was before
        // the command is kept beside it, under a name of its own.
        if (snapshot_there) {
          const std::string aside = file + ".cut-short-" + journal.nonce;
          if (step(platform::Rename_No_Replace(snapshot, aside))) set_aside.push_back(aside);
        }
        break;
    }
  }
  // The files' lock files stand in their folders until the locks go.
  locks.Release();
  if (rolling_back) {
    std::vector<Folder_Entry> made;
    for (const Folder_Entry& d : journal.folders) {
      if (d.made) made.push_back(d);
    }
    std::sort(made.begin(), made.end(), By_Depth);
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      bool removed = false;
      if (Way_To(paths, it->path + "\\x", why) == Way::kPlain) {
        step(platform::Remove_Empty_Folder(paths.File(it->path), removed));
      }
    }
  }
  if (error.empty() && journal.scratch &&
      State(paths.Scratch(journal)).kind == platform::File_State::kFolder) {
    step(platform::Remove_Tree(paths.Scratch(journal)));
  }
  if (error.empty() && journal.state == Journal::kCommitted) {
    step(Remove_Gone_Folders(paths, journal));
  }
  if (error.empty()) step(Sync_All(Folders_Of(paths, journal), error));
  if (error.empty()) step(platform::Delete_Native(journal_path));
  if (error.empty()) step(platform::Sync_Native_Folder(paths.game));
  if (!error.empty()) {
    recovery.outcome = Recovery::kRefused;
    recovery.message =
        "A command on the game folder was cut short, and what it left could not "
        "all be dealt with: " +
        error + ". The journal " + platform::Quoted(journal_path) +
        " stays; the installer tries again when it next starts.";
    return recovery;
  }
  const std::string shown = " (journal " + platform::Quoted(journal_path) + ")";
  if (journal.state == Journal::kCommitted) {
    recovery.outcome = Recovery::kFinished;
    recovery.message =
        "A command on the game folder was cut short after it had made all its changes; it "
        "has been finished" +
        shown + ".";
  } else if (journal.state == Journal::kPrepare) {
    recovery.outcome = Recovery::kRolledBack;
    recovery.message =
        "A command on the game folder was cut short before it changed anything; what it had "
        "begun has been cleared" +
        shown + ".";
  } else if (mode == Recovery_Mode::kKeep) {
    recovery.outcome = Recovery::kKept;
    recovery.message = "The files of the command that was cut short are kept as they are now" +
                       shown + "; its snapshots are deleted.";
  } else {
    recovery.outcome = Recovery::kRolledBack;
    recovery.message =
        "A command on the game folder was cut short; it has been undone, and the game files "
        "are as they were before it" +
        shown + ".";
    for (const std::string& aside : set_aside) {
      recovery.message += " Another program's changes stay; the file before the command is " +
                          platform::Quoted(aside) + ".";
    }
  }
  return recovery;
}

// Deletes the journals that a command killed while it wrote one left under
// their first name, once their writer is gone.
void Clear_Fresh_Journals(const Paths& paths) {
  std::vector<std::string> names;
  if (!platform::List_Folder(paths.game, names)) return;
  const std::string prefix = std::string(kJournalName) + ".";
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 4 ||
        name.compare(name.size() - 4, 4, ".new") != 0) {
      continue;
    }
    platform::Process_Mark writer;
    writer.id = std::atol(name.c_str() + prefix.size());
    if (writer.id <= 0 || platform::State_Of(writer) == platform::Process_State::kRunning) {
      continue;
    }
    const std::string path = paths.game + name;
    if (State(path).kind == platform::File_State::kFile) platform::Delete_Native(path);
  }
}

// Reads the journal at the folder; the outcome says why when it is not one
// to act on (kNothing: there is none).
Recovery Read_Journal(const Paths& paths, Journal& journal) {
  Recovery recovery;
  const std::string path = paths.Journal_Path();
  const platform::File_State state = State(path);
  if (state.kind == platform::File_State::kMissing) return recovery;
  recovery.outcome = Recovery::kRefused;
  const std::string head = "The journal " + platform::Quoted(path) + " of a command cut short ";
  const std::string tail =
      " Nothing was changed. Check the game files, then delete it (and the snapshots "
      "\"*.tarvick-snapshot\" beside the files) when no command is running.";
  if (state.kind != platform::File_State::kFile) {
    recovery.message = head + "is a link or not a plain file, so it is not trusted." + tail;
    return recovery;
  }
  if (state.links > 1) {
    recovery.message = head + "has another name somewhere, so it is not trusted." + tail;
    return recovery;
  }
  if (state.size > kMaxJournalSize) {
    recovery.message = head + "is far too large to be one, so it is not trusted." + tail;
    return recovery;
  }
  std::string text, why;
  if (!platform::Read_Whole_File(path, text)) {
    recovery.message = head + "cannot be read: " + Reason() + "." + tail;
    return recovery;
  }
  if (!Parse_Journal(text, journal, why)) {
    recovery.message = head + "is not one this installer wrote (" + why + ")." + tail;
    return recovery;
  }
  recovery.outcome = Recovery::kNothing;
  return recovery;
}

// The Live_Transaction of a recovery: its edits pass the check of the
// journal's own snapshots.
class Recovering : public platform::Live_Transaction {
 public:
  Recovering(const Paths& paths, const Journal& journal) : paths_(paths), journal_(journal) {
    previous_ = platform::Current_Live_Transaction();
    platform::Set_Live_Transaction(this);
  }
  ~Recovering() override { platform::Set_Live_Transaction(previous_); }
  std::string Nonce() const override { return journal_.nonce; }
  std::string Journal_Native() const override { return paths_.Journal_Path(); }
  bool Before_Replace(const std::string&, const platform::File_State&) override { return true; }

 private:
  const Paths& paths_;
  const Journal& journal_;
  platform::Live_Transaction* previous_;
};

// With the folder's lock held.
Recovery Recover_Held(const Paths& paths, Recovery_Mode mode) {
  Clear_Fresh_Journals(paths);
  Journal journal;
  Recovery recovery = Read_Journal(paths, journal);
  if (recovery.outcome != Recovery::kNothing || journal.nonce.empty()) return recovery;
  // This process's own journal is live only while its transaction runs; one
  // that a finished transaction of this process left is dealt with now.
  const platform::Process_Mark self = platform::This_Process();
  const bool own = journal.holder.id == self.id && journal.holder.start == self.start;
  const platform::Live_Transaction* live = platform::Current_Live_Transaction();
  const bool running =
      own ? live != nullptr && live->Nonce() == journal.nonce
          : platform::State_Of(journal.holder) == platform::Process_State::kRunning;
  if (running) {
    recovery.outcome = Recovery::kBusy;
    recovery.message = platform::Format(
                           "A command of process %ld is still running on the game "
                           "folder (its journal ",
                           journal.holder.id) +
                       platform::Quoted(paths.Journal_Path()) +
                       "); it is not cut short, whatever became of its lock file. Try again "
                       "when it has finished.";
    return recovery;
  }
  Recovering recovering(paths, journal);
  return Resolve(paths, journal, mode);
}

std::string Lock_Error(const platform::Folder_Lock& lock, const std::string& path) {
  if (lock.Busy()) {
    // The time actually waited, which a slow system makes longer than the bound.
    const double waited = lock.Waited_Seconds();
    return platform::Format(
        "Another program is changing the game folder: it holds the lock file %s. Waited %s "
        "seconds; try again when it has finished.",
        platform::Quoted(path).c_str(),
        platform::Format(waited < 10 ? "%.1f" : "%.0f", waited).c_str());
  }
  return "Cannot lock the game folder: " + Reason();
}

}  // namespace

Transaction::Transaction(const std::string& game_folder, int lock_wait_ms)
    : folder_(platform::With_Trailing_Separator(game_folder)),
      native_(Native_Folder_Of(game_folder)),
      lock_wait_ms_(lock_wait_ms) {}

Transaction::~Transaction() {
  if (Active()) {
    Rollback();
  } else {
    Unlock();
  }
}

bool Transaction::Fail(const std::string& why) {
  error_ = why;
  // A command refused before it began holds nothing.
  if (!Active()) lock_.Release();
  return false;
}

bool Transaction::Lock() {
  platform::Clear_Error();
  error_.clear();
  note_.clear();
  if (lock_.Held()) return true;
  const std::string lock_path = folder_ + kLockName;
  if (!lock_.Acquire(lock_path, lock_wait_ms_)) {
    return Fail(Lock_Error(lock_, lock_path));
  }
  Paths paths{native_};
  const Recovery left = Recover_Held(paths, Recovery_Mode::kProven);
  if (left.outcome == Recovery::kBusy || left.outcome == Recovery::kConflict ||
      left.outcome == Recovery::kRefused) {
    lock_.Release();
    return Fail(left.message);
  }
  note_ = left.message;
  return true;
}

void Transaction::Unlock() {
  if (!Active()) lock_.Release();
}

bool Transaction::Prepare(const Plan& plan) {
  error_.clear();
  if (!lock_.Held() && !Lock()) return false;
  if (Active())
    return Fail("A transaction on " + platform::Quoted(folder_) + " is already running.");
  const std::string unchanged = " Nothing was changed.";
  auto exact = [&](const std::string& relative) {
    // The spelling on the disk of each component that exists, so that the
    // journal names exactly what the command saw.
    const std::string native = platform::Native_Path(folder_ + relative);
    std::string rest =
        native.compare(0, native_.size(), native_) == 0 ? native.substr(native_.size()) : relative;
    for (char& c : rest) {
      if (platform::Is_Separator(c)) c = '\\';
    }
    return platform::Disk_Spelling(native_, rest);
  };
  auto journal = std::make_unique<Journal>();
  journal->nonce = New_Nonce();
  journal->holder = platform::This_Process();
  journal->scratch = plan.scratch;
  Paths paths{native_};
  std::string why;
  for (const std::string& folder : plan.made_folders) {
    if (!Is_Inside_Path(folder)) {
      return Fail(platform::Quoted(folder) + " names no folder inside the game folder " +
                  platform::Quoted(folder_) + "." + unchanged);
    }
    const std::string path = exact(folder);
    if (State(paths.File(path)).kind != platform::File_State::kMissing) {
      return Fail(platform::Quoted(folder_ + path) +
                  " is in the way of a folder the command makes." + unchanged);
    }
    journal->folders.push_back(Folder_Entry{true, path});
  }
  for (const std::string& folder : plan.gone_folders) {
    const std::string path = Is_Inside_Path(folder) ? exact(folder) : std::string();
    if (path.empty() || Way_To(paths, path + "\\x", why) != Way::kPlain) {
      return Fail(platform::Quoted(folder_ + folder) +
                  " is no plain folder inside the game folder." + unchanged);
    }
    journal->folders.push_back(Folder_Entry{false, path});
  }
  auto below_made = [&](const std::string& path) {
    for (const Folder_Entry& d : journal->folders) {
      if (d.made && path.size() > d.path.size() &&
          Same_Name(path.substr(0, d.path.size()), d.path) && path[d.path.size()] == '\\') {
        return true;
      }
    }
    return false;
  };
  for (size_t i = 0; i < plan.files.size(); ++i) {
    const Plan::File& f = plan.files[i];
    if (!Is_Inside_Path(f.path) || (!f.keep.empty() && !Is_Inside_Path(f.keep))) {
      return Fail(platform::Quoted(f.path) + " names no file inside the game folder " +
                  platform::Quoted(folder_) + "." + unchanged);
    }
    File_Entry entry;
    entry.path = exact(f.path);
    entry.keep = f.keep.empty() ? std::string() : exact(f.keep);
    for (const File_Entry& other : journal->files) {
      if (Same_Name(other.path, entry.path)) {
        return Fail(platform::Quoted(f.path) + " is named twice." + unchanged);
      }
    }
    const std::string shown = platform::Quoted(folder_ + entry.path);
    const Way way = Way_To(paths, entry.path, why);
    if (way == Way::kUnsafe) return Fail("Cannot change " + shown + ": " + why + "." + unchanged);
    if (way == Way::kMissing && !below_made(entry.path)) {
      return Fail("Cannot change " + shown + ": its folder does not exist." + unchanged);
    }
    const platform::File_State state = State(paths.File(entry.path));
    switch (state.kind) {
      case platform::File_State::kMissing:
      case platform::File_State::kFile:
        break;
      case platform::File_State::kFolder:
        return Fail(shown + " is a folder, where the command expects a file." + unchanged);
      case platform::File_State::kLink:
        return Fail(shown +
                    " is a link; the installer changes plain files only, never what a link "
                    "leads to." +
                    unchanged);
      case platform::File_State::kOther:
        return Fail(shown + " is not a plain file." + unchanged);
    }
    if (state.kind == platform::File_State::kFile &&
        platform::Is_Read_Only(paths.File(entry.path))) {
      return Fail(shown + " is read-only; the command would have to change it." + unchanged);
    }
    journal->files.push_back(entry);
  }
  // A file that another command holds (a snapshot of another nonce beside
  // it) is refused before this command marks anything.
  for (const File_Entry& f : journal->files) {
    if (Way_To(paths, f.path, why) != Way::kPlain) continue;
    const std::string held = platform::Held_By_Transaction(paths.File(f.path));
    if (!held.empty()) return Fail(held + unchanged);
  }
  if (!Write_Journal(paths, *journal, why)) {
    // The lock is held and no journal stood before: one there now is this
    // one, put in place before its folder could be pushed to the disk.
    platform::Delete_Native(paths.Journal_Path());
    return Fail("Cannot begin the command: " + why + "." + unchanged);
  }
  natives_.clear();
  for (const File_Entry& f : journal->files) natives_.push_back(paths.File(f.path));
  journal_ = std::move(journal);
  platform::Set_Live_Transaction(this);
  // The edit locks of every file whose folder exists: no library routine of
  // another program edits them until the command ends. Taken once the
  // journal stands, so that a command killed meanwhile leaves no lock file
  // that no journal names.
  for (const File_Entry& f : journal_->files) {
    if (Way_To(paths, f.path, why) != Way::kPlain) continue;
    if (!edits_.Take(paths.File(f.path))) {
      const std::string reason = Reason();
      Rollback();
      return Fail(reason + unchanged);
    }
  }
  if (plan.scratch) {
    const std::string scratch = paths.Scratch(*journal_);
    if (!platform::Make_One_Folder(scratch)) {
      const std::string reason = Reason();
      Rollback();
      return Fail("Cannot make a scratch folder in the game folder: " + reason + "." + unchanged);
    }
    scratch_ = folder_ + ".tarvick-" + journal_->nonce + ".scratch\\";
  }
  return true;
}

bool Transaction::Open() {
  error_.clear();
  if (!Active() || journal_->state != Journal::kPrepare) {
    return Fail("No prepared transaction on " + platform::Quoted(folder_) + ".");
  }
  Paths paths{native_};
  Journal& journal = *journal_;
  auto failed = [&](const std::string& why) {
    Rollback();
    return Fail(why + " Nothing was changed.");
  };
  for (const File_Entry& f : journal.files) {
    const std::string file = paths.File(f.path);
    if (State(file).kind != platform::File_State::kFile) continue;
    const std::string snapshot = paths.Snapshot(journal, f.path);
    const std::string part = paths.Part(journal, f.path);
    // A second name keeps the bytes for free (every edit renames a new copy
    // over the file); where the file system has none, a complete copy.
    bool taken = platform::Hard_Link(file, snapshot);
    if (!taken) {
      taken = platform::Copy_File_Synced(file, part) && platform::Rename_No_Replace(part, snapshot);
    }
    if (!taken)
      return failed("Cannot keep the state of " + platform::Quoted(file) + ": " + Reason() + ".");
  }
  // The identities once every snapshot exists: a second name changes a
  // file's change time.
  for (File_Entry& f : journal.files) {
    const std::string file = paths.File(f.path);
    const platform::File_State state = State(file);
    if (state.kind == platform::File_State::kMissing) {
      f.original.kind = Original::kAbsent;
      continue;
    }
    if (state.kind != platform::File_State::kFile) {
      return failed(platform::Quoted(file) + " is no longer a plain file.");
    }
    Original& o = f.original;
    o.kind = Original::kFile;
    o.volume = state.volume;
    o.index = state.index;
    o.size = state.size;
    o.modified = state.modified;
    o.changed = state.changed;
    if (state.size <= kHashedSize) {
      platform::Content_Hash hash;
      if (!platform::Hash_File(file, hash))
        return failed("Cannot read " + platform::Quoted(file) + ": " + Reason() + ".");
      o.hashed = true;
      o.hash = hash.hash;
    }
    const platform::File_State snapshot = State(paths.Snapshot(journal, f.path));
    if (snapshot.kind != platform::File_State::kFile) {
      return failed("The snapshot of " + platform::Quoted(file) + " is gone.");
    }
    f.snapshot = Version::Of(snapshot);
  }
  std::set<std::string> folders;
  for (const File_Entry& f : journal.files)
    folders.insert(platform::Folder_Part(paths.File(f.path)));
  std::string why;
  if (!Sync_All(folders, why))
    return failed("Cannot keep the state of the game files: " + why + ".");
  journal.state = Journal::kOpen;
  if (!Write()) {
    const std::string reason = error_;
    return failed(reason);
  }
  edits_.Refresh();
  return true;
}

bool Transaction::Begin(const std::vector<std::string>& files) {
  Plan plan;
  for (const std::string& f : files) plan.files.push_back(Plan::File{f, std::string()});
  return Lock() && Prepare(plan) && Open();
}

bool Transaction::Write() {
  std::string why;
  if (!Write_Journal(Paths{native_}, *journal_, why)) return Fail(why);
  return true;
}

int Transaction::Entry_Of(const std::string& path) const {
  if (!Active()) return -1;
  for (size_t i = 0; i < journal_->files.size(); ++i) {
    if (Same_Name(journal_->files[i].path, path)) return static_cast<int>(i);
  }
  // The path as given may differ in case from the one on the disk.
  const std::string native = platform::Native_Path(folder_ + path);
  for (size_t i = 0; i < natives_.size(); ++i) {
    if (natives_[i] == native) return static_cast<int>(i);
  }
  return -1;
}

bool Transaction::Add_Version(size_t entry, const Version& version) {
  std::vector<Version>& versions = journal_->files[entry].versions;
  if (versions.size() + 1 >= 64)
    return Fail("The command wrote " + journal_->files[entry].path + " too often.");
  versions.push_back(version);
  return Write();
}

std::string Transaction::Nonce() const {
  return Active() ? journal_->nonce : std::string();
}

std::string Transaction::Journal_Native() const {
  return native_ + kJournalName;
}

bool Transaction::Before_Replace(const std::string& native_target,
                                 const platform::File_State& copy) {
  if (!Active()) return true;
  // The file may be named by another spelling of its folder (a short name,
  // another case): the folder's identity and the file's name tell.
  const platform::File_State folder = State(platform::Folder_Part(native_target));
  const std::string name = native_target.substr(platform::Folder_Part(native_target).size());
  for (size_t i = 0; i < natives_.size(); ++i) {
    const std::string& mine = natives_[i];
    bool same = mine == native_target;
    if (!same) {
      const std::string my_name = mine.substr(platform::Folder_Part(mine).size());
#ifdef _WIN32
      const bool names = Same_Name(my_name, name);
#else
      const bool names = my_name == name;
#endif
      same = names && folder.kind == platform::File_State::kFolder &&
             platform::Same_File_State(folder, State(platform::Folder_Part(mine)));
    }
    if (!same) continue;
    if (journal_->state != Journal::kOpen) {
      return platform::Fail("cannot replace " + platform::Quoted(native_target) +
                            ": its transaction has not begun");
    }
    if (!Add_Version(i, Version::Of(copy))) return platform::Fail(error_);
    return true;
  }
  return true;
}

bool Transaction::Put(const std::string& path, const std::string& staged) {
  const int i = Entry_Of(path);
  if (i < 0 || journal_->state != Journal::kOpen)
    return Fail("Cannot put " + path + " in place: it is not a file of the command.");
  const std::string from = platform::Native_Path(staged);
  const platform::File_State state = State(from);
  if (state.kind != platform::File_State::kFile)
    return Fail("Cannot put " + path + " in place: " + platform::Quoted(staged) +
                " is no plain file.");
  if (!Add_Version(static_cast<size_t>(i), Version::Of(state))) return false;
  if (!platform::Rename_Native(from, natives_[i]))
    return Fail("Cannot put " + platform::Quoted(folder_ + path) + " in place: " + Reason());
  edits_.Refresh();
  return true;
}

bool Transaction::Move(const std::string& from, const std::string& to) {
  const int i = Entry_Of(from), j = Entry_Of(to);
  if (i < 0 || j < 0 || journal_->state != Journal::kOpen)
    return Fail("Cannot move " + from + ": it is not a file of the command.");
  const platform::File_State state = State(natives_[i]);
  if (state.kind != platform::File_State::kFile)
    return Fail("Cannot move " + platform::Quoted(folder_ + from) + ": it is no plain file.");
  journal_->files[j].versions.push_back(Version::Of(state));
  if (!Add_Version(static_cast<size_t>(i), Version())) return false;
  if (!platform::Rename_Native(natives_[i], natives_[j]))
    return Fail("Cannot rename " + platform::Quoted(folder_ + from) + ": " + Reason());
  edits_.Refresh();
  return true;
}

bool Transaction::Remove(const std::string& path) {
  const int i = Entry_Of(path);
  if (i < 0 || journal_->state != Journal::kOpen)
    return Fail("Cannot delete " + path + ": it is not a file of the command.");
  const platform::File_State state = State(natives_[i]);
  if (state.kind == platform::File_State::kMissing) return true;
  if (state.kind != platform::File_State::kFile)
    return Fail("Cannot delete " + platform::Quoted(folder_ + path) + ": it is no plain file.");
  if (!Add_Version(static_cast<size_t>(i), Version())) return false;
  if (!platform::Delete_Native(natives_[i]))
    return Fail("Cannot delete " + platform::Quoted(folder_ + path) + ": " + Reason());
  edits_.Refresh();
  return true;
}

bool Transaction::Make_Folder(const std::string& folder) {
  if (!Active()) return Fail("No transaction on " + platform::Quoted(folder_) + " is running.");
  const std::string native = platform::Native_Path(folder_ + folder);
  for (const Folder_Entry& d : journal_->folders) {
    if (!d.made || Paths{native_}.File(d.path) != native) continue;
    if (State(native).kind == platform::File_State::kFolder) return true;
    if (!platform::Make_One_Folder(native))
      return Fail("Cannot make the folder " + platform::Quoted(folder_ + folder) + ": " + Reason());
    return true;
  }
  return Fail("The folder " + folder + " is not one the command makes.");
}

bool Transaction::Commit() {
  error_.clear();
  if (!Active() || journal_->state != Journal::kOpen) {
    return Fail("No transaction on " + platform::Quoted(folder_) + " is running.");
  }
  Paths paths{native_};
  Journal& journal = *journal_;
  // Every rename is pushed to the disk before the command counts as done.
  std::string why;
  if (!Sync_All(Folders_Of(paths, journal), why)) {
    const bool undone = Rollback();
    return Fail("Cannot finish the command: " + why +
                (undone ? ". Every change of the command was undone." : ". " + error_));
  }
  journal.state = Journal::kCommitted;
  if (!Write()) {
    journal.state = Journal::kOpen;
    const std::string reason = error_;
    const bool undone = Rollback();
    return Fail("Cannot finish the command: " + reason +
                (undone ? ". Every change of the command was undone." : ". " + error_));
  }
  std::string left;
  auto step = [&](bool ok) {
    if (!ok && left.empty()) left = Reason();
    return ok;
  };
  for (const File_Entry& f : journal.files) {
    if (f.original.kind != Original::kFile) continue;
    const std::string snapshot = paths.Snapshot(journal, f.path);
    if (!f.keep.empty()) {
      step(platform::Rename_No_Replace(snapshot, paths.File(f.keep)));
    } else {
      step(platform::Delete_Native(snapshot));
    }
  }
  if (left.empty() && journal.scratch &&
      State(paths.Scratch(journal)).kind == platform::File_State::kFolder) {
    step(platform::Remove_Tree(paths.Scratch(journal)));
  }
  // The edits are over: the files' lock files, which stand in the folders
  // that may go, go first (the committed journal still keeps every other
  // program's edits out).
  edits_.Release();
  if (left.empty()) step(Remove_Gone_Folders(paths, journal));
  if (left.empty()) step(Sync_All(Folders_Of(paths, journal), left));
  if (left.empty()) step(platform::Delete_Native(paths.Journal_Path()));
  if (left.empty()) step(platform::Sync_Native_Folder(paths.game));
  if (!left.empty()) {
    note_ = "The command is done, but what it kept while it ran is not all gone (" + left +
            "). It is cleared when a command next runs on the folder.";
  }
  Finish();
  return true;
}

bool Transaction::Rollback() {
  if (!Active()) {
    Unlock();
    return true;
  }
  const Recovery undone = Resolve(Paths{native_}, *journal_, Recovery_Mode::kProven);
  const bool ok = undone.outcome == Recovery::kRolledBack || undone.outcome == Recovery::kNothing;
  if (!ok) error_ = undone.message;
  Finish();
  return ok;
}

void Transaction::Finish() {
  if (platform::Current_Live_Transaction() == this) platform::Set_Live_Transaction(nullptr);
  edits_.Release();
  journal_.reset();
  natives_.clear();
  scratch_.clear();
  lock_.Release();
}

Recovery Recover(const std::string& game_folder, Recovery_Mode mode, int lock_wait_ms) {
  const std::string folder = platform::With_Trailing_Separator(game_folder);
  Paths paths{Native_Folder_Of(game_folder)};
  if (State(paths.Journal_Path()).kind == platform::File_State::kMissing &&
      State(paths.game + kLockName).kind == platform::File_State::kMissing) {
    return Recovery();
  }
  platform::Folder_Lock lock;
  const std::string lock_path = folder + kLockName;
  if (!lock.Acquire(lock_path, lock_wait_ms)) {
    Recovery recovery;
    recovery.outcome = Recovery::kBusy;
    recovery.message = Lock_Error(lock, lock_path);
    return recovery;
  }
  return Recover_Held(paths, mode);
}

Recovery Inspect(const std::string& game_folder) {
  Paths paths{Native_Folder_Of(game_folder)};
  Journal journal;
  Recovery recovery = Read_Journal(paths, journal);
  if (recovery.outcome != Recovery::kNothing || journal.nonce.empty()) return recovery;
  const std::string journal_path = platform::Quoted(paths.Journal_Path());
  if (platform::State_Of(journal.holder) == platform::Process_State::kRunning) {
    recovery.outcome = Recovery::kBusy;
    recovery.message = platform::Format(
        "A command of process %ld is running on the game folder "
        "(its journal %s).",
        journal.holder.id, journal_path.c_str());
    return recovery;
  }
  std::vector<Look> looks;
  std::string why;
  if (!Examine(paths, journal, looks, why)) {
    recovery.outcome = Recovery::kRefused;
    recovery.message = "The journal " + journal_path +
                       " of a command that was cut short cannot be trusted: " + why + ".";
    return recovery;
  }
  bool foreign = false;
  for (size_t i = 0; i < journal.files.size(); ++i) {
    const char* words =
        journal.state == Journal::kOpen ? Words(looks[i].now) : "as the command left it";
    recovery.files.push_back(journal.files[i].path + ": " + words);
    foreign = foreign || (journal.state == Journal::kOpen && looks[i].now == Now::kForeign);
  }
  const char* states[] = {"before it changed anything", "while it changed the files",
                          "after it had made all its changes"};
  recovery.outcome = foreign ? Recovery::kConflict : Recovery::kRolledBack;
  recovery.message = "A command on the game folder was cut short " +
                     std::string(states[journal.state]) + " (journal " + journal_path + ").";
  if (journal.state == Journal::kCommitted) recovery.outcome = Recovery::kFinished;
  return recovery;
}

}  // namespace install
