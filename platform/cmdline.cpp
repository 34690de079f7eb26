/*
 * Keeps one list of arguments behind a mutex and hands out copies of it. On POSIX,
 * Record_Main_Arguments must run before the list is asked for, or it is empty; on Windows the
 * system's command line is split afresh at each request. Once Set_Command_Line_Arguments has run,
 * its list wins on both and later recording is ignored. Executable_Path asks the system and,
 * outside Windows, falls back on the recorded argument 0.
 */
#include "platform/cmdline.h"

#include <mutex>

#ifdef _WIN32
#include <windows.h>

#include "platform/encoding.h"
#else
#include <unistd.h>
#endif

namespace platform {

namespace {
std::mutex guard;
bool overridden = false;
std::vector<std::string> recorded;

bool Blank(char c) {
  return c == ' ' || c == '\t';
}
}  // namespace

void Record_Main_Arguments(int argc, char** argv) {
  std::lock_guard<std::mutex> lock(guard);
  if (overridden) return;
  recorded.clear();
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    recorded.emplace_back(argv[i]);
  }
}

void Set_Command_Line_Arguments(const std::vector<std::string>& arguments) {
  std::lock_guard<std::mutex> lock(guard);
  recorded = arguments;
  overridden = true;
}

std::vector<std::string> Command_Line_Arguments() {
  std::lock_guard<std::mutex> lock(guard);
#ifdef _WIN32
  if (!overridden) return Split_Windows_Command_Line(Utf8(GetCommandLineW()));
#endif
  return recorded;
}

std::vector<std::string> Split_Windows_Command_Line(const std::string& text) {
  std::vector<std::string> arguments;
  const size_t n = text.size();
  size_t i = 0;
  std::string argument;
  bool quoted = false;
  for (; i < n && (quoted || !Blank(text[i])); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else {
      argument += text[i];
    }
  }
  // Added even when empty, so an empty text still gives one argument.
  arguments.push_back(argument);
  for (;;) {
    while (i < n && Blank(text[i])) ++i;
    if (i >= n) break;
    argument.clear();
    quoted = false;
    while (i < n && (quoted || !Blank(text[i]))) {
      if (text[i] == '\\') {
        size_t count = 0;
        while (i < n && text[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < n && text[i] == '"') {
          // Three backslashes and a quote give one backslash and a literal quote. Two give one
          // backslash and leave the quote for the next pass, where it opens or closes a quoted
          // part.
          argument.append(count / 2, '\\');
          if (count % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(count, '\\');
        }
      } else if (text[i] == '"') {
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += text[i++];
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}

#ifdef _WIN32

std::string Executable_Path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return std::string();
    // A result that fills the buffer means the path was cut, so the buffer doubles, from 260 up to
    // 33280, before giving up.
    if (size < path.size()) {
      path.resize(size);
      // A long path may come in the \\?\ form; the game path is the plain one.
      if (path.rfind(L"\\\\?\\", 0) == 0 && path.rfind(L"\\\\?\\UNC\\", 0) != 0) path.erase(0, 4);
      return Utf8(path);
    }
    if (path.size() >= 32768) return std::string();
    path.resize(path.size() * 2);
  }
}

#else

std::string Executable_Path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t size = readlink("/proc/self/exe", path.data(), path.size());
    if (size < 0) break;
    // readlink cuts a long path without an error, so a full buffer counts as cut and is tried
    // again at twice the size.
    if (static_cast<size_t>(size) < path.size()) {
      path.resize(static_cast<size_t>(size));
      return path;
    }
    path.resize(path.size() * 2);
  }
  // Without /proc: argument 0 when it holds a folder.
  std::lock_guard<std::mutex> lock(guard);
  if (!recorded.empty() && recorded[0].find('/') != std::string::npos) return recorded[0];
  return std::string();
}

#endif

}  // namespace platform
