// Transactions on a game folder: a command changes the game's files all or
// nothing, and a command cut short by a crash or a power loss is undone the
// next time a program starts on the folder, as far as that can be proven
// safe. The steps, in order:
//
//   Lock()     takes the folder's lock (tarvick.lock) and deals with a journal
//              that a command cut short left (see Recover). The caller then
//              reads the state of the folder and plans, under the lock.
//   Prepare()  takes the edit lock of every file the command may change and
//              writes the journal (state "prepare", synced): from here on the
//              files are marked, and no other program edits them.
//   Open()     keeps each file as it is: a second name beside it (a hard
//              link; a copy where the file system has none), then journals
//              each original's identity and the snapshot's (state "open").
//   edits      Put / Move / Remove and folders made or removed, each journaled
//              before it is done; and the library's own replacements of the
//              files, which journal their new copy through the platform's
//              hook before they rename it into place.
//   Commit()   syncs every folder involved, marks the journal committed,
//              deletes the snapshots (or keeps one as another file, "keep"),
//              syncs again and deletes the journal.
//   Rollback() proves every file is still the original or one of the
//              command's own versions, then puts each back; a file another
//              program changed meanwhile is left alone and the journal stays.
//
// Paths given to the transaction are relative to the game folder. Files are
// plain files: a link (or a folder) where one of them should be, or a
// folder on the way that is a link, is refused before anything is done.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "install/journal.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/live_transaction.h"
#include "platform/lock.h"

namespace install {

inline constexpr const char* kJournalName = platform::kJournalName;
inline constexpr char kLockName[] = "tarvick.lock";
inline constexpr const char* kSnapshotSuffix = platform::kSnapshotSuffix;
// How long a command waits for another program's command on the same folder.
inline constexpr int kDefaultLockWaitMs = 10000;

// What the command plans to touch.
struct Plan {
  struct File {
    std::string path;
    std::string keep;  // where the file's snapshot goes at commit; "" to delete it
  };
  std::vector<File> files;
  // Folders that do not exist and that the command may make (in the order
  // it makes them), and folders that exist and that its commit removes when
  // they are empty then (after the snapshots beside its files are gone).
  std::vector<std::string> made_folders;
  std::vector<std::string> gone_folders;
  // A scratch folder of the command's own in the game folder (Scratch()).
  bool scratch = false;
};

// What a failure refuses, where its kind alone does not tell what the user
// should do about it.
enum class Refusal {
  kNone,
  kNoGame,          // Not_Found: the folder holds no scenery library
  kReadOnly,        // No_Permission: a file has the read-only attribute
  kNotPlainFile,    // Conflict: a link, a folder or a device where a file belongs
  kChangedByOther,  // Conflict: another program changed a file the command rebuilds
  kCutShort,        // a command cut short (or another program's) holds a file
};

// What became of a journal that a command left.
struct Recovery {
  enum Outcome {
    kNothing,     // no journal: the folder is as the last command left it
    kRolledBack,  // a command cut short was undone
    kFinished,    // a command cut short after its commit was finished
    kKept,        // the files were kept as they are (recover --keep)
    kBusy,        // another program's command is running; nothing was touched
    kConflict,    // a file was changed since by another program: nothing done
    kRefused,     // the journal or a snapshot cannot be trusted: nothing done
  };
  Outcome outcome = kNothing;
  std::string message;  // empty for kNothing
  // For kBusy, kConflict and kRefused: the kind of the failure (Busy,
  // Conflict, Malformed for a journal that cannot be trusted, or the
  // system's) and the system's code.
  platform::Error_Kind kind = platform::Error_Kind::None;
  int system_code = 0;
  // One line per file of the journal: its path and what became of it (or,
  // when nothing was done, what it is now).
  std::vector<std::string> files;
};

enum class Recovery_Mode {
  kProven,  // act only when every file is the original or the command's own
  kUndo,    // put back every file still the command's own; keep the others
  kKeep,    // keep every file as it is now; only the snapshots go
};

class Transaction : public platform::Live_Transaction {
 public:
  explicit Transaction(const std::string& game_folder, int lock_wait_ms = kDefaultLockWaitMs);
  // Rolls back a transaction that was begun and neither committed nor
  // rolled back, and lets go of the lock.
  ~Transaction() override;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool Lock();
  bool Prepare(const Plan& plan);
  bool Open();
  // Lock, Prepare (the files, nothing else) and Open in one.
  bool Begin(const std::vector<std::string>& files);

  // The scratch folder (a game path with a trailing separator), after
  // Prepare with plan.scratch.
  const std::string& Scratch() const { return scratch_; }

  // Renames the finished file `staged` (a game path, in the scratch folder)
  // over the file `path`.
  bool Put(const std::string& path, const std::string& staged);
  // Several Puts (`staged` given) and Removes (`staged` empty) at once:
  // every new version journaled in one write before the first of them is
  // done, then each done in order.
  struct Step {
    std::string path;
    std::string staged;
  };
  bool Apply(const std::vector<Step>& steps);
  // Renames the file `from` to `to` (replacing a file there); both are files
  // of the plan.
  bool Move(const std::string& from, const std::string& to);
  // Deletes the file `path`.
  bool Remove(const std::string& path);
  // Makes a folder of plan.made_folders.
  bool Make_Folder(const std::string& folder);

  bool Commit();
  bool Rollback();
  // Lets go of the lock of a transaction that did not prepare.
  void Unlock();

  bool Active() const { return journal_ != nullptr; }
  // Why the last step failed: the reason, with its kind and the system's
  // code, and what it refuses.
  const std::string& Error() const { return failure_.text; }
  const platform::Failure& Failure() const { return failure_; }
  Refusal Refused() const { return refusal_; }
  const std::string& Note() const { return note_; }
  const std::string& Folder() const { return folder_; }

  // platform::Live_Transaction
  std::string Nonce() const override;
  std::string Journal_Native() const override;
  bool Before_Replace(const std::string& native_target, const platform::File_State& copy) override;

 private:
  bool Fail(platform::Error_Kind kind, const std::string& why, Refusal refusal = Refusal::kNone) {
    return Fail(platform::Failure{why, kind, 0}, why, refusal);
  }
  // `why` tells of `cause`, a failure of the platform, and has its kind.
  bool Fail(const platform::Failure& cause, const std::string& why,
            Refusal refusal = Refusal::kNone);
  bool Fail(const platform::Failure& failure) { return Fail(failure, failure.text); }
  void Clear_Failure() {
    failure_ = platform::Failure();
    refusal_ = Refusal::kNone;
  }
  bool Write();
  int Entry_Of(const std::string& path) const;
  bool Add_Version(size_t entry, const Version& version);
  void Finish();

  std::string folder_;  // the game path, with a trailing separator
  std::string native_;  // its native path, with a trailing separator
  int lock_wait_ms_;
  platform::Folder_Lock lock_;
  platform::Held_Edit_Locks edits_;
  std::unique_ptr<Journal> journal_;
  std::vector<std::string> natives_;  // each file's exact native path
  std::string scratch_;
  platform::Failure failure_;
  Refusal refusal_ = Refusal::kNone;
  std::string note_;
};

// Deals with a journal that a command cut short left in the game folder:
// a command still running (its holder alive) is left alone, whatever became
// of the lock file; otherwise every file is checked first, and only then
// acted on (see Recovery_Mode).
Recovery Recover(const std::string& game_folder, Recovery_Mode mode = Recovery_Mode::kProven,
                 int lock_wait_ms = kDefaultLockWaitMs);
// What a journal left in the game folder says and what each file is now;
// changes nothing (takes no lock).
Recovery Inspect(const std::string& game_folder);

}  // namespace install
