// Windows implementation of file_state.h.
#include <windows.h>

#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/path.h"

namespace platform {

namespace {
// The cast comes before the shift, as a 32-bit value cannot be shifted by 32: high 1 and low 5
// give 4294967301.
uint64_t Time_Of(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

std::string Without_Separator(std::string path) {
  while (path.size() > 1 && Is_Separator(path.back())) path.pop_back();
  return path;
}
}  // namespace

// A path where nothing stands is no failure: it gives true with `state` at its defaults. False
// means that the system could not tell.
bool State_Of_Path(const std::string& native, File_State& state) {
  state = File_State();
  const std::wstring wide = Wide_Path(native);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    return Fail_System("cannot look at", native);
  }
  // Asks for attributes only and shares everything, so that other programs using the file are not
  // hindered. FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so the link is described and not its target.
  HANDLE handle = CreateFileW(
      wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Fail_System("cannot look at", native);
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  const bool have_basic =
      ok && GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
  CloseHandle(handle);
  if (!ok) return Fail_System("cannot look at", native);
  const DWORD a = info.dwFileAttributes;
  // The order decides: a junction carries both the link bit and the directory bit, so without the
  // link test first it would pass for a plain folder.
  state.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? File_State::kLink
               : (a & FILE_ATTRIBUTE_DIRECTORY)   ? File_State::kFolder
               : (a & FILE_ATTRIBUTE_DEVICE)      ? File_State::kOther
                                                  : File_State::kFile;
  state.volume = info.dwVolumeSerialNumber;
  state.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  state.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  state.modified = Time_Of(info.ftLastWriteTime);
  // When the query for ChangeTime failed, the last write time stands in; a change of attributes
  // alone then does not show here.
  state.changed = have_basic ? static_cast<uint64_t>(basic.ChangeTime.QuadPart) : state.modified;
  state.links = info.nNumberOfLinks;
  return true;
}

// Joins the two as text, without looking at the disk: "C:\g" and "a/b" give "C:\g\a\b". An empty
// folder gets no separator, so the result stays relative.
std::string Exact_Native_Path(const std::string& native_folder, const std::string& relative) {
  std::string path = native_folder;
  if (!path.empty() && !Is_Separator(path.back())) path += '\\';
  for (const char c : relative) path += (c == '/') ? '\\' : c;
  return path;
}

// Takes over the spelling that the disk has for each name: "DATA/a.txt" gives "Data\a.txt" where
// the folder is stored as "Data". From the first missing name on, the given spelling is kept.
std::string Disk_Spelling(const std::string& native_folder, const std::string& relative) {
  std::string at = native_folder;
  if (!at.empty() && !Is_Separator(at.back())) at += '\\';
  std::string spelt;
  size_t start = 0;
  bool found = true;
  // Runs one step past the end so that the last name is handled too: for "a/b", i = 1 ends "a" and
  // i = 3 ends "b".
  for (size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && !Is_Separator(relative[i])) continue;
    std::string name = relative.substr(start, i - start);
    if (found) {
      WIN32_FIND_DATAW data;
      HANDLE search = FindFirstFileW(Wide_Path(at + name).c_str(), &data);
      if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        name = Utf8(data.cFileName);
      } else {
        found = false;
      }
    }
    at += name + "\\";
    spelt += (spelt.empty() ? "" : "\\") + name;
    start = i + 1;
  }
  return spelt;
}

// Checks the folders on the way but not the last name: for "a/b/c.txt" it looks at "a" and "a\b",
// whether or not c.txt exists. `why` is set only when the answer is false.
bool Plain_Folders_Inside(const std::string& native_folder, const std::string& relative,
                          std::string& why) {
  std::string at = native_folder;
  if (!at.empty() && !Is_Separator(at.back())) at += '\\';
  const DWORD root = GetFileAttributesW(Wide_Path(Without_Separator(at)).c_str());
  if (root == INVALID_FILE_ATTRIBUTES || !(root & FILE_ATTRIBUTE_DIRECTORY)) {
    why = Quoted(native_folder) + " is not a folder";
    return false;
  }
  size_t start = 0;
  for (size_t i = 0; i < relative.size(); ++i) {
    if (!Is_Separator(relative[i])) continue;
    at += relative.substr(start, i - start);
    start = i + 1;
    const DWORD attributes = GetFileAttributesW(Wide_Path(at).c_str());
    // Has to come before the bit tests: INVALID_FILE_ATTRIBUTES has all bits set and would pass
    // for a link.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      why = "the folder " + Quoted(at) + " does not exist";
      return false;
    }
    // A junction or folder link leads anywhere: never gone through.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      why = Quoted(at) + " is a link, not a plain folder";
      return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      why = Quoted(at) + " is not a folder";
      return false;
    }
    at += '\\';
  }
  return true;
}

// Without MOVEFILE_REPLACE_EXISTING the move itself refuses a name that is taken; a separate check
// beforehand would leave a gap in which another process could create it.
bool Rename_No_Replace(const std::string& from, const std::string& to) {
  if (Should_Fail(Op::Rename)) return Fail_Injected("cannot rename " + Quoted(from) + " to", to);
  return MoveFileExW(Wide_Path(from).c_str(), Wide_Path(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0 ||
         Fail_System("cannot rename " + Quoted(from) + " to", to);
}

namespace detail {
bool Move_Replacing(const std::string& from, const std::string& to, const std::string& action) {
  // A file that a reader has open cannot be replaced until the reader closes
  // it; readers hold it briefly, so the move is tried again for a while.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(Wide_Path(from).c_str(), Wide_Path(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = GetLastError();
    // Attempts 0 to 200 make 201 tries with 200 sleeps of 10 ms, about two seconds in all. A
    // lasting lack of rights is therefore reported only after that wait, while other errors end
    // the loop at once.
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= 200) {
      SetLastError(error);
      return Fail_System(action, to);
    }
    Sleep(10);
  }
}
}  // namespace detail

// The injected failure is asked for once, before the loop, so that retries do not count as further
// renames.
bool Rename_Native(const std::string& from, const std::string& to) {
  const std::string action = "cannot rename " + Quoted(from) + " to";
  if (Should_Fail(Op::Rename)) return Fail_Injected(action, to);
  return detail::Move_Replacing(from, to, action);
}

bool Delete_Native(const std::string& native) {
  if (Should_Fail(Op::Remove)) return Fail_Injected("cannot delete", native);
  if (DeleteFileW(Wide_Path(native).c_str())) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         Fail_System("cannot delete", native);
}

bool Make_One_Folder(const std::string& native) {
  if (Should_Fail(Op::Create)) return Fail_Injected("cannot make the folder", native);
  return CreateDirectoryW(Wide_Path(Without_Separator(native)).c_str(), nullptr) != 0 ||
         Fail_System("cannot make the folder", native);
}

// True with `removed` false means that the folder still holds something or was not there.
// RemoveDirectoryW refuses a folder with content, so emptiness needs no check of its own.
bool Remove_Empty_Folder(const std::string& native, bool& removed) {
  removed = false;
  if (Should_Fail(Op::Remove)) return Fail_Injected("cannot remove the folder", native);
  if (RemoveDirectoryW(Wide_Path(Without_Separator(native)).c_str())) {
    removed = true;
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_DIR_NOT_EMPTY || error == ERROR_FILE_NOT_FOUND ||
      error == ERROR_PATH_NOT_FOUND) {
    return true;
  }
  return Fail_System("cannot remove the folder", native);
}

bool Sync_Native_Folder(const std::string& native_folder) {
  // Renames are written through (MOVEFILE_WRITE_THROUGH); the hook still
  // counts the step, so that tests see it where it belongs.
  if (Should_Fail(Op::Sync_Folder)) return Fail_Injected("cannot flush the folder", native_folder);
  return true;
}

void Sync_Native_Folder_After_Commit(const std::string&) {
  // The safe replacement's rename is written through: nothing is left to
  // push, and the step is not counted.
}

}  // namespace platform
