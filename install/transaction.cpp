#include "install/transaction.h"

#include <algorithm>

#include "install/journal.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/lock.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace install {

namespace {

// Why the platform call that failed last failed: the platform layer's
// reason, which names the file.
std::string Reason() {
  return platform::Error().empty() ? platform::System_Reason() : platform::Error();
}

std::string Snapshot_Of(const std::string& file) {
  return file + kSnapshotSuffix;
}
// A copied snapshot is written here first and renamed into place when complete.
std::string Part_Of(const std::string& file) {
  return Snapshot_Of(file) + ".part";
}

bool Same_Name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) {
      if (platform::Is_Separator(c)) return '\\';
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The journal is written under a second name of its own and renamed into
// place, so that a command killed while it writes one leaves no nameless
// copy behind: the next recovery deletes a stale one by its name.
std::string New_Journal(const std::string& folder) {
  return folder + kJournalName + ".new";
}

bool Write_Journal(const std::string& folder, const Journal& journal, std::string& error) {
  const std::string path = folder + kJournalName;
  const std::string fresh = New_Journal(folder);
  if (platform::Is_Symbolic_Link(path)) {
    error = "Cannot write the journal " + platform::Quoted(path) + ": a symbolic link stands there";
    return false;
  }
  const std::string text = Journal_Text(journal);
  bool ok = platform::Delete_File(fresh);
  if (ok) {
    platform::File out = platform::File::Create_Exclusive(fresh);
    ok = out.Is_Open() && out.Write(text.data(), text.size()) && out.Sync();
    ok = out.Close() && ok;
    ok = ok && platform::Rename_File(fresh, path);
  }
  if (!ok) {
    error = "Cannot write the journal: " + Reason();
    platform::Delete_File(fresh);
    return false;
  }
  platform::Sync_Folder(folder);
  return true;
}

bool Delete_Journal(const std::string& folder, std::string& error) {
  const std::string path = folder + kJournalName;
  if (!platform::Delete_File(path)) {
    error = Reason();
    return false;
  }
  platform::Sync_Folder(folder);
  return true;
}

// Puts one file back as the journal entry keeps it. Running it again after
// it succeeded, or after it was cut short, changes nothing more.
bool Restore(const std::string& folder, const Journal_Entry& entry, std::string& error) {
  const std::string file = folder + entry.path;
  const std::string snapshot = Snapshot_Of(file);
  if (!platform::Delete_File(Part_Of(file))) {
    error = Reason();
    return false;
  }
  if (entry.kind == Journal_Entry::kAbsent) {
    if (!platform::Delete_File(file)) {
      error = Reason() + " (the command created it)";
      return false;
    }
    return true;
  }
  if (!platform::Path_Exists(snapshot)) return true;  // put back already, or never taken
  if (entry.kind == Journal_Entry::kRename) {
    // The file is still the one kept: only the second name goes. (A rename
    // between two names of one file would do nothing at all.)
    if (platform::Same_File(snapshot, file)) {
      if (platform::Delete_File(snapshot)) return true;
      error = Reason();
      return false;
    }
    if (platform::Rename_File(snapshot, file)) return true;
    error = "cannot put back " + platform::Quoted(file) + ": " + Reason();
    return false;
  }
  // A symbolic link: its target gets the kept bytes back, the link stays.
  std::string kept, now;
  const bool same = platform::Read_Whole_File(snapshot, kept) &&
                    platform::Read_Whole_File(file, now) && kept == now;
  if (!same && !platform::Replace_With_Copy(file, snapshot)) {
    error = "cannot put back " + platform::Quoted(file) + ": " + Reason();
    return false;
  }
  if (!platform::Delete_File(snapshot)) {
    error = Reason();
    return false;
  }
  return true;
}

// Deletes what an entry keeps, once the command is done.
bool Discard(const std::string& folder, const Journal_Entry& entry, std::string& error) {
  const std::string file = folder + entry.path;
  for (const std::string& name : {Part_Of(file), Snapshot_Of(file)}) {
    if (!platform::Delete_File(name)) {
      error = Reason();
      return false;
    }
  }
  return true;
}

// A process that was killed while it replaced a game file leaves the new
// copy it was writing beside the file, under the name the platform layer
// gives such copies (".gsl-<process>-<serial>.<name>.tmp"). They are deleted from
// the folders of the journal's files.
void Delete_Left_Copies(const std::string& folder, const Journal& journal) {
  const std::string prefix = platform::Format(".gsl-%ld-", journal.process);
  std::vector<std::string> folders = {folder};
  for (const Journal_Entry& entry : journal.entries) {
    const std::string inner = folder + platform::Folder_Part(entry.path);
    if (std::find(folders.begin(), folders.end(), inner) == folders.end()) folders.push_back(inner);
  }
  for (const std::string& where : folders) {
    std::vector<std::string> names;
    if (!platform::List_Folder(where, names)) continue;
    for (const std::string& name : names) {
      if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size() + 4 &&
          name.compare(name.size() - 4, 4, ".tmp") == 0) {
        platform::Delete_File(where + name);
      }
    }
  }
}

// Undoes or finishes the command of a journal read from the folder; the
// caller holds the lock.
Recovery Apply(const std::string& folder, const Journal& journal) {
  const std::string path = folder + kJournalName;
  Recovery recovery;
  std::string error;
  bool ok = true;
  for (const Journal_Entry& entry : journal.entries) {
    const bool done =
        journal.committed ? Discard(folder, entry, error) : Restore(folder, entry, error);
    ok = ok && done;
  }
  if (!journal.committed) Delete_Left_Copies(folder, journal);
  // An edit killed halfway may also have left its lock file beside a file.
  for (const Journal_Entry& entry : journal.entries) {
    platform::Clear_Killed_Edits(folder + entry.path);
  }
  if (ok) ok = Delete_Journal(folder, error);
  if (!ok) {
    recovery.outcome = Recovery::kFailed;
    recovery.message = "A command on the game folder was cut short, and what it left could not " +
                       std::string("all be dealt with: ") + error +
                       ". The installer tries again when it next starts.";
    return recovery;
  }
  if (journal.committed) {
    recovery.outcome = Recovery::kFinished;
    recovery.message =
        "A command on the game folder was cut short after it had made all its "
        "changes; its snapshots are now deleted (journal " +
        path + ").";
  } else {
    recovery.outcome = Recovery::kRolledBack;
    recovery.message =
        "A command on the game folder was cut short; it has been undone, and the "
        "game files are as they were before it (journal " +
        path + ").";
  }
  return recovery;
}

// Recovery with the lock held.
Recovery Recover_Held(const std::string& folder) {
  const std::string path = folder + kJournalName;
  Recovery recovery;
  platform::Delete_File(New_Journal(folder));
  if (!platform::Path_Exists(path)) return recovery;
  std::string text, why;
  Journal journal;
  if (!platform::Read_Whole_File(path, text)) {
    why = Reason();
  } else if (Parse_Journal(text, journal, why)) {
    return Apply(folder, journal);
  }
  recovery.outcome = Recovery::kFailed;
  recovery.message = "The journal " + path + " of a command cut short is damaged (" + why +
                     "), so the installer cannot tell what to undo, and changes nothing. Check "
                     "the game files, then delete it.";
  return recovery;
}

std::string Lock_Error(const platform::Folder_Lock& lock, const std::string& path, int wait_ms) {
  if (lock.Busy()) {
    return platform::Format(
        "Another program is changing the game folder: it holds the lock file %s. Waited %d "
        "seconds; try again when it has finished.",
        platform::Quoted(path).c_str(), wait_ms / 1000);
  }
  return "Cannot lock the game folder: " + Reason();
}

}  // namespace

Transaction::Transaction(const std::string& game_folder, int lock_wait_ms)
    : folder_(platform::With_Trailing_Separator(game_folder)), lock_wait_ms_(lock_wait_ms) {}

Transaction::~Transaction() {
  if (active_) Rollback();
}

bool Transaction::Begin(const std::vector<std::string>& files) {
  platform::Clear_Error();
  error_.clear();
  note_.clear();
  if (active_) {
    error_ = "A transaction on " + platform::Quoted(folder_) + " is already running.";
    return false;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (!Is_Inside_Path(files[i])) {
      error_ = platform::Quoted(files[i]) + " names no file inside the game folder " +
               platform::Quoted(folder_) + ".";
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      if (Same_Name(files[i], files[j])) {
        error_ = platform::Quoted(files[i]) + " is named twice.";
        return false;
      }
    }
  }
  const std::string lock_path = folder_ + kLockName;
  if (!lock_.Acquire(lock_path, lock_wait_ms_)) {
    error_ = Lock_Error(lock_, lock_path, lock_wait_ms_);
    return false;
  }
  const Recovery left = Recover_Held(folder_);
  if (left.outcome == Recovery::kFailed) {
    error_ = left.message;
    lock_.Release();
    return false;
  }
  note_ = left.message;

  Journal journal;
  journal.process = platform::Process_Id();
  for (const std::string& relative : files) {
    const std::string file = folder_ + relative;
    Journal_Entry entry;
    entry.path = relative;
    if (!platform::Path_Exists(file)) {
      entry.kind = Journal_Entry::kAbsent;
    } else if (platform::Is_Folder(file)) {
      error_ = platform::Quoted(file) +
               " is a folder, where the command expects a file. Nothing was changed.";
    } else if (platform::Is_Read_Only(file)) {
      error_ = platform::Quoted(file) +
               " is read-only; the command would have to change it. Nothing was changed.";
    } else {
      entry.kind =
          platform::Is_Symbolic_Link(file) ? Journal_Entry::kWrite : Journal_Entry::kRename;
    }
    for (const std::string& name : {Snapshot_Of(file), Part_Of(file)}) {
      if (error_.empty() && platform::Path_Exists(name)) {
        error_ = platform::Quoted(name) + " is in the way: the installer keeps its snapshot of " +
                 platform::Quoted(file) + " under that name. Move it away. Nothing was changed.";
      }
    }
    if (!error_.empty()) {
      lock_.Release();
      return false;
    }
    journal.entries.push_back(entry);
  }
  // The journal comes first: a snapshot that it lists but that was never
  // taken means that its file has not changed.
  if (!Write_Journal(folder_, journal, error_)) {
    error_ += ". Nothing was changed.";
    lock_.Release();
    return false;
  }
  journal_ = journal;
  active_ = true;
  std::vector<std::string> folders = {folder_};
  for (const Journal_Entry& entry : journal.entries) {
    if (entry.kind == Journal_Entry::kAbsent) continue;
    const std::string file = folder_ + entry.path;
    const std::string snapshot = Snapshot_Of(file);
    bool taken = entry.kind == Journal_Entry::kRename && platform::Hard_Link(file, snapshot);
    if (!taken) {
      // No second name to be had: a complete copy, renamed into place.
      taken = platform::Copy_File_Synced(file, Part_Of(file)) &&
              platform::Rename_File(Part_Of(file), snapshot);
    }
    if (!taken) {
      const std::string reason = Reason();
      Rollback();
      error_ = "Cannot keep the state of " + platform::Quoted(file) + ": " + reason +
               ". Nothing was changed.";
      return false;
    }
    const std::string inner = platform::Folder_Part(file);
    if (std::find(folders.begin(), folders.end(), inner) == folders.end()) folders.push_back(inner);
  }
  for (const std::string& where : folders) platform::Sync_Folder(where);
  return true;
}

bool Transaction::Commit() {
  error_.clear();
  if (!active_) {
    error_ = "No transaction on " + platform::Quoted(folder_) + " is running.";
    return false;
  }
  Journal committed = journal_;
  committed.committed = true;
  std::string why;
  if (!Write_Journal(folder_, committed, why)) {
    const bool undone = Rollback();
    error_ = "Cannot finish the command: " + why +
             (undone ? ". Every change of the command was undone." : ". " + error_);
    return false;
  }
  std::string left;
  bool clean = true;
  for (const Journal_Entry& entry : journal_.entries) {
    clean = Discard(folder_, entry, left) && clean;
  }
  if (clean) clean = Delete_Journal(folder_, left);
  if (!clean) {
    note_ = "The command is done, but " + left + ". It is deleted when the installer next starts.";
  }
  Finish();
  return true;
}

bool Transaction::Rollback() {
  error_.clear();
  if (!active_) return true;
  bool ok = true;
  for (const Journal_Entry& entry : journal_.entries) {
    std::string why;
    if (!Restore(folder_, entry, why)) {
      if (ok) error_ = "Cannot undo the command: " + why;
      ok = false;
    }
  }
  if (ok) {
    std::string why;
    if (!Delete_Journal(folder_, why)) {
      note_ = "The game files are as they were, but " + why +
              ". It is dealt with when the installer next starts.";
    }
  } else {
    error_ += ". The journal " + folder_ + kJournalName +
              " stays, and the installer tries again when it next starts.";
  }
  Finish();
  return ok;
}

void Transaction::Finish() {
  active_ = false;
  journal_ = Journal();
  lock_.Release();
}

Recovery Recover(const std::string& game_folder, int lock_wait_ms) {
  const std::string folder = platform::With_Trailing_Separator(game_folder);
  // A lock file or a new journal alone are left by a command killed before
  // its first edit: they are cleared as well.
  if (!platform::Path_Exists(folder + kJournalName) && !platform::Path_Exists(folder + kLockName) &&
      !platform::Path_Exists(New_Journal(folder))) {
    return Recovery();
  }
  platform::Folder_Lock lock;
  const std::string lock_path = folder + kLockName;
  if (!lock.Acquire(lock_path, lock_wait_ms)) {
    Recovery recovery;
    if (lock.Busy()) return recovery;  // the journal is that of a command running now
    recovery.outcome = Recovery::kFailed;
    recovery.message = Lock_Error(lock, lock_path, lock_wait_ms);
    return recovery;
  }
  return Recover_Held(folder);
}

}  // namespace install
