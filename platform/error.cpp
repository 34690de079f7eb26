/*
 * Keeps one failure record per thread (text, kind and system code) and builds the messages that go
 * into it. The setters and the Fail family write through Set_Error, which replaces all three
 * values together, and the getters read them back. Empty text means no failure: kind and code then
 * read as None and 0. For a failed system call, the code is taken first, then turned into text and
 * a kind, so nothing may run between the failing call and Fail_System that could change errno or
 * GetLastError().
 */
#include "platform/error.h"

#include <errno.h>
#include <string.h>

#include "platform/fault.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/encoding.h"
#endif

namespace platform {

namespace {
thread_local std::string last_error;
thread_local Error_Kind last_kind = Error_Kind::None;
thread_local int last_code = 0;

int Current_System_Code() {
#ifdef _WIN32
  return static_cast<int>(GetLastError());
#else
  return errno;
#endif
}

// strerror_r comes in two forms; both are handled without knowing which one
// the C library declares.
[[maybe_unused]] const char* Text_Of(int result, const char* buffer) {
  // This overload serves the strerror_r that returns an int: 0 means the text is in the buffer,
  // anything else gives null, and System_Reason falls back to the number.
  return result == 0 ? buffer : nullptr;
}
// This one serves the strerror_r that returns the text itself, which may lie outside the caller's
// buffer, so the buffer is ignored.
[[maybe_unused]] const char* Text_Of(const char* result, const char*) {
  return result;
}
}  // namespace

// The reference is to this thread's live text, which the next Set_Error or Clear_Error changes;
// Last_Failure gives a copy that lasts.
const std::string& Error() {
  return last_error;
}

Error_Kind Error_Kind_Of_Last() {
  return last_error.empty() ? Error_Kind::None : last_kind;
}

int Error_System_Code() {
  return last_error.empty() ? 0 : last_code;
}

void Set_Error(std::string text, Error_Kind kind, int system_code) {
  last_error = std::move(text);
  // Tests last_error, not `text`, which has just been moved from.
  last_kind = last_error.empty() ? Error_Kind::None : kind;
  last_code = last_error.empty() ? 0 : system_code;
}

void Clear_Error() {
  last_error.clear();
  last_kind = Error_Kind::None;
  last_code = 0;
}

bool Fail(Error_Kind kind, std::string text) {
  // Leaves the system code at its default of 0, so the code of an earlier system failure does not
  // linger beside the new reason.
  Set_Error(std::move(text), kind);
  return false;
}

bool Fail(std::string text) {
  return Fail(Error_Kind::Malformed, std::move(text));
}

Failure Last_Failure() {
  return Failure{last_error, Error_Kind_Of_Last(), Error_System_Code()};
}

Saved_Error Save_Error() {
  return Last_Failure();
}

// Restoring an empty record clears the error, since Set_Error resets kind and code when the text
// is empty.
void Restore_Error(const Saved_Error& saved) {
  Set_Error(saved.text, saved.kind, saved.system_code);
}

const char* Kind_Name(Error_Kind kind) {
  switch (kind) {
    case Error_Kind::None:
      return "";
    case Error_Kind::Not_Found:
      return "not found";
    case Error_Kind::Malformed:
      return "malformed";
    case Error_Kind::Busy:
      return "busy";
    case Error_Kind::No_Permission:
      return "no permission";
    case Error_Kind::No_Space:
      return "no space";
    case Error_Kind::Invalid_Value:
      return "invalid value";
    case Error_Kind::Conflict:
      return "conflict";
    case Error_Kind::Io:
      return "io";
  }
  // Reached only by a value outside the enumerators.
  return "io";
}

Error_Kind Kind_Of_System_Code(int code) {
#ifdef _WIN32
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Error_Kind::Not_Found;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return Error_Kind::No_Permission;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
      return Error_Kind::No_Space;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return Error_Kind::Busy;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Error_Kind::Conflict;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return Error_Kind::Invalid_Value;
    default:
      return Error_Kind::Io;
  }
#else
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return Error_Kind::Not_Found;
    case EACCES:
    case EPERM:
    case EROFS:
      return Error_Kind::No_Permission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Error_Kind::No_Space;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return Error_Kind::Busy;
    case EEXIST:
    case EISDIR:
    case ELOOP:
      return Error_Kind::Conflict;
    case ENAMETOOLONG:
    case EINVAL:
      return Error_Kind::Invalid_Value;
    default:
      return Error_Kind::Io;
  }
#endif
}

std::string System_Reason() {
#ifdef _WIN32
  const DWORD code = GetLastError();
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, so LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 alone, as
  // no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer),
      0, nullptr);
  std::string text =
      length > 0 && buffer != nullptr ? Utf8(std::wstring(buffer, length)) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  // One line: no line end and no closing full stop.
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
#else
  const int code = errno;
  char buffer[256] = {};
  // Overload resolution on the return type of strerror_r picks the matching Text_Of.
  const char* text = Text_Of(strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || text[0] == '\0') return "system error " + std::to_string(code);
  return text;
#endif
}

std::string Quoted(const std::string& path) {
  return '"' + path + '"';
}

std::string Sentence(std::string reason) {
  if (reason.empty()) return reason;
  // Only ASCII letters change: 'c' becomes 'C', while a reason that opens with a quote or a digit
  // keeps its first character.
  if (reason[0] >= 'a' && reason[0] <= 'z') reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
  const char last = reason.back();
  if (last != '.' && last != '!' && last != '?') reason += '.';
  return reason;
}

bool Fail_System(const std::string& action, const std::string& path) {
  const int code = Current_System_Code();  // before anything can change it
  const std::string reason = System_Reason();
  // With "cannot open", a.txt and ENOENT, the text is cannot open "a.txt": followed by the
  // system's reason, and the kind is Not_Found.
  Set_Error(action + " " + Quoted(path) + ": " + reason, Kind_Of_System_Code(code), code);
  return false;
}

bool Fail_Injected(const std::string& action, const std::string& path) {
  const int code = Injected_System_Code();
  if (code != 0) {
    // As the system call would have failed.
#ifdef _WIN32
    SetLastError(static_cast<DWORD>(code));
#else
    errno = code;
#endif
    return Fail_System(action, path);
  }
  // Without an injected code there is no system reason to quote, so the kind is Io and the system
  // code stays 0.
  return Fail(Error_Kind::Io, action + " " + Quoted(path) + ": injected failure");
}

}  // namespace platform
