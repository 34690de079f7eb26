/*
 * Keeps one failure line per thread and builds it from an action, a quoted path and a reason.
 * Fail_System and Fail_Injected both end in Fail, which stores the line through Set_Error and
 * returns false, so a failing step can report and return in one expression. The line stays until
 * it is overwritten or cleared, so it tells something only after a call has reported failure.
 */
#include "platform/error.h"

#include <errno.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

namespace {
thread_local std::string last_error;

// strerror_r comes in two forms; both are handled without knowing which one
// the C library declares.
[[maybe_unused]] const char* Text_Of(int result, const char* buffer) {
  // The POSIX form returns a status and writes the text into the buffer; null makes System_Reason
  // fall back to the bare number.
  return result == 0 ? buffer : nullptr;
}
// The GNU form returns the text itself, which may be a static string that leaves the buffer
// untouched.
[[maybe_unused]] const char* Text_Of(const char* result, const char*) {
  return result;
}
}  // namespace

const std::string& Error() {
  return last_error;
}

void Set_Error(std::string text) {
  last_error = std::move(text);
}

void Clear_Error() {
  last_error.clear();
}

bool Fail(std::string text) {
  Set_Error(std::move(text));
  return false;
}

std::string System_Reason() {
#ifdef _WIN32
  const DWORD code = GetLastError();
  // With ALLOCATE_BUFFER the system stores the address of its own buffer here, hence the cast
  // below and the LocalFree.
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&buffer), 0,
      nullptr);
  std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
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
  const char* text = Text_Of(strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || text[0] == '\0') return "system error " + std::to_string(code);
  return text;
#endif
}

std::string Quoted(const std::string& path) {
  return '"' + path + '"';
}

bool Fail_System(const std::string& action, const std::string& path) {
  const std::string reason = System_Reason();  // before anything can change the code
  return Fail(action + " " + Quoted(path) + ": " + reason);
}

bool Fail_Injected(const std::string& action, const std::string& path) {
  return Fail(action + " " + Quoted(path) + ": injected failure");
}

}  // namespace platform
