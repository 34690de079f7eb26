// POSIX implementation of link.h.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/error.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/link.h"
#include "platform/path.h"

namespace platform {

bool Hard_Link(const std::string& existing, const std::string& link_path) {
  if (Should_Fail(Op::Create)) return Fail_Injected("cannot make a second name for", existing);
  // link fails when the new name is already taken, so no file is replaced here.
  return link(Native_Path(existing).c_str(), Native_Path(link_path).c_str()) == 0 ||
         Fail_System("cannot make a second name for", existing);
}

bool Rename_File(const std::string& from, const std::string& to) {
  if (Should_Fail(Op::Rename)) return Fail_Injected("cannot rename " + Quoted(from) + " to", to);
  // rename works within one file system only and fails across two. When both paths are already
  // names of one file, POSIX lets it succeed and leave both names standing.
  return rename(Native_Path(from).c_str(), Native_Path(to).c_str()) == 0 ||
         Fail_System("cannot rename " + Quoted(from) + " to", to);
}

bool Copy_File_Synced(const std::string& from, const std::string& to) {
  File in = File::Open_Read(from);
  struct stat st;
  if (!in.Is_Open()) return false;
  // Mode and size come from the open descriptor, so they belong to the file being copied even if
  // its name passes to another file meanwhile.
  if (fstat(static_cast<int>(in.Native_Handle()), &st) != 0)
    return Fail_System("cannot read", from);
  File out = File::Create_Exclusive(to);
  if (!out.Is_Open()) return false;
  // fchmod ignores the umask, which a mode given at creation would not. The mask 07777 drops the
  // file type from st_mode.
  bool ok = fchmod(static_cast<int>(out.Native_Handle()), st.st_mode & 07777) == 0 ||
            Fail_System("cannot set the permissions of", to);
  ok = ok && Copy_Contents(in, out, from);
  // The size is asked again after the copy: a file that grew from 100 to 120 bytes meanwhile is a
  // conflict, and the copy is not kept.
  ok = ok &&
       (in.Size() == static_cast<int64_t>(st.st_size) ||
        Fail(Error_Kind::Conflict,
             "cannot copy " + Quoted(from) + ": it changed while it was copied")) &&
       out.Sync();
  const int saved = errno;
  // Close stands on the left of && so that it runs even after a failed step.
  ok = out.Close() && ok;
  if (!ok) {
    // Reached only once this call has created `to`, so a file that stood there before is not
    // deleted.
    unlink(Native_Path(to).c_str());
    errno = saved;
  }
  return ok;
}

bool Same_File(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (lstat(Native_Path(a).c_str(), &sa) != 0 || lstat(Native_Path(b).c_str(), &sb) != 0) {
    return false;
  }
  // An inode number is unique only within its device, so both must match.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool Same_Target(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // stat follows links, so a link equals the file it leads to; a dangling link makes the call fail
  // and gives false.
  if (stat(Native_Path(a).c_str(), &sa) != 0 || stat(Native_Path(b).c_str(), &sb) != 0) {
    return false;
  }
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool Is_Symbolic_Link(const std::string& path) {
  struct stat st;
  return lstat(Native_Path(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool Is_Read_Only(const std::string& path) {
  const std::string native = Native_Path(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return false;
  // Checked before access, which can grant root a write to a file of mode 0444; such a file counts
  // as read-only for every user.
  if ((st.st_mode & 0222) == 0) return true;
  // Write bits for others than this user, or a file system mounted read-only.
  return access(native.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

bool List_Folder(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  const std::string native = Native_Path(folder);
  DIR* dir = opendir(native.empty() ? "." : native.c_str());
  if (dir == nullptr) return Fail_System("cannot list the folder", folder);
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int saved = errno;
  closedir(dir);
  errno = saved;
  return saved == 0 || Fail_System("cannot list the folder", folder);
}

}  // namespace platform
