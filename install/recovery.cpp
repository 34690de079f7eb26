// The recovery of a cut-short command: reading its journal, checking every
// file, then undoing or finishing it; and Inspect, which only reports.
#include "install/recovery.h"

#include <algorithm>
#include <cstdlib>

#include "install/examine.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/live_transaction.h"
#include "platform/path.h"

namespace install {

namespace detail {

namespace {

constexpr uint64_t kMaxJournalSize = 1024 * 1024;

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
  recovery.kind = platform::Error_Kind::Malformed;
  const std::string head = "the journal " + platform::Quoted(path) + " of a command cut short ";
  const std::string tail =
      "; nothing was changed; check the game files, then delete it (and the snapshots "
      "\"*.tarvick-snapshot\" beside the files) when no command is running";
  if (state.kind != platform::File_State::kFile) {
    recovery.kind = platform::Error_Kind::Conflict;
    recovery.message = head + "is a link or not a plain file, so it is not trusted" + tail;
    return recovery;
  }
  if (state.links > 1) {
    recovery.kind = platform::Error_Kind::Conflict;
    recovery.message = head + "has another name somewhere, so it is not trusted" + tail;
    return recovery;
  }
  if (state.size > kMaxJournalSize) {
    recovery.message = head + "is far too large to be one, so it is not trusted" + tail;
    return recovery;
  }
  std::string text, why;
  if (!platform::Read_Whole_File(path, text)) {
    const platform::Failure cause = Cause();
    recovery.kind = cause.kind;
    recovery.system_code = cause.system_code;
    recovery.message = head + "cannot be read: " + cause.text + tail;
    return recovery;
  }
  if (!Parse_Journal(text, journal, why)) {
    recovery.message = head + "is not one this installer wrote (" + why + ")" + tail;
    return recovery;
  }
  recovery.outcome = Recovery::kNothing;
  recovery.kind = platform::Error_Kind::None;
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

}  // namespace

Recovery Resolve(const Paths& paths, const Journal& journal, Recovery_Mode mode) {
  Recovery recovery;
  const std::string journal_path = paths.Journal_Path();
  std::vector<Look> looks;
  std::string why;
  if (!Examine(paths, journal, looks, why)) {
    recovery.outcome = Recovery::kRefused;
    recovery.kind = platform::Error_Kind::Malformed;
    recovery.message = "the journal " + platform::Quoted(journal_path) +
                       " of a command that was cut short cannot be trusted: " + why +
                       "; nothing was changed; check the game files, then delete the journal "
                       "and the snapshots beside the files";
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
    recovery.kind = platform::Error_Kind::Conflict;
    recovery.message =
        "a command on the game folder was cut short (journal " + platform::Quoted(journal_path) +
        "), and another program has changed " + list +
        " since; nothing was changed: the journal and the snapshots stay, and no edit of these "
        "files runs until you decide; \"gsl recover GAME\" shows every file, \"gsl recover "
        "--undo GAME\" puts back what the command changed and keeps the other program's "
        "files, \"gsl recover --keep GAME\" keeps every file as it is now";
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
      const platform::Failure cause = Cause();
      recovery.outcome = Recovery::kBusy;
      recovery.kind = cause.kind;
      recovery.system_code = cause.system_code;
      recovery.message = "cannot deal with the journal " + platform::Quoted(journal_path) +
                         " of a command cut short now: " + cause.text + "; nothing was changed";
      return recovery;
    }
  }
  platform::Failure error;
  auto step = [&](bool ok) {
    if (!ok && error.text.empty()) error = Cause();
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
          step(platform::Fail(platform::Error_Kind::Conflict,
                              platform::Quoted(keep) + " is in the way of the snapshot " +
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
  if (error.text.empty() && journal.scratch &&
      State(paths.Scratch(journal)).kind == platform::File_State::kFolder) {
    step(platform::Remove_Tree(paths.Scratch(journal)));
  }
  if (error.text.empty() && journal.state == Journal::kCommitted) {
    step(Remove_Gone_Folders(paths, journal));
  }
  if (error.text.empty()) step(Sync_All(Folders_Of(paths, journal), error));
  if (error.text.empty()) step(platform::Delete_Native(journal_path));
  if (error.text.empty()) step(platform::Sync_Native_Folder(paths.game));
  if (!error.text.empty()) {
    recovery.outcome = Recovery::kRefused;
    recovery.kind = error.kind;
    recovery.system_code = error.system_code;
    recovery.message =
        "a command on the game folder was cut short, and what it left could not "
        "all be dealt with: " +
        error.text + "; the journal " + platform::Quoted(journal_path) +
        " stays, and the installer tries again when it next starts";
    return recovery;
  }
  const std::string shown = " (journal " + platform::Quoted(journal_path) + ")";
  if (journal.state == Journal::kCommitted) {
    recovery.outcome = Recovery::kFinished;
    recovery.message =
        "a command on the game folder was cut short after it had made all its changes; it "
        "has been finished" +
        shown;
  } else if (journal.state == Journal::kPrepare) {
    recovery.outcome = Recovery::kRolledBack;
    recovery.message =
        "a command on the game folder was cut short before it changed anything; what it had "
        "begun has been cleared" +
        shown;
  } else if (mode == Recovery_Mode::kKeep) {
    recovery.outcome = Recovery::kKept;
    recovery.message = "the files of the command that was cut short are kept as they are now" +
                       shown + "; its snapshots are deleted";
  } else {
    recovery.outcome = Recovery::kRolledBack;
    recovery.message =
        "a command on the game folder was cut short; it has been undone, and the game files "
        "are as they were before it" +
        shown;
    for (const std::string& aside : set_aside) {
      recovery.message += "; another program's changes stay, and the file before the command is " +
                          platform::Quoted(aside);
    }
  }
  return recovery;
}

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
    recovery.kind = platform::Error_Kind::Busy;
    recovery.message = platform::Format(
                           "a command of process %ld is still running on the game "
                           "folder (its journal ",
                           journal.holder.id) +
                       platform::Quoted(paths.Journal_Path()) +
                       "); it is not cut short, whatever became of its lock file; try again "
                       "when it has finished";
    return recovery;
  }
  Recovering recovering(paths, journal);
  return Resolve(paths, journal, mode);
}

}  // namespace detail

using namespace detail;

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
    const platform::Failure why = Lock_Error(lock, lock_path);
    recovery.outcome = Recovery::kBusy;
    recovery.kind = why.kind;
    recovery.system_code = why.system_code;
    recovery.message = why.text;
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
    recovery.kind = platform::Error_Kind::Busy;
    recovery.message = platform::Format(
        "a command of process %ld is running on the game folder "
        "(its journal %s)",
        journal.holder.id, journal_path.c_str());
    return recovery;
  }
  std::vector<Look> looks;
  std::string why;
  if (!Examine(paths, journal, looks, why)) {
    recovery.outcome = Recovery::kRefused;
    recovery.kind = platform::Error_Kind::Malformed;
    recovery.message = "the journal " + journal_path +
                       " of a command that was cut short cannot be trusted: " + why;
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
  if (foreign) recovery.kind = platform::Error_Kind::Conflict;
  recovery.message = "a command on the game folder was cut short " +
                     std::string(states[journal.state]) + " (journal " + journal_path + ")";
  if (journal.state == Journal::kCommitted) recovery.outcome = Recovery::kFinished;
  return recovery;
}

}  // namespace install
