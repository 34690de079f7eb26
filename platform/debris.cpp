#include "platform/debris.h"

#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#endif

namespace platform {

namespace {

constexpr char kCopyPrefix[] = ".gsl-";
constexpr char kCopySuffix[] = ".tmp";
constexpr char kLockSuffix[] = ".gsl-lock";
constexpr char kLibraryLock[] = "kvgob.lck";

#ifdef _WIN32

uint64_t Start_Of(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

Owner Current() {
  return Owner{static_cast<long>(GetCurrentProcessId()), Start_Of(GetCurrentProcess())};
}

// A process's own view of its creation time can differ from what others
// are told by a fraction of a second (Wine starts a program in two steps):
// start times this close count as the same process. An ID that the system
// gives again belongs to a process that started after the first one ended,
// which is hardly ever within this margin; and then the debris is only kept.
constexpr uint64_t kSameStart = 5ull * 10000000;  // 5 s in units of 100 ns

bool Runs(const Owner& owner) {
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(owner.process));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  const uint64_t start = Start_Of(process);
  CloseHandle(process);
  const uint64_t apart = start > owner.start ? start - owner.start : owner.start - start;
  return running && (owner.start == 0 || start == 0 || apart <= kSameStart);
}

#else

// The start time of a process in clock ticks since the boot (the 22nd field
// of /proc/<pid>/stat), and whether it has ended (a zombie); false where the
// system has no such file for it.
bool Read_Stat(long process, uint64_t& start, bool& ended) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%ld/stat", process);
  FILE* file = fopen(path, "re");
  if (file == nullptr) return false;
  char text[1024];
  const size_t n = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[n] = '\0';
  // The command name in parentheses may hold blanks: fields count from
  // after its closing one.
  const char* p = strrchr(text, ')');
  if (p == nullptr) return false;
  ++p;
  char state = '?';
  unsigned long long value = 0;
  int field = 2;
  while (*p != '\0' && field < 22) {
    while (*p == ' ') ++p;
    ++field;
    if (field == 3) state = *p;
    if (field == 22) value = strtoull(p, nullptr, 10);
    while (*p != '\0' && *p != ' ') ++p;
  }
  if (field < 22) return false;
  start = value;
  ended = state == 'Z' || state == 'X';
  return true;
}

Owner Current() {
  Owner owner;
  owner.process = static_cast<long>(getpid());
  bool ended = false;
  Read_Stat(owner.process, owner.start, ended);
  return owner;
}

bool Runs(const Owner& owner) {
  if (owner.process <= 0) return false;
  if (kill(static_cast<pid_t>(owner.process), 0) != 0 && errno != EPERM) return false;
  uint64_t start = 0;
  bool ended = false;
  if (!Read_Stat(owner.process, start, ended)) return true;  // it exists; nothing more is known
  return !ended && (owner.start == 0 || start == owner.start);
}

#endif

bool Digits(const std::string& text, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

bool Ends_With(const std::string& text, const std::string& tail) {
  return text.size() > tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Removes a lock file that no one holds: taking its lock proves that, and
// letting go deletes it.
bool Remove_Unheld_Lock(const std::string& native) {
  intptr_t handle = -1;
  if (detail::Try_Lock(native, handle) != detail::Lock_Attempt::Locked) return false;
  detail::Unlock(handle, native);
  return true;
}

}  // namespace

const Owner& Current_Owner() {
  // Read once, and again in a child that a fork made (it has an ID of its own).
  thread_local Owner owner;
#ifdef _WIN32
  const long id = static_cast<long>(GetCurrentProcessId());
#else
  const long id = static_cast<long>(getpid());
#endif
  if (owner.process != id) owner = Current();
  return owner;
}

namespace {
// Whether the start time is of the other kind of system: Windows gives it in
// 100 ns units since 1601 (about 10^17 now), Linux in clock ticks since the
// boot (far below 10^15). A Windows program under Wine and a Linux one may
// share a temporary folder; neither can judge the other's processes, and
// keeps what they left.
bool Foreign(const Owner& owner) {
  constexpr uint64_t kBoundary = 1000000000000000ull;  // 10^15
#ifdef _WIN32
  return owner.start != 0 && owner.start < kBoundary;
#else
  return owner.start >= kBoundary;
#endif
}
}  // namespace

bool Alive(const Owner& owner) {
  if (owner == Current_Owner() || Foreign(owner)) return true;
  return Runs(owner);
}

std::string Owner_Stamp(const std::string& prefix) {
  const Owner& owner = Current_Owner();
  return prefix + std::to_string(owner.process) + "-" + std::to_string(owner.start) + "-";
}

bool Read_Owner(const std::string& name, const std::string& prefix, Owner& owner, size_t& after) {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t first = name.find('-', prefix.size());
  if (first == std::string::npos || !Digits(name, prefix.size(), first)) return false;
  owner = Owner();
  owner.process = std::stol(name.substr(prefix.size(), first - prefix.size()));
  after = first + 1;
  // The start time, where the name has one: digits up to a further '-'.
  const size_t second = name.find('-', after);
  const size_t dot = name.find('.', after);
  if (second != std::string::npos && second < dot && Digits(name, after, second)) {
    owner.start = std::stoull(name.substr(after, second - after));
    after = second + 1;
  }
  return true;
}

bool Make_Owned_Folder(const std::string& parent, const std::string& prefix, std::string& made) {
  // The folder's own random part follows the owner.
  return Make_Unique_Folder(parent, Owner_Stamp(prefix), made);
}

const std::vector<std::string>& Scratch_Folder_Prefixes() {
  static const std::vector<std::string> prefixes = {"gsl-dry-run-", "tarvick-package-"};
  return prefixes;
}

int Remove_Debris(const std::string& folder) {
  std::vector<std::string> names;
  const Saved_Error before = Save_Error();
  if (!List_Folder(folder, names)) {
    Restore_Error(before);
    return 0;
  }
  // The separator is added as the game spells paths, before the conversion
  // to the system's spelling, whether or not the folder ends in one.
  const std::string native = Native_Path(With_Trailing_Separator(folder));
  int removed = 0;
  for (const std::string& name : names) {
    Owner owner;
    size_t after = 0;
    const std::string path = native + name;
    if (Ends_With(name, kCopySuffix) && Read_Owner(name, kCopyPrefix, owner, after)) {
      if (!Alive(owner) && detail::Remove_Native(path)) ++removed;
    } else if ((name.size() > 1 && name[0] == '.' && Ends_With(name, kLockSuffix)) ||
               name == kLibraryLock) {
      if (Remove_Unheld_Lock(path)) ++removed;
    } else {
      for (const std::string& prefix : Scratch_Folder_Prefixes()) {
        if (Read_Owner(name, prefix, owner, after) && owner.start != 0 && !Alive(owner) &&
            detail::Is_Folder(path) && Remove_Tree(With_Trailing_Separator(folder) + name)) {
          ++removed;
        }
      }
    }
  }
  Restore_Error(before);
  return removed;
}

}  // namespace platform
