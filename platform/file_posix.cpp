// POSIX implementation of file.h.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/debris.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/lock.h"
#include "platform/path.h"

namespace platform {

namespace {
int Fd(intptr_t handle) {
  return static_cast<int>(handle);
}

// A signal can interrupt the open, so EINTR tries again. O_CLOEXEC keeps the descriptor from
// programs this process starts with exec.
int Open_Fd(const std::string& native, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(native.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The file opened at `path`, or a closed one with the reason set.
File Opened(int fd, const std::string& action, const std::string& path) {
  // The reason comes from the errno of the failed open, so no call that could change errno may be
  // put between the two.
  if (fd < 0) {
    Fail_System(action, path);
    return File();
  }
  return File::From_Native_Handle(fd, path);
}
}  // namespace

namespace {
const char* Kind_Of_File(mode_t mode) {
  return S_ISDIR(mode)                    ? "a folder"
         : S_ISFIFO(mode)                 ? "a FIFO"
         : S_ISSOCK(mode)                 ? "a socket"
         : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                          : "no regular file";
}

// Takes a descriptor that may be -1, because Open_Read also comes here when the open itself
// failed; a valid one is closed here, and the caller must not use it again.
File Not_A_File(int fd, const std::string& path, mode_t mode) {
  Fail(Error_Kind::Conflict,
       "cannot read " + Quoted(path) + ": it is " + Kind_Of_File(mode) + ", not a file");
  if (fd >= 0) close(fd);
  return File();
}
}  // namespace

File File::Open_Read(const std::string& path) {
  // Opened without waiting, so that a FIFO with no writer does not hang the
  // open, and then checked: only a regular file is read.
  const std::string native = Native_Path(path);
  Clear_Debris_Beside(native);
  const int fd = Open_Fd(native, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  struct stat st;
  if (fd < 0) {
    // Some things, such as a socket, cannot be opened at all, so the kind is looked up by path to
    // give a clearer reason. stat() may overwrite errno, so the error of the open is kept and put
    // back for Opened.
    const int error = errno;
    if (stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return Not_A_File(fd, path, st.st_mode);
    errno = error;
    return Opened(fd, "cannot open", path);
  }
  if (fstat(fd, &st) != 0) {
    Fail_System("cannot read", path);
    close(fd);
    return File();
  }
  if (!S_ISREG(st.st_mode)) return Not_A_File(fd, path, st.st_mode);
  // O_NONBLOCK was wanted for the open alone. The other flags are read first and written back, so
  // that just this one is cleared.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Fail_System("cannot read", path);
    close(fd);
    return File();
  }
  return File::From_Native_Handle(fd, path);
}

File File::Create(const std::string& path) {
  if (Should_Fail(Op::Create)) {
    Fail_Injected("cannot create", path);
    return File();
  }
  return Opened(Open_Fd(Native_Path(path), O_WRONLY | O_CREAT | O_TRUNC, 0666), "cannot create",
                path);
}

File File::Create_Exclusive(const std::string& path) {
  if (Should_Fail(Op::Create)) {
    Fail_Injected("cannot create", path);
    return File();
  }
  return Opened(Open_Fd(Native_Path(path), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600),
                "cannot create", path);
}

int64_t File::Size() const {
  struct stat st;
  if (!Is_Open() || fstat(Fd(handle_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Uses pread, which leaves the file position alone, so reads at different offsets do not disturb
// each other. After an error the bytes read so far are still counted and returned: callers see a
// short count, just as at the end of the file, and must compare it with the length they expect.
size_t File::Read_At(int64_t offset, void* buffer, size_t n) const {
  if (!Is_Open() || offset < 0) return 0;
  size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < n) {
    ssize_t got = pread(Fd(handle_), out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail_System("cannot read", path_);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool File::Write(const void* data, size_t n) {
  if (!Is_Open()) return false;
  if (n == 0) return true;
  // One call counts as one operation however many times the loop below calls write(). An empty
  // write has returned above and is not counted, so it does not shift which operation an armed
  // failure hits.
  if (Should_Fail(Op::Write)) return Fail_Injected("cannot write", path_);
  const char* in = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t put = write(Fd(handle_), in, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Fail_System("cannot write", path_);
    // Without this case, a write() that keeps returning 0 would leave `n` unchanged and the loop
    // would never end.
    if (put == 0)
      return Fail(Error_Kind::Io, "cannot write " + Quoted(path_) + ": nothing was written");
    in += put;
    // write() may take fewer bytes than asked: of 1000 bytes with 600 written, the next round
    // starts 600 bytes further on with 400 left.
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool File::Sync() {
  if (!Is_Open()) return false;
  if (Should_Fail(Op::Flush)) return Fail_Injected("cannot flush", path_);
  return fsync(Fd(handle_)) == 0 || Fail_System("cannot flush", path_);
}

void File::Start_Writeback(int64_t offset, int64_t n) {
#if defined(__linux__)
  // Only a hint: a failure leaves the data for the flush that follows.
  if (Is_Open() && n > 0) sync_file_range(Fd(handle_), offset, n, SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
  (void)n;
#endif
}

bool File::Close() {
  if (!Is_Open()) return true;
  const int fd = Fd(handle_);
  // Marked closed before close() runs, so that a later Close or the destructor does not close the
  // same number again, even after an error. By then the system may have given that number to
  // another file.
  handle_ = kClosed;
  return close(fd) == 0 || Fail_System("cannot close", path_);
}

bool Path_Exists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a dangling symbolic link counts as something that stands at
  // the path.
  return lstat(Native_Path(path).c_str(), &st) == 0;
}

bool Delete_File(const std::string& path) {
  if (Should_Fail(Op::Remove)) return Fail_Injected("cannot delete", path);
  return detail::Remove_Native(Native_Path(path)) || Fail_System("cannot delete", path);
}

namespace detail {

bool Remove_Native(const std::string& native) {
  // unlink removes a symbolic link, not its target. On failure errno is left as it is, since
  // Delete_File builds its reason from it.
  return unlink(native.c_str()) == 0 || errno == ENOENT;
}

std::string Final_Target(const std::string& native) {
  struct stat st;
  // When the last component is a link, its full real path is returned, so that the new copy is
  // made in the target's own folder and the rename replaces the target while the link stays. Links
  // among the folders of any other path are left unresolved.
  if (lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return native;
  char* real = realpath(native.c_str(), nullptr);
  if (real == nullptr) return native;  // a dangling link: replace the link itself
  std::string result(real);
  free(real);
  return result;
}

Target_State Query_Target(const std::string& native) {
  Target_State state;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return state;
  state.exists = true;
  // The mask drops the file type and keeps the set-ID and sticky bits along with the nine
  // permission bits, so that Apply_Mode can restore them.
  state.mode = static_cast<unsigned>(st.st_mode & 07777);
  state.owner = static_cast<unsigned>(st.st_uid);
  state.group = static_cast<unsigned>(st.st_gid);
  // No write bit at all is read-only for everyone, root included.
  state.read_only = (st.st_mode & 0222) == 0;
  // Judged by the effective IDs, as an open for writing would be.
  state.writable = faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) == 0;
  // Asked for directly after the failed faccessat, while errno still belongs to it.
  if (!state.writable) state.why_not = System_Reason();
  return state;
}

bool Folder_Writable(const std::string& native) {
  // An empty folder part means a bare file name, so the current folder is checked. Creating and
  // renaming entries takes both write and search permission on the folder, hence W_OK and X_OK
  // together.
  const std::string folder = Folder_Part(native);
  // A missing folder is left to the creation of the new copy to report.
  return faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ||
         (errno != EACCES && errno != EROFS && errno != EPERM);
}

namespace {
// The permission bits of a newly created file: 0666 less the umask.
mode_t Default_Mode() {
  // Worked out once per process: a later change of the umask is not noticed. Threads that get here
  // together may each read the value, which costs time but does no harm.
  static std::atomic<int> cached{-1};
  int mask = cached;
  if (mask < 0) {
    mask = -1;
    // umask() can tell the mask only by setting it, which would briefly change the mode of files
    // other threads create, so the value is read from /proc instead.
    if (FILE* status = fopen("/proc/self/status", "re")) {
      char line[128];
      while (fgets(line, sizeof line, status) != nullptr) {
        if (strncmp(line, "Umask:", 6) == 0) {
          // The number is octal: "Umask: 0022" gives 022, and 0666 less 022 is 0644.
          mask = static_cast<int>(strtol(line + 6, nullptr, 8));
          break;
        }
      }
      fclose(status);
    }
    // Where /proc or its Umask line is not to be had, 022 is assumed, and cached like a value that
    // was read.
    if (mask < 0) mask = 022;
    cached = mask;
  }
  return static_cast<mode_t>(0666 & ~mask);
}
}  // namespace

bool Apply_Mode(File& file, const std::string& /*native_target*/, const Target_State& target) {
  const int fd = Fd(file.Native_Handle());
  // Create_Temp_Beside makes its file with mode 0600, so a file with no predecessor has to be
  // widened to what an ordinary create would have given.
  if (!target.exists) {
    return fchmod(fd, Default_Mode()) == 0 ||
           Fail_System("cannot set the permissions of", file.Path());
  }
  // Owner and group first: a change of owner clears the set-ID bits. Only
  // root may give a file away; others keep what they may (their group).
  struct stat st;
  if (fstat(fd, &st) != 0) return Fail_System("cannot read the owner of", file.Path());
  if ((st.st_uid != target.owner || st.st_gid != target.group) &&
      fchown(fd, static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group)) != 0) {
    // EPERM means that owner and group cannot both be set. The group is then tried alone, with -1
    // leaving the owner as it is; a second EPERM is accepted, and the file keeps the group it has.
    // Other errors fail the call.
    if (errno != EPERM) return Fail_System("cannot set the owner of", file.Path());
    if (st.st_gid != target.group &&
        fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(target.group)) != 0 &&
        errno != EPERM) {
      return Fail_System("cannot set the group of", file.Path());
    }
  }
  return fchmod(fd, static_cast<mode_t>(target.mode)) == 0 ||
         Fail_System("cannot set the permissions of", file.Path());
}

// Up to the rename, a failure leaves `to` untouched and `from` in place for the caller to deal
// with. Once the rename is done the result is true.
bool Rename_Over(const std::string& from, const std::string& to) {
  if (Should_Fail(Op::Rename)) return Fail_Injected("cannot rename the new copy over", to);
  if (rename(from.c_str(), to.c_str()) != 0) {
    return Fail_System("cannot rename the new copy over", to);
  }
  // So that the rename survives a power loss; the edit stands either way.
  Sync_Native_Folder_After_Commit(Folder_Part(to));
  return true;
}

File Create_Temp_Beside(const std::string& native_target, std::string& name) {
  // Shared by all threads of the process, so two of them replacing the same file at once try
  // different numbers.
  static std::atomic<unsigned> serial{0};
  name.clear();
  const std::string folder = Folder_Part(native_target);
  const std::string action = "cannot create a new copy in the folder of";
  if (Should_Fail(Op::Create)) {
    Fail_Injected(action, native_target);
    return File();
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The length of `folder` cuts the bare file name out of the target, and the candidate is
    // joined without adding a slash, so the folder part must bring its own. Staying in the
    // target's folder keeps both names on one file system, which rename() needs.
    std::string candidate = folder + New_Copy_Name(native_target.substr(folder.size()), serial++);
    const int fd = Open_Fd(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      name = candidate;
      return File::From_Native_Handle(fd, candidate);
    }
    // Only a name already taken is worth another number; an error such as a missing permission
    // would come back each time. Leaving the loop at once also keeps errno for the reason below.
    if (errno != EEXIST) break;
  }
  Fail_System(action, native_target);
  return File();
}

}  // namespace detail
}  // namespace platform
