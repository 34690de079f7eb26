// Transactions on a game folder: a command changes the game's files all or
// nothing, and a command cut short by a crash or a power loss is undone the
// next time a program starts on the folder.
//
// Before the first edit, Begin() takes the folder's lock, notes in a journal
// in the game folder every file the command may change, and keeps each one's
// state: a second name of the file (a hard link, or a copy where the file
// system has none) beside it, or the note that it does not exist. The game's
// files are never changed in place but replaced by a rename, so the second
// name keeps the old bytes. Commit() marks the journal committed (from then
// on the command counts as done), deletes the snapshots and then the
// journal. Rollback() renames every snapshot back over its file, deletes the
// files that did not exist and then the journal. Both leave neither journal
// nor snapshot in the folder, and let go of the lock.
//
// A program calls Recover() at its start: a journal left behind is rolled
// back (or, when it was committed, finished) and the outcome says so.
#pragma once

#include <string>
#include <vector>

#include "install/journal.h"
#include "platform/folder_lock.h"

namespace install {

// What the transaction keeps in the game folder while a command runs.
inline constexpr char kJournalName[] = "tarvick.journal";
inline constexpr char kLockName[] = "tarvick.lock";
inline constexpr char kSnapshotSuffix[] = ".tarvick-snapshot";
// How long a command waits for another program's command on the same folder.
inline constexpr int kDefaultLockWaitMs = 10000;

class Transaction {
 public:
  explicit Transaction(const std::string& game_folder, int lock_wait_ms = kDefaultLockWaitMs);
  // Rolls back a transaction that was begun and neither committed nor rolled back.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Takes the lock, deals with a journal left by a command cut short (Note()
  // tells how), and keeps the state of each of `files` (paths relative to
  // the game folder). False, with the reason in Error(), when any of it
  // fails; then no game file has changed and nothing is held.
  bool Begin(const std::vector<std::string>& files);
  // Makes the command's edits final. False, with Error(), when the journal
  // could not be marked committed: then every edit has been rolled back.
  // When a snapshot or the journal cannot be deleted afterwards the command
  // still counts as done; Note() says what is left, and Recover() removes it.
  bool Commit();
  // Puts every file back as it was before Begin(). False, with Error(), when
  // a file could not be put back: the journal then stays for Recover().
  bool Rollback();

  bool Active() const { return active_; }
  const std::string& Error() const { return error_; }
  const std::string& Note() const { return note_; }

 private:
  void Finish();
  std::string folder_;
  int lock_wait_ms_;
  platform::Folder_Lock lock_;
  Journal journal_;
  bool active_ = false;
  std::string error_;
  std::string note_;
};

struct Recovery {
  enum Outcome {
    kNothing,     // no journal: the folder is as the last command left it
    kRolledBack,  // a command cut short was undone
    kFinished,    // a command cut short after its commit was finished
    kFailed,      // the journal could not be dealt with; the message says why
  };
  Outcome outcome = kNothing;
  std::string message;  // empty for kNothing
};

// Deals with a journal that a command cut short left in the game folder.
Recovery Recover(const std::string& game_folder, int lock_wait_ms = kDefaultLockWaitMs);

}  // namespace install
