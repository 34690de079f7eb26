#include "platform/folder_lock.h"

#include <chrono>
#include <thread>

#include "platform/path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
constexpr auto kRetry = std::chrono::milliseconds(50);

enum class Attempt { kLocked, kBusy, kFailed };

#ifdef _WIN32
// The lock file cannot be deleted while anyone has it open (no delete
// sharing), so the file a holder locked is always the one at the path.
// A file being deleted right now refuses to open: that counts as busy.
Attempt Try_Lock(const std::string& native, intptr_t& handle) {
  HANDLE file =
      CreateFileA(native.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? Attempt::kBusy
                                                                            : Attempt::kFailed;
  }
  OVERLAPPED at = {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Attempt::kBusy
                                                                      : Attempt::kFailed;
  }
  handle = reinterpret_cast<intptr_t>(file);
  return Attempt::kLocked;
}

void Unlock_And_Delete(intptr_t handle, const std::string& native) {
  HANDLE file = reinterpret_cast<HANDLE>(handle);
  OVERLAPPED at = {};
  UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
  DeleteFileA(native.c_str());  // fails while a waiter has it open; the last one deletes it
}
#else
Attempt Try_Lock(const std::string& native, intptr_t& handle) {
  int fd;
  do {
    fd = open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Attempt::kFailed;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return error == EWOULDBLOCK ? Attempt::kBusy : Attempt::kFailed;
  }
  // The file locked must still be the one at the path: its holder may have
  // deleted it between our open and our lock.
  struct stat held, named;
  if (fstat(fd, &held) != 0 || lstat(native.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    close(fd);
    return Attempt::kBusy;
  }
  handle = fd;
  return Attempt::kLocked;
}

void Unlock_And_Delete(intptr_t handle, const std::string& native) {
  unlink(native.c_str());  // while still held: a waiter then finds a new file
  close(static_cast<int>(handle));
}
#endif
}  // namespace

bool Folder_Lock::Acquire(const std::string& path, int wait_ms) {
  Release();
  busy_ = false;
  const std::string native = Native_Path(path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    switch (Try_Lock(native, handle_)) {
      case Attempt::kLocked:
        path_ = native;
        return true;
      case Attempt::kFailed:
        handle_ = kNone;
        return false;
      case Attempt::kBusy:
        handle_ = kNone;
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      busy_ = true;
      return false;
    }
    std::this_thread::sleep_for(kRetry);
  }
}

void Folder_Lock::Release() {
  if (handle_ == kNone) return;
  Unlock_And_Delete(handle_, path_);
  handle_ = kNone;
  path_.clear();
}

}  // namespace platform
