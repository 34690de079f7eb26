// Windows implementation of process.h: the creation time of a process.
#include <windows.h>

#include <cstdlib>

#include "platform/format.h"
#include "platform/process.h"

namespace platform {

namespace {
uint64_t Creation_Time(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::string Text_Of(uint64_t start) {
  return start == 0 ? std::string() : Format("%llu", static_cast<unsigned long long>(start));
}

// An ID the system gives again belongs to a process that started after the
// first one ended, hardly ever within this margin; and then what the first
// left (a journal, a new copy) is only kept, never rolled back or removed.
constexpr uint64_t kSameStart = 5ull * 10000000;  // 5 s in units of 100 ns
}  // namespace

Process_Probe Probe_Process(long id) {
  Process_Probe probe;
  if (id <= 0) return probe;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) {
    // Denied: a process of another user holds the ID, and may be the one.
    probe.exists = GetLastError() == ERROR_ACCESS_DENIED;
    return probe;
  }
  probe.exists = true;
  DWORD code = 0;
  probe.ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  probe.start = Creation_Time(process);
  CloseHandle(process);
  return probe;
}

long This_Process_Id() {
  return static_cast<long>(GetCurrentProcessId());
}

bool Same_Start(uint64_t a, uint64_t b) {
  return (a > b ? a - b : b - a) <= kSameStart;
}

Process_Mark This_Process() {
  Process_Mark mark;
  mark.id = This_Process_Id();
  mark.start = Text_Of(Creation_Time(GetCurrentProcess()));
  return mark;
}

Process_State State_Of(const Process_Mark& mark) {
  const Process_Probe probe = Probe_Process(mark.id);
  if (!probe.exists || probe.ended) return Process_State::kGone;
  if (probe.start == 0 || mark.start.empty()) return Process_State::kRunning;
  const uint64_t then = std::strtoull(mark.start.c_str(), nullptr, 10);
  return Same_Start(probe.start, then) ? Process_State::kRunning : Process_State::kGone;
}

}  // namespace platform
