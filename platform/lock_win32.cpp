// Windows pieces of the locks (lock.h): LockFileEx on a lock file.
#include <windows.h>

#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/file.h"

namespace platform {
namespace detail {

namespace {
constexpr DWORD kInTheWay = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE;
}

Lock_Attempt Try_Lock(const std::string& native, intptr_t& handle) {
  // Opened without delete sharing, the file cannot be deleted or renamed
  // while anyone has it open, so the file locked is the one at the path. A
  // reparse point is opened as itself, never followed.
  const std::wstring wide = Wide_Path(native);
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  // While its holder deletes the file, an open of it is denied; once it is
  // gone a new one is made at once. A folder that cannot be written keeps
  // denying, with nothing at the path.
  for (int attempt = 0; attempt < 3 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED ||
        GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
      break;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
      return Lock_Attempt::Busy;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
      // A folder or a read-only file stands there, or the file of a holder
      // that is deleting it right now.
      return (attributes & kInTheWay) != 0 ? Lock_Attempt::In_The_Way : Lock_Attempt::Busy;
    }
    SetLastError(error);
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
      const int code = static_cast<int>(error);
      const std::string reason = System_Reason();
      Set_Error("cannot create the lock file " + Quoted(native) +
                    ": the folder cannot be written (" + reason + ")",
                Error_Kind::No_Permission, code);
    } else {
      Fail_System("cannot create the lock file", native);
    }
    return Lock_Attempt::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & kInTheWay) != 0) {
    CloseHandle(file);
    return Lock_Attempt::In_The_Way;
  }
  OVERLAPPED at = {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Lock_Attempt::Busy;
    SetLastError(error);
    Fail_System("cannot lock", native);
    return Lock_Attempt::Failed;
  }
  handle = reinterpret_cast<intptr_t>(file);
  return Lock_Attempt::Locked;
}

Lock_Attempt Try_Lock_Folder(const std::string& native_folder, intptr_t&) {
  // A folder cannot be locked here: whatever stands at the lock path could
  // not be removed.
  Fail(Error_Kind::Conflict,
       "cannot lock in the folder " + Quoted(native_folder) +
           ": something that is not a lock file stands in the way and cannot be removed");
  return Lock_Attempt::Failed;
}

bool Remove_In_The_Way(const std::string& native) {
  const DWORD attributes = GetFileAttributesW(Wide_Path(native).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // An empty folder, or a junction or folder link (removed as itself).
    return RemoveDirectoryW(Wide_Path(native).c_str()) != 0;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(Wide_Path(native).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  return DeleteFileW(Wide_Path(native).c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

void Unlock(intptr_t handle, const std::string& native) {
  HANDLE file = reinterpret_cast<HANDLE>(handle);
  OVERLAPPED at = {};
  UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
  // Fails while a waiter has it open (none shares deletion); that waiter
  // then takes the lock and deletes the file as it lets go.
  if (!native.empty()) DeleteFileW(Wide_Path(native).c_str());
}

bool Still_At(intptr_t, const std::string&) {
  return true;  // it cannot be deleted or renamed while open (see Try_Lock)
}

File_Identity Identify(const std::string& native) {
  File_Identity id;
  HANDLE file = CreateFileW(Wide_Path(native).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return id;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    id.changed = static_cast<uint64_t>(basic.ChangeTime.QuadPart);
  }
  if (GetFileInformationByHandle(file, &info)) {
    id.exists = true;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.time = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
              info.ftLastWriteTime.dwLowDateTime;
  }
  CloseHandle(file);
  return id;
}

bool Is_Folder(const std::string& native) {
  const DWORD attributes =
      GetFileAttributesW(Wide_Path(native.empty() ? std::string(".") : native).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace detail
}  // namespace platform
