// Windows implementation of link.h.
#include <windows.h>

#include <vector>

#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/link.h"
#include "platform/path.h"

namespace platform {

namespace {

// The file's volume and index, which tell two names of one file apart from
// two files; false when it cannot be opened.
// The identity of the file at `path`, or of what a link there leads to when
// `follow`.
bool Identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info, bool follow = false) {
  // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW opens no folder. FILE_FLAG_OPEN_REPARSE_POINT
  // opens the link itself instead of what it leads to.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // An access of 0 asks for metadata only, and sharing everything keeps this short look from
  // blocking other programs that open, rename or delete the file.
  HANDLE handle = CreateFileW(Wide_Path(Native_Path(path)).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  return ok != 0;
}
}  // namespace

bool Hard_Link(const std::string& existing, const std::string& link_path) {
  if (Should_Fail(Op::Create)) return Fail_Injected("cannot make a second name for", existing);
  // CreateHardLinkW takes the new name first and the existing file second, the reverse of POSIX
  // link.
  return CreateHardLinkW(Wide_Path(Native_Path(link_path)).c_str(),
                         Wide_Path(Native_Path(existing)).c_str(), nullptr) != 0 ||
         Fail_System("cannot make a second name for", existing);
}

bool Rename_File(const std::string& from, const std::string& to) {
  if (Should_Fail(Op::Rename)) return Fail_Injected("cannot rename " + Quoted(from) + " to", to);
  // Without MOVEFILE_REPLACE_EXISTING the call fails when `to` exists; MOVEFILE_WRITE_THROUGH
  // holds the return back until the move is on the disk. As MOVEFILE_COPY_ALLOWED is not given, a
  // move to another volume fails instead of turning into a copy, which would not be one step.
  return MoveFileExW(Wide_Path(Native_Path(from)).c_str(), Wide_Path(Native_Path(to)).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
         Fail_System("cannot rename " + Quoted(from) + " to", to);
}

bool Copy_File_Synced(const std::string& from, const std::string& to) {
  File in = File::Open_Read(from);
  if (!in.Is_Open()) return false;
  File out = File::Create_Exclusive(to);
  if (!out.Is_Open()) return false;
  bool ok = true;
  ok = ok && Copy_Contents(in, out, from);
  ok = ok && out.Sync();
  // Closing and deleting can overwrite the thread's last error, so the value left by the steps
  // above is taken now and put back after the cleanup.
  const DWORD saved = GetLastError();
  // Close must run even when a step has failed, and before DeleteFileW, since Windows can refuse
  // to delete a file that is still open.
  ok = out.Close() && ok;
  if (!ok) {
    DeleteFileW(Wide_Path(Native_Path(to)).c_str());
    SetLastError(saved);
  }
  return ok;
}

bool Same_File(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!Identity(a, ia) || !Identity(b, ib)) return false;
  // A file index is unique only within its volume and comes in two 32-bit halves, so all three
  // numbers must match.
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool Same_Target(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  // Opens what a link leads to, so a link and its target compare equal; a link whose target is
  // gone cannot be opened and gives false.
  if (!Identity(a, ia, true) || !Identity(b, ib, true)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool Is_Symbolic_Link(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide_Path(Native_Path(path)).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // for a link.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool Is_Read_Only(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide_Path(Native_Path(path)).c_str());
  // Only the read-only attribute counts here; permissions that deny writing are not consulted.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool List_Folder(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileW(Wide_Path(With_Trailing_Separator(Native_Path(folder)) + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Fail_System("cannot list the folder", folder);
  // FindFirstFileW has already filled in the first entry, so the body runs before the first
  // FindNextFileW.
  do {
    const std::string name = Utf8(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  // FindNextFileW returns zero at the end and on an error alike. The code is read before FindClose
  // can change it, and anything but ERROR_NO_MORE_FILES means the list is incomplete.
  const DWORD error = GetLastError();
  FindClose(search);
  SetLastError(error);
  return error == ERROR_NO_MORE_FILES || Fail_System("cannot list the folder", folder);
}

}  // namespace platform
