#include "platform/env.h"

#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/path.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/encoding.h"
#else
extern char** environ;
#endif

namespace platform {

#ifdef _WIN32

std::string Expand_Environment(const std::string& text) {
  const std::wstring wide = Wide(text);
  std::wstring out;
  // The environment may grow between asking for the size and expanding: the
  // expansion is taken only when it fitted the buffer.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD size = ExpandEnvironmentStringsW(wide.c_str(), out.empty() ? nullptr : out.data(),
                                                 static_cast<DWORD>(out.size()));
    if (size == 0) return text;
    if (!out.empty() && size <= out.size()) {
      out.resize(size - 1);
      return Utf8(out);
    }
    out.assign(size, L'\0');
  }
  return text;
}

bool Set_Environment(const char* name, const char* value) {
  const std::wstring wide_name = Wide(name);
  const std::wstring wide_value = value != nullptr ? Wide(value) : std::wstring();
  return SetEnvironmentVariableW(wide_name.c_str(),
                                 value != nullptr ? wide_value.c_str() : nullptr) != 0 &&
         _wputenv_s(wide_name.c_str(), wide_value.c_str()) == 0;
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
    if (length == name.size() && Same_Text_No_Case(std::string(*entry, length), name)) {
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

bool Set_Environment(const char* name, const char* value) {
  if (value == nullptr) return unsetenv(name) == 0;
  return setenv(name, value, 1) == 0;
}

#endif

namespace {

// The value of TEMP, else TMP, else ""; `from` names the variable.
std::string Temp_Variable(const char*& from) {
  // An unset variable expands to the reference itself.
  for (const char* name : {"TEMP", "TMP"}) {
    const std::string reference = std::string("%") + name + "%";
    const std::string value = Expand_Environment(reference);
    if (value != reference) {
      from = name;
      return value;
    }
  }
  from = nullptr;
  return std::string();
}

// The folder where neither TEMP nor TMP names one; `from` is "TMPDIR" when
// that names it.
std::string Fallback_Temp_Folder(const char*& from) {
  from = nullptr;
#ifdef _WIN32
  return "C:";
#else
  const char* folder = getenv("TMPDIR");
  if (folder != nullptr && folder[0] != '\0') {
    from = "TMPDIR";
    return folder;
  }
  return "/tmp";
#endif
}

}  // namespace

std::string Home_Folder() {
#ifdef _WIN32
  return std::string();
#else
  const char* home = getenv("HOME");
  return home != nullptr ? home : std::string();
#endif
}

std::string Temp_Folder() {
  const char* from = nullptr;
  std::string folder = Temp_Variable(from);
  if (from == nullptr) folder = Fallback_Temp_Folder(from);
  return With_Trailing_Separator(folder);
}

std::string Temp_Folder_Described() {
  const char* from = nullptr;
  Temp_Variable(from);
  std::string source;
  if (from != nullptr) {
    source = std::string(from) == "TEMP" ? "set by TEMP" : "set by TMP, as TEMP is not set";
  } else {
    Fallback_Temp_Folder(from);
#ifdef _WIN32
    source = "as neither TEMP nor TMP is set";
#else
    source = from != nullptr ? "set by TMPDIR, as neither TEMP nor TMP is set"
                             : "as none of TEMP, TMP and TMPDIR is set";
#endif
  }
  return "the temporary folder " + Quoted(Temp_Folder()) + " (" + source + ")";
}

}  // namespace platform
