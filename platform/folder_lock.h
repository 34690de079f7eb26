// An exclusive lock on a game folder across processes, so that two programs
// never interleave their commands on one folder: a lock file (lock.h) that
// the holder deletes when it lets go, so a folder holds no lock file
// between commands, and that the system unlocks when its holder dies.
#pragma once

#include <string>

#include "platform/lock.h"

namespace platform {

class Folder_Lock {
 public:
  // Takes the lock of the lock file at the game path `path`, creating the
  // file when missing; while another process holds it, tries again for up
  // to `wait_ms` milliseconds. False when the time is up (Busy() is then
  // true) or when the file cannot be opened or locked; the reason is in
  // Error() either way.
  bool Acquire(const std::string& path, int wait_ms);
  bool Held() const { return lock_.Held(); }
  bool Busy() const { return lock_.Timed_Out(); }
  // How long an Acquire() that found the lock busy waited, in seconds.
  double Waited_Seconds() const { return lock_.Waited_Seconds(); }
  // Deletes the lock file and drops the lock; nothing when not held.
  void Release() { lock_.Release(); }

 private:
  File_Lock lock_;
};

}  // namespace platform
