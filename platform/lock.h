// Locks across threads and processes.
//
// Every exported routine holds the library lock for its whole run: a mutex
// across the threads of a process, and a lock file in the scratch folder
// across the processes that share that folder (the scratch files have fixed
// names there). Nested calls from within a locked routine do not wait.
//
// An edit of a game file also holds that file's edit lock, a lock file
// beside the file, from before it reads the old file until the routine ends,
// so that processes with different scratch folders never overwrite each
// other's edits. Whoever holds a file's edit lock also removes the new copies
// that an edit of that file killed halfway left beside it.
//
// A lock file is locked with the system's advisory lock (flock on POSIX,
// LockFileEx on Windows), which is dropped when its holder dies; the holder
// deletes it when it lets go. Nothing at a lock path is followed or trusted:
// a waiter that finds the file it locked no longer at the path (deleted or
// replaced) tries again, and a link, folder or other thing standing in the
// way is removed (POSIX: where it cannot be, the lock file's folder itself is
// locked instead). Waiting is bounded: after Lock_Wait_Ms() the routine
// gives up with a reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// How long a lock held by another process is waited for: 30 s unless a test
// sets it shorter.
int Lock_Wait_Ms();
void Set_Lock_Wait_Ms(int ms);

// An exclusive lock of one lock file, across processes. Move-only.
class File_Lock {
 public:
  File_Lock() = default;
  ~File_Lock() { Release(); }
  File_Lock(const File_Lock&) = delete;
  File_Lock& operator=(const File_Lock&) = delete;

  // Takes the lock of the lock file at the native path `native`, creating
  // it when missing, waiting up to `wait_ms` (by default Lock_Wait_Ms()).
  // `what` names what the lock protects (a quoted path and its kind) in the
  // reason for a failure: time up (another holder; Timed_Out() is then
  // true), or a lock file that cannot be made.
  bool Acquire(const std::string& native, const std::string& what, int wait_ms = -1);
  bool Held() const { return handle_ != kNone; }
  bool Timed_Out() const { return timed_out_; }
  // How long the last Acquire() that timed out waited, in seconds: a slow
  // system makes it longer than the bound.
  double Waited_Seconds() const { return waited_s_; }
  // Whether the file locked is still the one at the path, and when it is not
  // (someone deleted or replaced it), whether a new one could be locked at
  // once in its place.
  bool Still_Held();
  // Whether the file locked is still the one at the path (always true for
  // a folder lock, and false when not held).
  bool Intact() const;
  // Deletes the lock file and drops the lock; nothing when not held.
  void Release();

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
  std::string path_;  // the lock file to delete at release; empty for a folder lock
  bool timed_out_ = false;
  double waited_s_ = 0;
};

class Library_Lock {
 public:
  // `lock_path`: the game path of the lock file in the scratch folder.
  explicit Library_Lock(const std::string& lock_path);
  // The outermost one also lets go of every edit lock taken under it.
  ~Library_Lock();
  Library_Lock(const Library_Lock&) = delete;
  Library_Lock& operator=(const Library_Lock&) = delete;

  // False when the lock could not be had; the routine must not run, and
  // the reason is set.
  bool Held() const { return held_; }
  // True for the outermost routine when it holds the scratch folder's lock:
  // no routine of any process uses the scratch files then but this one.
  bool Holds_Scratch_Folder() const;

 private:
  bool outermost_ = false;
  bool held_ = false;
};

// Holds the scratch folder's lock for the rest of the outermost routine on
// this thread, taking it now when the routine started without it (its
// folder was missing then). The scratch files are written under it only.
// False, with the reason set, when the folder is missing or the lock cannot
// be had. Outside a routine it does nothing.
bool Lock_Scratch_Folder(const std::string& lock_path);

// Takes the edit lock of the file at the game path `path` (of the file a
// symbolic link there points at) for the rest of the outermost routine on
// this thread; a file already locked by it is not locked again. False, with
// the reason set, when it cannot be had. Outside a routine it does nothing:
// a replacement then holds the lock itself (see Edit_Lock).
bool Lock_For_Edit(const std::string& path);

// Inside a routine, removes what gone processes left (debris.h) in the
// folder of the file at the native path `native` and in the folder above
// it, once per folder and routine: any routine that reads or writes a game
// file clears its folder, and the game folder around global_layer, of what
// killed commands left there. Outside a routine it does nothing.
void Clear_Debris_Beside(const std::string& native);

// An edit lock and what the file was when it was taken.
struct Edit_State;

// Clears what edits of the file at `path` that were killed left beside it
// (new copies, a lock file), once no edit of it is running; for a program
// that recovers a game folder after a crash. False, with the reason set,
// when the lock cannot be had.
bool Clear_Killed_Edits(const std::string& path);

// The edit locks that a transaction on a game folder holds from its start
// to its end, over many routines: the routines of this process that edit
// one of those files use the lock held here instead of taking it again, and
// no other process edits them meanwhile.
class Held_Edit_Locks {
 public:
  Held_Edit_Locks();
  ~Held_Edit_Locks();
  Held_Edit_Locks(const Held_Edit_Locks&) = delete;
  Held_Edit_Locks& operator=(const Held_Edit_Locks&) = delete;

  // Takes the edit lock of the file at the native path `native_target`
  // (waiting as every edit does); false, with the reason set, when it
  // cannot be had or another transaction holds the file (see
  // live_transaction.h).
  bool Take(const std::string& native_target);
  // After the holder itself replaced, renamed or linked the files: what they
  // are now is what the next edit under these locks compares with.
  void Refresh();
  // Lets go of every lock.
  void Release();

 private:
  std::vector<std::unique_ptr<Edit_State>> held_;
};

// The edit lock of one file, as a replacement takes it: held by the
// enclosing routine when there is one, else by this object until it goes.
class Edit_Lock {
 public:
  Edit_Lock();
  ~Edit_Lock();
  Edit_Lock(const Edit_Lock&) = delete;
  Edit_Lock& operator=(const Edit_Lock&) = delete;

  // `native_target`: the native path of the file to be replaced.
  bool Take(const std::string& native_target);
  // Just before the rename: true when the lock is still held and the file
  // is still the one that was read under it. Someone may have deleted the
  // lock file and edited the file meanwhile; then the rename must not
  // overwrite that edit, and the reason is set.
  bool Check() const;
  // Just after the rename: the new copy is now the file that was read.
  void Replaced();

 private:
  std::unique_ptr<Edit_State> own_;
  Edit_State* state_ = nullptr;
};

}  // namespace platform
