#include "platform/env.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <strings.h>
extern char** environ;
#endif

namespace platform {

#ifdef _WIN32

std::string Expand_Environment(const std::string& text) {
  DWORD size = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
  if (size == 0) return text;
  std::string out(size, '\0');
  size = ExpandEnvironmentStringsA(text.c_str(), out.data(), size);
  if (size == 0) return text;
  out.resize(size - 1);
  return out;
}

std::string Posix_Temp_Folder() {
  return std::string();
}

bool Set_Environment(const char* name, const char* value) {
  return SetEnvironmentVariableA(name, value) != 0 && _putenv_s(name, value ? value : "") == 0;
}

#else

namespace {
// The value of the variable `name`, matched without regard to case as on
// Windows (an exact match is preferred); null when unset.
const char* Lookup(const std::string& name) {
  if (const char* exact = getenv(name.c_str())) return exact;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = strchr(*entry, '=');
    if (equals == nullptr) continue;
    const size_t length = static_cast<size_t>(equals - *entry);
    if (length == name.size() && strncasecmp(*entry, name.c_str(), length) == 0) {
      return equals + 1;
    }
  }
  return nullptr;
}
}  // namespace

std::string Expand_Environment(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('%', i);
    if (open == std::string::npos) break;
    const size_t close = text.find('%', open + 1);
    if (close == std::string::npos) break;
    out.append(text, i, open - i);
    const std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : Lookup(name);
    if (value != nullptr) {
      out += value;
      i = close + 1;
    } else {
      // Unset: the reference stays as it stands, both signs included.
      out.append(text, open, close - open + 1);
      i = close + 1;
    }
  }
  out.append(text, i, std::string::npos);
  return out;
}

std::string Posix_Temp_Folder() {
  const char* folder = getenv("TMPDIR");
  if (folder != nullptr && folder[0] != '\0') return folder;
  return "/tmp";
}

bool Set_Environment(const char* name, const char* value) {
  if (value == nullptr) return unsetenv(name) == 0;
  return setenv(name, value, 1) == 0;
}

#endif

}  // namespace platform
