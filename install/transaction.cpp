// A command's transaction on the game folder: lock, prepare, open, the
// journaled edits, commit and rollback (see transaction.h).
#include "install/transaction.h"

#include <algorithm>
#include <set>

#include "install/layout.h"
#include "install/recovery.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/hash.h"
#include "platform/link.h"
#include "platform/path.h"

namespace install {

using namespace detail;
using platform::Error_Kind;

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

bool Transaction::Fail(const platform::Failure& cause, const std::string& why, Refusal refusal) {
  failure_ = Told(cause, why);
  refusal_ = refusal;
  // A command refused before it began holds nothing.
  if (!Active()) lock_.Release();
  return false;
}

bool Transaction::Lock() {
  platform::Clear_Error();
  Clear_Failure();
  note_.clear();
  if (lock_.Held()) return true;
  const std::string lock_path = folder_ + kLockName;
  if (!lock_.Acquire(lock_path, lock_wait_ms_)) {
    const platform::Failure why = Lock_Error(lock_, lock_path);
    return Fail(why, why.text);
  }
  Paths paths{native_};
  const Recovery left = Recover_Held(paths, Recovery_Mode::kProven);
  if (left.outcome == Recovery::kBusy || left.outcome == Recovery::kConflict ||
      left.outcome == Recovery::kRefused) {
    lock_.Release();
    return Fail(platform::Failure{left.message, left.kind, left.system_code}, left.message,
                left.outcome == Recovery::kBusy ? Refusal::kNone : Refusal::kCutShort);
  }
  note_ = platform::Sentence(left.message);
  return true;
}

void Transaction::Unlock() {
  if (!Active()) lock_.Release();
}

bool Transaction::Prepare(const Plan& plan) {
  Clear_Failure();
  if (!lock_.Held() && !Lock()) return false;
  if (Active()) {
    return Fail(Error_Kind::Invalid_Value,
                "a transaction on " + platform::Quoted(folder_) + " is already running");
  }
  const std::string unchanged = "; nothing was changed";
  auto refuse = [&](Error_Kind kind, const std::string& why, Refusal refusal = Refusal::kNone) {
    return Fail(kind, why + unchanged, refusal);
  };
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
      return refuse(Error_Kind::Invalid_Value, platform::Quoted(folder) +
                                                   " names no folder inside the game folder " +
                                                   platform::Quoted(folder_));
    }
    const std::string path = exact(folder);
    if (State(paths.File(path)).kind != platform::File_State::kMissing) {
      return refuse(
          Error_Kind::Conflict,
          platform::Quoted(folder_ + path) + " is in the way of a folder the command makes",
          Refusal::kNotPlainFile);
    }
    journal->folders.push_back(Folder_Entry{true, path});
  }
  for (const std::string& folder : plan.gone_folders) {
    const std::string path = Is_Inside_Path(folder) ? exact(folder) : std::string();
    if (path.empty() || Way_To(paths, path + "\\x", why) != Way::kPlain) {
      return refuse(
          Error_Kind::Conflict,
          platform::Quoted(folder_ + folder) + " is no plain folder inside the game folder",
          Refusal::kNotPlainFile);
    }
    journal->folders.push_back(Folder_Entry{false, path});
  }
  auto below_made = [&](const std::string& path) {
    for (const Folder_Entry& d : journal->folders) {
      if (d.made && path.size() > d.path.size() &&
          platform::Same_Game_Path(path.substr(0, d.path.size()), d.path) &&
          path[d.path.size()] == '\\') {
        return true;
      }
    }
    return false;
  };
  for (size_t i = 0; i < plan.files.size(); ++i) {
    const Plan::File& f = plan.files[i];
    if (!Is_Inside_Path(f.path) || (!f.keep.empty() && !Is_Inside_Path(f.keep))) {
      return refuse(Error_Kind::Invalid_Value, platform::Quoted(f.path) +
                                                   " names no file inside the game folder " +
                                                   platform::Quoted(folder_));
    }
    File_Entry entry;
    entry.path = exact(f.path);
    entry.keep = f.keep.empty() ? std::string() : exact(f.keep);
    for (const File_Entry& other : journal->files) {
      if (platform::Same_Game_Path(other.path, entry.path)) {
        return refuse(Error_Kind::Invalid_Value, platform::Quoted(f.path) + " is named twice");
      }
    }
    const std::string shown = platform::Quoted(folder_ + entry.path);
    const Way way = Way_To(paths, entry.path, why);
    if (way == Way::kUnsafe) {
      return refuse(Error_Kind::Conflict, "cannot change " + shown + ": " + why,
                    Refusal::kNotPlainFile);
    }
    if (way == Way::kMissing && !below_made(entry.path)) {
      return refuse(Error_Kind::Not_Found,
                    "cannot change " + shown + ": its folder does not exist");
    }
    const platform::File_State state = State(paths.File(entry.path));
    switch (state.kind) {
      case platform::File_State::kMissing:
      case platform::File_State::kFile:
        break;
      case platform::File_State::kFolder:
        return refuse(Error_Kind::Conflict,
                      shown + " is a folder, where the command expects a file",
                      Refusal::kNotPlainFile);
      case platform::File_State::kLink:
        return refuse(Error_Kind::Conflict,
                      shown +
                          " is a link; the installer changes plain files only, never what a "
                          "link leads to",
                      Refusal::kNotPlainFile);
      case platform::File_State::kOther:
        return refuse(Error_Kind::Conflict, shown + " is not a plain file", Refusal::kNotPlainFile);
    }
    if (state.kind == platform::File_State::kFile &&
        platform::Is_Read_Only(paths.File(entry.path))) {
      return refuse(Error_Kind::No_Permission,
                    shown + " is read-only; the command would have to change it",
                    Refusal::kReadOnly);
    }
    journal->files.push_back(entry);
  }
  // A file that another command holds (a snapshot of another nonce beside
  // it) is refused before this command marks anything.
  for (const File_Entry& f : journal->files) {
    if (Way_To(paths, f.path, why) != Way::kPlain) continue;
    const std::string held = platform::Held_By_Transaction(paths.File(f.path));
    if (!held.empty()) return refuse(Error_Kind::Busy, held, Refusal::kCutShort);
  }
  platform::Failure not_written;
  if (!Write_Journal(paths, *journal, not_written)) {
    // The lock is held and no journal stood before: one there now is this
    // one, put in place before its folder could be pushed to the disk.
    platform::Delete_Native(paths.Journal_Path());
    return Fail(not_written, "cannot begin the command: " + not_written.text + unchanged);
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
      const platform::Failure cause = Cause();
      Rollback();
      return Fail(cause, cause.text + unchanged);
    }
  }
  if (plan.scratch) {
    const std::string scratch = paths.Scratch(*journal_);
    if (!platform::Make_One_Folder(scratch)) {
      const platform::Failure cause = Cause("cannot make a scratch folder in the game folder");
      Rollback();
      return Fail(cause, cause.text + unchanged);
    }
    scratch_ = folder_ + ".tarvick-" + journal_->nonce + ".scratch\\";
  }
  return true;
}

bool Transaction::Open() {
  Clear_Failure();
  if (!Active() || journal_->state != Journal::kPrepare) {
    return Fail(Error_Kind::Invalid_Value,
                "no prepared transaction on " + platform::Quoted(folder_));
  }
  Paths paths{native_};
  Journal& journal = *journal_;
  auto failed = [&](const platform::Failure& why, Refusal refusal = Refusal::kNone) {
    Rollback();
    return Fail(why, why.text + "; nothing was changed", refusal);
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
    if (!taken) return failed(Cause("cannot keep the state of " + platform::Quoted(file)));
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
      return failed(
          {platform::Quoted(file) + " is no longer a plain file", Error_Kind::Conflict, 0},
          Refusal::kNotPlainFile);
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
        return failed(Cause("cannot read " + platform::Quoted(file)));
      o.hashed = true;
      o.hash = hash.hash;
    }
    const platform::File_State snapshot = State(paths.Snapshot(journal, f.path));
    if (snapshot.kind != platform::File_State::kFile) {
      return failed(
          {"the snapshot of " + platform::Quoted(file) + " is gone", Error_Kind::Not_Found, 0});
    }
    f.snapshot = Version::Of(snapshot);
  }
  std::set<std::string> folders;
  for (const File_Entry& f : journal.files)
    folders.insert(platform::Folder_Part(paths.File(f.path)));
  platform::Failure why;
  if (!Sync_All(folders, why)) {
    return failed(Told(why, "cannot keep the state of the game files: " + why.text));
  }
  journal.state = Journal::kOpen;
  if (!Write()) {
    const platform::Failure reason = failure_;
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
  platform::Failure why;
  if (!Write_Journal(Paths{native_}, *journal_, why)) return Fail(why, why.text);
  return true;
}

int Transaction::Entry_Of(const std::string& path) const {
  if (!Active()) return -1;
  for (size_t i = 0; i < journal_->files.size(); ++i) {
    if (platform::Same_Game_Path(journal_->files[i].path, path)) return static_cast<int>(i);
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
    return Fail(
        Error_Kind::Invalid_Value,
        "the command wrote " + platform::Quoted(journal_->files[entry].path) + " too often");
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
      same = platform::Same_Native_Name(my_name, name) &&
             folder.kind == platform::File_State::kFolder &&
             platform::Same_File_State(folder, State(platform::Folder_Part(mine)));
    }
    if (!same) continue;
    if (journal_->state != Journal::kOpen) {
      return platform::Fail(
          Error_Kind::Invalid_Value,
          "cannot replace " + platform::Quoted(native_target) + ": its transaction has not begun");
    }
    if (!Add_Version(i, Version::Of(copy))) {
      platform::Restore_Error(failure_);
      return false;
    }
    return true;
  }
  return true;
}

bool Transaction::Put(const std::string& path, const std::string& staged) {
  const int i = Entry_Of(path);
  if (i < 0 || journal_->state != Journal::kOpen)
    return Fail(Error_Kind::Invalid_Value, "cannot put " + platform::Quoted(path) +
                                               " in place: it is not a file of the command");
  const std::string from = platform::Native_Path(staged);
  const platform::File_State state = State(from);
  if (state.kind != platform::File_State::kFile) {
    return Fail(Error_Kind::Conflict, "cannot put " + platform::Quoted(path) + " in place: " +
                                          platform::Quoted(staged) + " is no plain file");
  }
  if (!Add_Version(static_cast<size_t>(i), Version::Of(state))) return false;
  if (!platform::Rename_Native(from, natives_[i])) {
    return Fail(Cause("cannot put " + platform::Quoted(folder_ + path) + " in place"));
  }
  edits_.Refresh();
  return true;
}

bool Transaction::Apply(const std::vector<Step>& steps) {
  if (!Active() || journal_->state != Journal::kOpen)
    return Fail(Error_Kind::Invalid_Value, "cannot change files: no command is open");
  std::vector<int> entries;
  std::vector<std::string> froms;
  for (const Step& step : steps) {
    const int i = Entry_Of(step.path);
    if (i < 0) {
      return Fail(Error_Kind::Invalid_Value, "cannot change " + platform::Quoted(step.path) +
                                                 ": it is not a file of the command");
    }
    std::vector<Version>& versions = journal_->files[static_cast<size_t>(i)].versions;
    if (versions.size() + 1 >= 64) {
      return Fail(Error_Kind::Invalid_Value,
                  "the command wrote " +
                      platform::Quoted(journal_->files[static_cast<size_t>(i)].path) +
                      " too often");
    }
    if (step.staged.empty()) {
      const platform::File_State state = State(natives_[static_cast<size_t>(i)]);
      if (state.kind == platform::File_State::kMissing) {
        entries.push_back(-1);
        froms.emplace_back();
        continue;
      }
      if (state.kind != platform::File_State::kFile)
        return Fail(
            Error_Kind::Conflict,
            "cannot delete " + platform::Quoted(folder_ + step.path) + ": it is no plain file",
            Refusal::kNotPlainFile);
      versions.push_back(Version());
      froms.emplace_back();
    } else {
      const std::string from = platform::Native_Path(step.staged);
      const platform::File_State state = State(from);
      if (state.kind != platform::File_State::kFile)
        return Fail(Error_Kind::Conflict, "cannot put " + platform::Quoted(step.path) +
                                              " in place: " + platform::Quoted(step.staged) +
                                              " is no plain file");
      versions.push_back(Version::Of(state));
      froms.push_back(from);
    }
    entries.push_back(i);
  }
  if (!Write()) return false;
  for (size_t k = 0; k < steps.size(); ++k) {
    if (entries[k] < 0) continue;
    const std::string& native = natives_[static_cast<size_t>(entries[k])];
    if (froms[k].empty() ? !platform::Delete_Native(native)
                         : !platform::Rename_Native(froms[k], native)) {
      return Fail(Cause((froms[k].empty() ? "cannot delete " : "cannot put in place ") +
                        platform::Quoted(folder_ + steps[k].path)));
    }
  }
  edits_.Refresh();
  return true;
}

bool Transaction::Move(const std::string& from, const std::string& to) {
  const int i = Entry_Of(from), j = Entry_Of(to);
  if (i < 0 || j < 0 || journal_->state != Journal::kOpen)
    return Fail(Error_Kind::Invalid_Value,
                "cannot move " + platform::Quoted(from) + ": it is not a file of the command");
  const platform::File_State state = State(natives_[i]);
  if (state.kind != platform::File_State::kFile) {
    return Fail(Error_Kind::Conflict,
                "cannot move " + platform::Quoted(folder_ + from) + ": it is no plain file",
                Refusal::kNotPlainFile);
  }
  journal_->files[j].versions.push_back(Version::Of(state));
  if (!Add_Version(static_cast<size_t>(i), Version())) return false;
  if (!platform::Rename_Native(natives_[i], natives_[j])) {
    return Fail(Cause("cannot rename " + platform::Quoted(folder_ + from)));
  }
  edits_.Refresh();
  return true;
}

bool Transaction::Remove(const std::string& path) {
  const int i = Entry_Of(path);
  if (i < 0 || journal_->state != Journal::kOpen)
    return Fail(Error_Kind::Invalid_Value,
                "cannot delete " + platform::Quoted(path) + ": it is not a file of the command");
  const platform::File_State state = State(natives_[i]);
  if (state.kind == platform::File_State::kMissing) return true;
  if (state.kind != platform::File_State::kFile) {
    return Fail(Error_Kind::Conflict,
                "cannot delete " + platform::Quoted(folder_ + path) + ": it is no plain file",
                Refusal::kNotPlainFile);
  }
  if (!Add_Version(static_cast<size_t>(i), Version())) return false;
  if (!platform::Delete_Native(natives_[i])) {
    return Fail(Cause("cannot delete " + platform::Quoted(folder_ + path)));
  }
  edits_.Refresh();
  return true;
}

bool Transaction::Make_Folder(const std::string& folder) {
  if (!Active()) {
    return Fail(Error_Kind::Invalid_Value,
                "no transaction on " + platform::Quoted(folder_) + " is running");
  }
  const std::string native = platform::Native_Path(folder_ + folder);
  for (const Folder_Entry& d : journal_->folders) {
    if (!d.made || Paths{native_}.File(d.path) != native) continue;
    if (State(native).kind == platform::File_State::kFolder) return true;
    if (!platform::Make_One_Folder(native)) {
      return Fail(Cause("cannot make the folder " + platform::Quoted(folder_ + folder)));
    }
    return true;
  }
  return Fail(Error_Kind::Invalid_Value,
              "the folder " + platform::Quoted(folder) + " is not one the command makes");
}

bool Transaction::Commit() {
  Clear_Failure();
  if (!Active() || journal_->state != Journal::kOpen) {
    return Fail(Error_Kind::Invalid_Value,
                "no transaction on " + platform::Quoted(folder_) + " is running");
  }
  Paths paths{native_};
  Journal& journal = *journal_;
  // The reason the command could not finish, and what became of its changes.
  auto unfinished = [&](const platform::Failure& why) {
    const bool undone = Rollback();
    return Fail(why, "cannot finish the command: " + why.text +
                         (undone ? "; every change of the command was undone" : "; " + Error()));
  };
  // Every rename is pushed to the disk before the command counts as done.
  platform::Failure why;
  if (!Sync_All(Folders_Of(paths, journal), why)) return unfinished(why);
  journal.state = Journal::kCommitted;
  if (!Write()) {
    journal.state = Journal::kOpen;
    return unfinished(platform::Failure(failure_));
  }
  platform::Failure left;
  auto step = [&](bool ok) {
    if (!ok && left.text.empty()) left = Cause();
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
  if (left.text.empty() && journal.scratch &&
      State(paths.Scratch(journal)).kind == platform::File_State::kFolder) {
    step(platform::Remove_Tree(paths.Scratch(journal)));
  }
  // The edits are over: the files' lock files, which stand in the folders
  // that may go, go first (the committed journal still keeps every other
  // program's edits out).
  edits_.Release();
  if (left.text.empty()) step(Remove_Gone_Folders(paths, journal));
  if (left.text.empty()) step(Sync_All(Folders_Of(paths, journal), left));
  if (left.text.empty()) step(platform::Delete_Native(paths.Journal_Path()));
  if (left.text.empty()) step(platform::Sync_Native_Folder(paths.game));
  if (!left.text.empty()) {
    note_ = "The command is done, but what it kept while it ran is not all gone (" + left.text +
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
  if (!ok) {
    failure_ = platform::Failure{undone.message, undone.kind, undone.system_code};
    refusal_ = Refusal::kCutShort;
  }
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

}  // namespace install
