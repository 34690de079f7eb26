/*
 * Cuts paths apart as text, checks a name against Windows' rules, and turns a game path into one
 * the system can open. The text helpers treat both separators alike and never touch the disk. On
 * Windows the native path is the game path itself. On POSIX, Native_Path walks it from left to
 * right, looking up each name in the folder resolved so far.
 */
#include "platform/path.h"

#include "platform/ascii.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace platform {

bool Is_Separator(char c) {
  return c == '\\' || c == '/';
}

std::string With_Trailing_Separator(const std::string& folder) {
  if (!folder.empty() && Is_Separator(folder.back())) return folder;
  return folder + '\\';
}

std::string Folder_Part(const std::string& path) {
  // `i` is one past the character tested, so the unsigned count never wraps and the cut keeps the
  // separator: "a\b.txt" stops at i = 2 and gives "a\".
  for (size_t i = path.size(); i > 0; --i) {
    if (Is_Separator(path[i - 1])) return path.substr(0, i);
  }
  return std::string();
}

std::string Name_Part(const std::string& path) {
  return path.substr(Folder_Part(path).size());
}

std::string Unportable_Name(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.back() == ' ' || name.back() == '.') {
    if (name == "." || name == "..") return std::string();
    return "a file name cannot end in a blank or a dot on Windows";
  }
  // The device part: up to the first dot, without blanks at its end.
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  // "com1 .txt" has become "COM1" here and is refused; "COM0" and "COM10" pass.
  const bool device =
      base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" ||
      (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
       base[3] >= '1' && base[3] <= '9');
  if (device) return "\"" + base + "\" is the name of a device on Windows, with any extension";
  return std::string();
}

#ifdef _WIN32

std::string Native_Path(const std::string& game_path) {
  return game_path;
}

#else

namespace {

bool Exists(const std::string& path) {
  // lstat does not follow links, so a link with a missing target still counts as present.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` without regard to ASCII case;
// `name` itself when there is none.
std::string Match_Case(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return name;
  std::string found = name;
  while (const dirent* entry = readdir(dir)) {
    // With several spellings side by side, the first that readdir returns wins.
    if (Same_Text_No_Case(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string Native_Path(const std::string& game_path) {
  std::string result;
  size_t i = 0;
  if (!game_path.empty() && Is_Separator(game_path[0])) {
    result = "/";
    i = 1;
  }
  bool resolving = true;  // once a component is missing, nothing below it exists
  while (i <= game_path.size()) {
    size_t end = i;
    while (end < game_path.size() && !Is_Separator(game_path[end])) ++end;
    std::string name = game_path.substr(i, end - i);
    const bool last = end >= game_path.size();
    // Repeated or trailing separators give empty names, which add nothing: "a\\b\" becomes "a/b/".
    if (!name.empty()) {
      std::string candidate = result + name;
      // An exact name wins over other spellings, and spares the folder scan.
      if (resolving && name != "." && name != ".." && !Exists(candidate)) {
        std::string matched = Match_Case(result, name);
        candidate = result + matched;
        // From here on the names are appended as given, so a file yet to be created keeps its
        // spelling.
        if (matched == name) resolving = false;
      }
      result = candidate;
      if (!last) result += '/';
    } else if (!last && !result.empty() && result.back() != '/') {
      result += '/';
    }
    i = end + 1;
  }
  return result;
}

#endif

}  // namespace platform
