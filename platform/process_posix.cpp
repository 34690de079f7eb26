// POSIX implementation of process.h: /proc on Linux, kill(pid, 0) elsewhere.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/format.h"
#include "platform/process.h"

namespace platform {

namespace {

std::string Read_Small_File(const std::string& path) {
  std::string text;
  if (FILE* file = fopen(path.c_str(), "re")) {
    char buffer[1024];
    const size_t got = fread(buffer, 1, sizeof buffer, file);
    text.assign(buffer, got);
    fclose(file);
  }
  return text;
}

std::string Boot_Id() {
  std::string id = Read_Small_File("/proc/sys/kernel/random/boot_id");
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  for (const char c : id) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
    if (!ok) return std::string();
  }
  return id;
}

// Field 22 of /proc/<pid>/stat, the start time in clock ticks since boot.
// The process's name (field 2, in parentheses) may hold blanks and
// parentheses, so the fields are counted from the last ')'.
std::string Start_Ticks(long pid) {
  const std::string stat = Read_Small_File(Format("/proc/%ld/stat", pid));
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::string();
  size_t at = close + 1;
  int field = 2;
  while (at < stat.size() && field < 22) {
    while (at < stat.size() && stat[at] == ' ') ++at;
    ++field;
    if (field == 22) break;
    while (at < stat.size() && stat[at] != ' ') ++at;
  }
  std::string ticks;
  while (at < stat.size() && stat[at] >= '0' && stat[at] <= '9') ticks += stat[at++];
  return ticks;
}

std::string Start_Of(long pid) {
  const std::string ticks = Start_Ticks(pid);
  if (ticks.empty()) return std::string();
  const std::string boot = Boot_Id();
  return boot.empty() ? ticks : boot + ":" + ticks;
}

}  // namespace

Process_Mark This_Process() {
  Process_Mark mark;
  mark.id = static_cast<long>(getpid());
  mark.start = Start_Of(mark.id);
  return mark;
}

Process_State State_Of(const Process_Mark& mark) {
  if (mark.id <= 0) return Process_State::kGone;
  if (kill(static_cast<pid_t>(mark.id), 0) != 0 && errno == ESRCH) return Process_State::kGone;
  // A process with that ID runs (or exists, stopped or a zombie): it is the
  // one of the mark unless it started at another time.
  const std::string start = Start_Of(mark.id);
  if (start.empty() || mark.start.empty()) return Process_State::kRunning;
  return start == mark.start ? Process_State::kRunning : Process_State::kGone;
}

}  // namespace platform
