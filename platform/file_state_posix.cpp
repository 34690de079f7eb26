// POSIX implementation of file_state.h.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/fault.h"
#include "platform/file_state.h"
#include "platform/path.h"

namespace platform {

namespace {
// 5 seconds and 7 nanoseconds become 5000000007, so two times compare as single numbers.
uint64_t Nanoseconds(const struct timespec& t) {
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// "maps//" becomes "maps", while "/" keeps its one slash, since stripping it would turn the root
// into an empty path. An empty path becomes ".", the current folder.
std::string Without_Slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.empty() ? "." : path;
}

// An empty result means failure, with errno still set by realpath; Plain_Folders_Inside reads the
// reason from it.
std::string Real_Path(const std::string& native) {
  char* real = realpath(native.c_str(), nullptr);
  if (real == nullptr) return std::string();
  std::string result(real);
  free(real);
  return result;
}
}  // namespace

bool State_Of_Path(const std::string& native, File_State& state) {
  state = File_State();
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) {
    // ENOTDIR means that a component on the way is not a folder, so nothing can stand at the path.
    // Both errors leave the cleared state, whose kind is kMissing.
    if (errno == ENOENT || errno == ENOTDIR) return true;
    return Fail_System("cannot look at", native);
  }
  state.kind = S_ISREG(st.st_mode)   ? File_State::kFile
               : S_ISDIR(st.st_mode) ? File_State::kFolder
               : S_ISLNK(st.st_mode) ? File_State::kLink
                                     : File_State::kOther;
  state.volume = static_cast<uint64_t>(st.st_dev);
  state.index = static_cast<uint64_t>(st.st_ino);
  state.size = static_cast<uint64_t>(st.st_size);
  state.modified = Nanoseconds(st.st_mtim);
  state.changed = Nanoseconds(st.st_ctim);
  state.links = static_cast<uint32_t>(st.st_nlink);
  return true;
}

std::string Exact_Native_Path(const std::string& native_folder, const std::string& relative) {
  std::string path = native_folder;
  if (!path.empty() && path.back() != '/') path += '/';
  // The folder "/game" with "maps\a.txt" gives "/game/maps/a.txt".
  for (const char c : relative) path += (c == '\\') ? '/' : c;
  return path;
}

std::string Disk_Spelling(const std::string&, const std::string& relative) {
  return relative;
}

bool Plain_Folders_Inside(const std::string& native_folder, const std::string& relative,
                          std::string& why) {
  const std::string root = Real_Path(Without_Slash(native_folder));
  if (root.empty()) {
    why = Quoted(native_folder) + " cannot be found: " + System_Reason();
    return false;
  }
  // `at` grows by one component at each separator. For "a/b/c.txt" the loop checks "a" and then
  // "a/b"; no separator follows "c.txt", so the last component is not looked at and may be
  // missing.
  std::string at = native_folder;
  if (!at.empty() && at.back() != '/') at += '/';
  size_t start = 0;
  for (size_t i = 0; i < relative.size(); ++i) {
    if (!Is_Separator(relative[i])) continue;
    at += relative.substr(start, i - start);
    start = i + 1;
    struct stat st;
    // Checked before the slash is added: with a slash at the end, lstat would follow a link and
    // report the folder behind it.
    if (lstat(at.c_str(), &st) != 0) {
      why = "the folder " + Quoted(at) + " does not exist";
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      why = Quoted(at) + " is a link, not a plain folder";
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      why = Quoted(at) + " is not a folder";
      return false;
    }
    at += '/';
  }
  // The loop accepts "..", which lstat reports as a plain folder, so the real paths are compared
  // as well: from "/game", "../x" leads to "/" and is refused. The slash added to `root` keeps
  // "/game2" from passing as inside "/game".
  const std::string real = Real_Path(Without_Slash(at));
  if (real.empty() || (real != root && real.compare(0, root.size() + 1, root + "/") != 0)) {
    why = Quoted(at) + " lies outside the folder " + Quoted(native_folder);
    return false;
  }
  return true;
}

bool Rename_No_Replace(const std::string& from, const std::string& to) {
  // Asked once for the whole rename, so it counts as one operation whichever of the two ways below
  // is taken.
  if (Should_Fail(Op::Rename)) return Fail_Injected("cannot rename " + Quoted(from) + " to", to);
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These three errors say that the kernel or the file system does not know the flag, and the way
  // below is tried instead. Others, EEXIST for a taken target among them, are final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return Fail_System("cannot rename " + Quoted(from) + " to", to);
  }
#endif
  // Where the file system cannot refuse a taken name in the rename itself, a
  // second name and the removal of the first do it: link() never replaces.
  if (link(from.c_str(), to.c_str()) == 0) {
    // Between link() and this unlink() the file has both names, so a process that ends here leaves
    // both behind, with no data lost.
    if (unlink(from.c_str()) == 0) return true;
    // The old name could not be removed, so the new one is taken back to leave things as they
    // were. That unlink may change errno, so the first error is kept for the reason.
    const int saved = errno;
    unlink(to.c_str());
    errno = saved;
    return Fail_System("cannot rename " + Quoted(from) + " to", to);
  }
  return Fail_System("cannot rename " + Quoted(from) + " to", to);
}

bool Rename_Native(const std::string& from, const std::string& to) {
  if (Should_Fail(Op::Rename)) return Fail_Injected("cannot rename " + Quoted(from) + " to", to);
  return rename(from.c_str(), to.c_str()) == 0 ||
         Fail_System("cannot rename " + Quoted(from) + " to", to);
}

bool Delete_Native(const std::string& native) {
  if (Should_Fail(Op::Remove)) return Fail_Injected("cannot delete", native);
  // After ENOENT the file is gone, as wanted, so no reason is set.
  return unlink(native.c_str()) == 0 || errno == ENOENT || Fail_System("cannot delete", native);
}

bool Make_One_Folder(const std::string& native) {
  if (Should_Fail(Op::Create)) return Fail_Injected("cannot make the folder", native);
  return mkdir(Without_Slash(native).c_str(), 0777) == 0 ||
         Fail_System("cannot make the folder", native);
}

bool Remove_Empty_Folder(const std::string& native, bool& removed) {
  // Set before anything can return, so that `removed` is false on each path but the successful
  // rmdir.
  removed = false;
  if (Should_Fail(Op::Remove)) return Fail_Injected("cannot remove the folder", native);
  if (rmdir(Without_Slash(native).c_str()) == 0) {
    removed = true;
    return true;
  }
  // A folder that is not empty may be reported as either ENOTEMPTY or EEXIST. A folder already
  // missing also gives true, with `removed` still false.
  if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT) return true;
  return Fail_System("cannot remove the folder", native);
}

namespace {
// The flush of both entries below; the reason is set only with `report`.
bool Flush_Folder(const std::string& native_folder, bool report) {
  const std::string folder = Without_Slash(native_folder);
  int fd;
  do {
    // A folder cannot be opened for writing; a read-only descriptor is enough for fsync.
    // O_DIRECTORY makes the open fail when something other than a folder stands there.
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return report ? Fail_System("cannot open the folder", folder) : false;
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  // close() may overwrite errno, and the tests below must judge the error of fsync.
  const int saved = errno;
  close(fd);
  // Some file systems cannot push a folder at all; their renames are as
  // durable as they can be.
  if (result == 0 || saved == EINVAL || saved == ENOTSUP || saved == EROFS) return true;
  errno = saved;
  return report ? Fail_System("cannot flush the folder", folder) : false;
}
}  // namespace

bool Sync_Native_Folder(const std::string& native_folder) {
  // This flush can be made to fail and counts in Operations_Counted; the one after a commit goes
  // through Note_Operation and does neither.
  if (Should_Fail(Op::Sync_Folder)) {
    return Fail_Injected("cannot flush the folder", Without_Slash(native_folder));
  }
  return Flush_Folder(native_folder, true);
}

void Sync_Native_Folder_After_Commit(const std::string& native_folder) {
  Note_Operation(Op::Sync_Folder);
  // The result is dropped on purpose, and `report` is false so that no reason is left behind after
  // an edit that succeeded.
  Flush_Folder(native_folder, false);
}

}  // namespace platform
