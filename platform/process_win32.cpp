// Windows implementation of process.h: the creation time of a process.
#include <windows.h>

#include <cstdlib>

#include "platform/format.h"
#include "platform/process.h"

namespace platform {

namespace {
std::string Creation_Time(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::string();
  const unsigned long long time =
      (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return Format("%llu", time);
}
}  // namespace

Process_Mark This_Process() {
  Process_Mark mark;
  mark.id = static_cast<long>(GetCurrentProcessId());
  mark.start = Creation_Time(GetCurrentProcess());
  return mark;
}

Process_State State_Of(const Process_Mark& mark) {
  if (mark.id <= 0) return Process_State::kGone;
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(mark.id));
  if (process == nullptr) {
    // Denied: a process of another user holds the ID, and may be the one.
    return GetLastError() == ERROR_ACCESS_DENIED ? Process_State::kRunning : Process_State::kGone;
  }
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  const std::string start = Creation_Time(process);
  CloseHandle(process);
  if (ended) return Process_State::kGone;
  if (start.empty() || mark.start.empty()) return Process_State::kRunning;
  // A process's own view of its creation time can differ from what others
  // are told by a fraction of a second (Wine starts a program in two steps):
  // times this close are one process. An ID the system gives again belongs
  // to a process that started after the first one ended, hardly ever within
  // this margin; and then a journal is only kept, never rolled back.
  constexpr unsigned long long kSameStart = 5ull * 10000000;  // 5 s in units of 100 ns
  const unsigned long long now = std::strtoull(start.c_str(), nullptr, 10);
  const unsigned long long then = std::strtoull(mark.start.c_str(), nullptr, 10);
  const unsigned long long apart = now > then ? now - then : then - now;
  return apart <= kSameStart ? Process_State::kRunning : Process_State::kGone;
}

}  // namespace platform
