// An exclusive lock on a game folder across processes, so that two programs
// never interleave their commands on one folder. It is an advisory lock on a
// lock file (flock on POSIX, LockFileEx on Windows), which the system drops
// when its holder dies; the holder deletes the file when it lets go, so a
// folder holds no lock file between commands. A waiter that finds the file
// deleted under it, or replaced, tries again on the new one.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class Folder_Lock {
 public:
  Folder_Lock() = default;
  ~Folder_Lock() { Release(); }
  Folder_Lock(const Folder_Lock&) = delete;
  Folder_Lock& operator=(const Folder_Lock&) = delete;

  // Takes the lock of the lock file at the game path `path`, creating the
  // file when it is missing; while another process holds it, tries again
  // for up to `wait_ms` milliseconds. False when the time is up (Busy() is
  // then true) or when the file cannot be opened or locked (the system's
  // reason stays in errno or the thread's last error).
  bool Acquire(const std::string& path, int wait_ms);
  bool Held() const { return handle_ != kNone; }
  bool Busy() const { return busy_; }
  // Deletes the lock file and drops the lock; nothing when not held.
  void Release();

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
  std::string path_;  // native path of the held lock file
  bool busy_ = false;
};

}  // namespace platform
