#include "platform/display_path.h"

#include <vector>

#include "platform/path.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/encoding.h"
#else
#include <unistd.h>
#endif

namespace platform {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

#ifdef _WIN32
// The long form of an absolute path: GetLongPathNameW for the longest part
// that exists, the rest as given.
std::wstring Long_Form(const std::wstring& path) {
  std::wstring head = path, tail;
  while (!head.empty()) {
    const DWORD size = GetLongPathNameW(head.c_str(), nullptr, 0);
    if (size > 0) {
      std::wstring long_head(size, L'\0');
      const DWORD got = GetLongPathNameW(head.c_str(), long_head.data(), size);
      if (got > 0 && got < size) {
        long_head.resize(got);
        return long_head + tail;
      }
    }
    const size_t slash = head.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash == 0) break;
    tail = head.substr(slash) + tail;
    head.erase(slash);
  }
  return path;
}
#endif

// The root of an absolute path ("/", "C:\", "\\server\share\"), and the
// length it takes in `path`; 0 for a relative path.
size_t Root_Length(const std::string& path) {
#ifdef _WIN32
  if (path.size() >= 2 && Is_Separator(path[0]) && Is_Separator(path[1])) {
    // \\server\share
    size_t at = 2, parts = 0;
    while (at < path.size() && parts < 2) {
      while (at < path.size() && !Is_Separator(path[at])) ++at;
      ++parts;
      if (parts < 2 && at < path.size()) ++at;
    }
    return at;
  }
  if (path.size() >= 3 && path[1] == ':' && Is_Separator(path[2])) return 3;
  return 0;
#else
  return !path.empty() && Is_Separator(path[0]) ? 1 : 0;
#endif
}

}  // namespace

std::string Native_Separators(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (Is_Separator(c)) c = kSeparator;
  }
  return out;
}

std::string Display_Path(const std::string& path) {
  if (path.empty()) return path;
  std::string full = path;
#ifdef _WIN32
  // GetFullPathNameW resolves the current folder, drive-relative paths and
  // "." and ".." as Windows does; the long names come after.
  const std::wstring wide = Wide(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size > 0) {
    std::wstring absolute(size, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), size, absolute.data(), nullptr);
    if (got > 0 && got < size) {
      absolute.resize(got);
      if (absolute.rfind(L"\\\\?\\", 0) == 0 && absolute.rfind(L"\\\\?\\UNC\\", 0) != 0) {
        absolute.erase(0, 4);
      }
      full = Utf8(Long_Form(absolute));
    }
  }
#else
  if (!Is_Separator(full[0])) {
    std::string current(4096, '\0');
    while (getcwd(current.data(), current.size()) == nullptr) {
      if (current.size() > (1u << 20)) return Native_Separators(path);
      current.resize(current.size() * 2);
    }
    current.resize(current.find('\0'));
    full = current + "/" + full;
  }
#endif
  // Components by name: "." dropped, ".." takes the one before it away.
  const size_t root_length = Root_Length(full);
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = root_length; i <= full.size(); ++i) {
    if (i == full.size() || Is_Separator(full[i])) {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += full[i];
    }
  }
  std::string shown = Native_Separators(full.substr(0, root_length));
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) shown += kSeparator;
    shown += parts[i];
  }
  return shown;
}

}  // namespace platform
