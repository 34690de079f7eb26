// Windows implementation of file.h.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/debris.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/path.h"

namespace platform {

namespace {
HANDLE H(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}
// INVALID_HANDLE_VALUE becomes -1 here, the same value as File::kClosed.
intptr_t I(HANDLE handle) {
  return reinterpret_cast<intptr_t>(handle);
}

HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileW(Wide_Path(path).c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The file opened at `path`, or a closed one with the reason set.
File Opened(HANDLE handle, const std::string& action, const std::string& path) {
  if (handle == INVALID_HANDLE_VALUE) {
    Fail_System(action, path);
    return File();
  }
  return File::From_Native_Handle(I(handle), path);
}
}  // namespace

File File::Open_Read(const std::string& path) {
  const std::string native = Native_Path(path);
  Clear_Debris_Beside(native);
  HANDLE handle = Open(native, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(Wide_Path(native).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      Fail(Error_Kind::Conflict, "cannot read " + Quoted(path) + ": it is a folder, not a file");
      return File();
    }
    SetLastError(error);
    return Opened(handle, "cannot open", path);
  }
  // Only a file on a disk is read: a device name (CON, NUL, COM1), a pipe
  // or a console would block or give no bytes of a file.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    Fail(Error_Kind::Conflict,
         "cannot read " + Quoted(path) + ": it is a device or a pipe, not a file");
    return File();
  }
  return File::From_Native_Handle(I(handle), path);
}

File File::Create(const std::string& path) {
  // Asked before the open, so an injected failure leaves an existing file as it was; CREATE_ALWAYS
  // would already have emptied it.
  if (Should_Fail(Op::Create)) {
    Fail_Injected("cannot create", path);
    return File();
  }
  return Opened(Open(Native_Path(path), GENERIC_WRITE, CREATE_ALWAYS), "cannot create", path);
}

File File::Create_Exclusive(const std::string& path) {
  if (Should_Fail(Op::Create)) {
    Fail_Injected("cannot create", path);
    return File();
  }
  // CREATE_NEW tests for an existing file and creates the new one in a single step, so two callers
  // cannot both get the same path.
  return Opened(Open(Native_Path(path), GENERIC_WRITE, CREATE_NEW), "cannot create", path);
}

int64_t File::Size() const {
  LARGE_INTEGER size;
  if (!Is_Open() || !GetFileSizeEx(H(handle_), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

size_t File::Read_At(int64_t offset, void* buffer, size_t n) const {
  if (!Is_Open() || offset < 0) return 0;
  size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < n) {
    OVERLAPPED at = {};
    // The position travels with each read, so the result does not depend on where the file pointer
    // stands. It is split into two 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
    const uint64_t position = static_cast<uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const size_t want = n - done;
    // ReadFile takes a 32-bit count, so larger requests go in pieces of at most 1 GiB; a full read
    // of 2.5 GiB takes three rounds.
    const DWORD chunk = want > (1u << 30) ? (1u << 30) : static_cast<DWORD>(want);
    DWORD got = 0;
    if (!ReadFile(H(handle_), out + done, chunk, &got, &at)) {
      // A read at or past the end given through OVERLAPPED fails with this code instead of
      // returning zero bytes. It is the normal end, so no reason is set.
      if (GetLastError() != ERROR_HANDLE_EOF) Fail_System("cannot read", path_);
      break;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool File::Write(const void* data, size_t n) {
  if (!Is_Open()) return false;
  if (n == 0) return true;
  if (Should_Fail(Op::Write)) return Fail_Injected("cannot write", path_);
  const char* in = static_cast<const char*>(data);
  while (n > 0) {
    const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(H(handle_), in, chunk, &put, nullptr)) return Fail_System("cannot write", path_);
    if (put == 0)
      return Fail(Error_Kind::Io, "cannot write " + Quoted(path_) + ": nothing was written");
    in += put;
    n -= put;
  }
  return true;
}

bool File::Sync() {
  if (!Is_Open()) return false;
  if (Should_Fail(Op::Flush)) return Fail_Injected("cannot flush", path_);
  return FlushFileBuffers(H(handle_)) != 0 || Fail_System("cannot flush", path_);
}

void File::Start_Writeback(int64_t, int64_t) {
  // Windows writes a file's cache out by itself; FlushFileBuffers waits.
}

bool File::Close() {
  if (!Is_Open()) return true;
  HANDLE handle = H(handle_);
  // Marked closed before the system call, so that after a failed close the destructor does not try
  // the same handle again.
  handle_ = kClosed;
  return CloseHandle(handle) != 0 || Fail_System("cannot close", path_);
}

bool Path_Exists(const std::string& path) {
  return GetFileAttributesW(Wide_Path(Native_Path(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Delete_File(const std::string& path) {
  if (Should_Fail(Op::Remove)) return Fail_Injected("cannot delete", path);
  return detail::Remove_Native(Native_Path(path)) || Fail_System("cannot delete", path);
}

namespace detail {

bool Remove_Native(const std::string& native) {
  if (DeleteFileW(Wide_Path(native).c_str())) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string Final_Target(const std::string& native) {
  const std::wstring wide = Wide_Path(native);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return native;
  }
  HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return native;
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length =
      GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  if (length >= buffer.size()) {  // too small: the length asked for includes the terminator
    buffer.assign(length, L'\0');
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  }
  CloseHandle(handle);
  if (length == 0 || length >= buffer.size()) return native;
  buffer.resize(length);
  // The final path comes in the \\?\ form; Wide_Path adds it again where needed.
  if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    buffer = L"\\\\" + buffer.substr(8);
  } else if (buffer.rfind(L"\\\\?\\", 0) == 0) {
    buffer.erase(0, 4);
  }
  return Utf8(buffer);
}

Target_State Query_Target(const std::string& native) {
  Target_State state;
  const DWORD attributes = GetFileAttributesW(Wide_Path(native).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return state;
  state.exists = true;
  state.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // The file's security descriptor decides; opening it for writing (and
  // closing it at once) changes nothing in it.
  HANDLE handle = Open(native, GENERIC_WRITE, OPEN_EXISTING);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    state.writable = true;
  } else {
    state.writable = GetLastError() != ERROR_ACCESS_DENIED;  // others are the rename's to report
    if (!state.writable) state.why_not = System_Reason();
  }
  return state;
}

bool Folder_Writable(const std::string&) {
  return true;  // the creation of the new copy tells (see Create_Temp_Beside)
}

namespace {
// Whether a failed security call means the file system keeps no security.
bool No_Security(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED ||
         error == ERROR_INVALID_FUNCTION;
}

// Under Wine a file's POSIX mode and its DACL stand for each other, and not
// one to one: the DACL that Wine shows for a mode grants execute with every
// read and leaves the group out, and a DACL set on a file gives the group
// the owner's rights. A copy given the target's DACL thus turns 0644 into
// 0775 and 0600 into 0770. There the mode is copied from the target on the
// POSIX side, with chmod --reference, after the DACL (which sets the mode)
// and the attributes (which may add write bits). False, with the reason,
// when chmod ran and failed; where Wine or chmod is not there, nothing.
bool Keep_Posix_Mode(const std::string& copy, const std::string& target) {
  using Spawn = LONG(CDECL*)(char* const*, int);
  using Unix_Name = char*(CDECL*)(const WCHAR*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (ntdll == nullptr || kernel32 == nullptr) return true;
  const auto spawn = reinterpret_cast<Spawn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "__wine_unix_spawnvp")));
  const auto unix_name = reinterpret_cast<Unix_Name>(
      reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")));
  if (spawn == nullptr || unix_name == nullptr) return true;  // not Wine
  char* unix_copy = unix_name(Wide_Path(copy).c_str());
  char* unix_target = unix_name(Wide_Path(target).c_str());
  LONG status = 0;
  if (unix_copy != nullptr && unix_target != nullptr) {
    std::string reference = std::string("--reference=") + unix_target;
    std::string chmod = "chmod", end = "--";
    char* argv[] = {&chmod[0], &reference[0], &end[0], unix_copy, nullptr};
    status = spawn(argv, 1);
  }
  if (unix_copy != nullptr) HeapFree(GetProcessHeap(), 0, unix_copy);
  if (unix_target != nullptr) HeapFree(GetProcessHeap(), 0, unix_target);
  // An NTSTATUS: chmod could not be started (none on the path).
  if (status < 0) return true;
  return status == 0 || Fail("cannot give the new copy the permissions of " + Quoted(target) +
                             ": chmod failed (exit status " + std::to_string(status) + ")");
}
}  // namespace

bool Apply_Mode(File& file, const std::string& native_target, const Target_State& target) {
  if (!target.exists) return true;
  const std::string& copy = file.Path();
  // Who may do what: the target's security descriptor. Owner and group only
  // where this user may set them, as a file's owner cannot be given away.
  const SECURITY_INFORMATION wanted[] = {
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
      GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, DACL_SECURITY_INFORMATION};
  DWORD needed = 0;
  GetFileSecurityW(Wide_Path(native_target).c_str(), wanted[0], nullptr, 0, &needed);
  if (needed > 0) {
    std::vector<char> descriptor(needed);
    if (!GetFileSecurityW(Wide_Path(native_target).c_str(), wanted[0], descriptor.data(), needed,
                          &needed)) {
      if (!No_Security(GetLastError())) {
        return Fail_System("cannot read the security descriptor of", native_target);
      }
    } else {
      bool kept = false;
      for (SECURITY_INFORMATION what : wanted) {
        if (SetFileSecurityW(Wide_Path(copy).c_str(), what, descriptor.data())) {
          kept = true;
          break;
        }
        if (No_Security(GetLastError())) {
          kept = true;
          break;
        }
      }
      if (!kept) return Fail_System("cannot give the new copy the permissions of", native_target);
    }
  }
  // The attributes that describe the file (read-only is refused before).
  const DWORD attributes = GetFileAttributesW(Wide_Path(native_target).c_str());
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kept) != 0 &&
      !SetFileAttributesW(Wide_Path(copy).c_str(), attributes & kept)) {
    return Fail_System("cannot give the new copy the attributes of", native_target);
  }
  return Keep_Posix_Mode(copy, native_target);
}

bool Rename_Over(const std::string& from, const std::string& to) {
  const char* action = "cannot rename the new copy over";
  if (Should_Fail(Op::Rename)) return Fail_Injected(action, to);
  return Move_Replacing(from, to, action);
}

File Create_Temp_Beside(const std::string& native_target, std::string& name) {
  static std::atomic<unsigned> serial{0};
  name.clear();
  const std::string folder = Folder_Part(native_target);
  const std::string action = "cannot create a new copy in the folder of";
  if (Should_Fail(Op::Create)) {
    Fail_Injected(action, native_target);
    return File();
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + New_Copy_Name(native_target.substr(folder.size()), serial++);
    HANDLE handle = Open(candidate, GENERIC_WRITE, CREATE_NEW);
    if (handle != INVALID_HANDLE_VALUE) {
      name = candidate;
      return File::From_Native_Handle(I(handle), candidate);
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
      const std::string reason = System_Reason();
      Set_Error("cannot replace " + Quoted(native_target) +
                    ": its folder cannot be written, so no new copy can be put in place (" +
                    reason + ")",
                Error_Kind::No_Permission, static_cast<int>(error));
      return File();
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  Fail_System(action, native_target);
  return File();
}

}  // namespace detail
}  // namespace platform
