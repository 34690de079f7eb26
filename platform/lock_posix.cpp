// POSIX pieces of the locks (lock.h): flock on a lock file, or on a folder.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/file.h"

namespace platform {
namespace detail {

namespace {
int Open_No_Follow(const std::string& native, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(native.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether the open file `fd` is still the one that `native` names.
bool Fd_Still_At(int fd, const std::string& native) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(native.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Locks `fd` without waiting; on success keeps it in `handle`, else closes it.
Lock_Attempt Lock_Open(int fd, const std::string& native, intptr_t& handle) {
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const bool busy = errno == EWOULDBLOCK;
    if (!busy) Fail_System("cannot lock", native);
    close(fd);
    return busy ? Lock_Attempt::Busy : Lock_Attempt::Failed;
  }
  // The holder before us deletes the file as it lets go, and anyone may
  // replace it: the file locked must be the one at the path now.
  if (!Fd_Still_At(fd, native)) {
    close(fd);
    return Lock_Attempt::Busy;
  }
  handle = fd;
  return Lock_Attempt::Locked;
}
}  // namespace

Lock_Attempt Try_Lock(const std::string& native, intptr_t& handle) {
  // A new lock file may be opened by every user of the folder, whatever the
  // umask; an existing one is opened for reading only, which is all a lock
  // needs, so that another user's lock file locks as well as one's own.
  int fd = Open_No_Follow(native, O_RDONLY | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    fchmod(fd, 0644);
  } else if (errno == EEXIST) {
    fd = Open_No_Follow(native, O_RDONLY);
    if (fd < 0 && errno == ENOENT) return Lock_Attempt::Busy;  // just deleted by its holder
  }
  if (fd < 0) {
    const int error = errno;  // the lstat below must not change the reason
    if (error == ELOOP || error == ENXIO || error == EACCES) {
      struct stat st;
      if (lstat(native.c_str(), &st) == 0) return Lock_Attempt::In_The_Way;
    }
    errno = error;
    if (error == EACCES || error == EROFS || error == EPERM) {
      const int code = error;
      const std::string reason = System_Reason();
      Set_Error("cannot create the lock file " + Quoted(native) +
                    ": the folder cannot be written (" + reason + ")",
                Error_Kind::No_Permission, code);
    } else {
      Fail_System("cannot create the lock file", native);
    }
    return Lock_Attempt::Failed;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Lock_Attempt::In_The_Way;
  }
  return Lock_Open(fd, native, handle);
}

Lock_Attempt Try_Lock_Folder(const std::string& native_folder, intptr_t& handle) {
  std::string folder = native_folder.empty() ? "." : native_folder;
  if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  int fd;
  do {
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Fail_System("cannot lock the folder", folder);
    return Lock_Attempt::Failed;
  }
  return Lock_Open(fd, folder, handle);
}

bool Remove_In_The_Way(const std::string& native) {
  return unlink(native.c_str()) == 0 || errno == ENOENT;
}

void Unlock(intptr_t handle, const std::string& native) {
  // Deleted while still held, so that a waiter then finds a new file; but
  // only while the file at the path is still the one locked: when someone
  // deleted it meanwhile, the file there now is another holder's.
  if (!native.empty() && Fd_Still_At(static_cast<int>(handle), native)) unlink(native.c_str());
  close(static_cast<int>(handle));
}

bool Still_At(intptr_t handle, const std::string& native) {
  return Fd_Still_At(static_cast<int>(handle), native);
}

File_Identity Identify(const std::string& native) {
  File_Identity id;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return id;
  id.exists = true;
  id.volume = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<uint64_t>(st.st_size);
  id.time = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
            static_cast<uint64_t>(st.st_mtim.tv_nsec);
  id.changed = static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000u +
               static_cast<uint64_t>(st.st_ctim.tv_nsec);
  return id;
}

bool Is_Folder(const std::string& native) {
  struct stat st;
  return stat(native.empty() ? "." : native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace detail
}  // namespace platform
