#include "platform/lock.h"

#include <errno.h>

#include <mutex>

#include "platform/encoding.h"
#include "platform/file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/file.h>
#endif

namespace platform {

namespace {
std::recursive_mutex& Thread_Mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
thread_local int depth = 0;
File& Lock_File() {
  static File file;  // guarded by Thread_Mutex
  return file;
}

// Whether a failure to open the lock file means the scratch folder itself is
// unusable (then no scratch file can be written either and the thread mutex
// is all the routine needs) rather than a file planted in its way.
bool Folder_Unusable() {
#ifdef _WIN32
  const DWORD error = GetLastError();
  return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE;
#else
  return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == EROFS;
#endif
}

bool Lock_Handle(const File& file) {
#ifdef _WIN32
  OVERLAPPED at = {};
  return LockFileEx(reinterpret_cast<HANDLE>(file.Native_Handle()), LOCKFILE_EXCLUSIVE_LOCK, 0, 1,
                    0, &at) != 0;
#else
  int result;
  do {
    result = flock(static_cast<int>(file.Native_Handle()), LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0;
#endif
}
}  // namespace

Library_Lock::Library_Lock(const std::string& lock_path) {
  Thread_Mutex().lock();
  if (depth++ > 0) {
    held_ = true;
    return;
  }
  outermost_ = true;
  // A path too long to open names no usable folder either: as below.
  if (!Path_Fits(lock_path)) {
    held_ = true;
    return;
  }
  File file = File::Open_Lock(lock_path);
  if (!file.Is_Open()) {
    held_ = Folder_Unusable();
    return;
  }
  if (!Lock_Handle(file)) return;
  Lock_File() = std::move(file);
  held_ = true;
}

Library_Lock::~Library_Lock() {
  if (outermost_) Lock_File().Close();  // closing drops the lock
  --depth;
  Thread_Mutex().unlock();
}

}  // namespace platform
