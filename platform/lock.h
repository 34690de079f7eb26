// The library lock. The scratch files have fixed names, so two library
// routines running at once, in two threads or two processes of one user,
// would overwrite each other's scratch files. Every exported routine holds
// this lock for its whole run: a mutex across the threads of a process, and
// an advisory lock on a lock file in the scratch folder across processes
// (the operating system drops it when its holder dies). Nested calls from
// within a locked routine do not wait.
#pragma once

#include <string>

namespace platform {

class Library_Lock {
 public:
  // `lock_path`: the game path of the lock file in the scratch folder.
  explicit Library_Lock(const std::string& lock_path);
  ~Library_Lock();
  Library_Lock(const Library_Lock&) = delete;
  Library_Lock& operator=(const Library_Lock&) = delete;

  // False when the lock file exists but cannot be opened safely (a symbolic
  // link, or a file that belongs to someone else); the routine must not run.
  bool Held() const { return held_; }

 private:
  bool outermost_ = false;
  bool held_ = false;
};

}  // namespace platform
