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

// The state (field 3) and the start time in clock ticks since the boot
// (field 22) of /proc/<pid>/stat; false where the system has no such file
// for it. The process's name (field 2, in parentheses) may hold blanks and
// parentheses, so the fields are counted from the last ')'.
bool Read_Stat(long pid, char& state, uint64_t& start) {
  const std::string stat = Read_Small_File(Format("/proc/%ld/stat", pid));
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  size_t at = close + 1;
  int field = 2;
  state = '?';
  while (at < stat.size() && field < 22) {
    while (at < stat.size() && stat[at] == ' ') ++at;
    ++field;
    if (field == 3 && at < stat.size()) state = stat[at];
    if (field == 22) break;
    while (at < stat.size() && stat[at] != ' ') ++at;
  }
  if (field < 22) return false;
  start = 0;
  while (at < stat.size() && stat[at] >= '0' && stat[at] <= '9') {
    start = start * 10 + static_cast<uint64_t>(stat[at++] - '0');
  }
  return true;
}

// The start time as a journal keeps it: the boot's ID and the ticks.
std::string Text_Of(uint64_t start) {
  if (start == 0) return std::string();
  const std::string ticks = Format("%llu", static_cast<unsigned long long>(start));
  const std::string boot = Boot_Id();
  return boot.empty() ? ticks : boot + ":" + ticks;
}

}  // namespace

Process_Probe Probe_Process(long id) {
  Process_Probe probe;
  if (id <= 0) return probe;
  if (kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH) return probe;
  // A process with that ID exists (running, stopped or a zombie).
  probe.exists = true;
  char state = '?';
  uint64_t start = 0;
  if (Read_Stat(id, state, start)) {
    probe.ended = state == 'Z' || state == 'X';
    probe.start = start;
  }
  return probe;
}

long This_Process_Id() {
  return static_cast<long>(getpid());
}

bool Same_Start(uint64_t a, uint64_t b) {
  return a == b;
}

Process_Mark This_Process() {
  Process_Mark mark;
  mark.id = This_Process_Id();
  mark.start = Text_Of(Probe_Process(mark.id).start);
  return mark;
}

Process_State State_Of(const Process_Mark& mark) {
  const Process_Probe probe = Probe_Process(mark.id);
  if (!probe.exists || probe.ended) return Process_State::kGone;
  if (probe.start == 0 || mark.start.empty()) return Process_State::kRunning;
  return Text_Of(probe.start) == mark.start ? Process_State::kRunning : Process_State::kGone;
}

}  // namespace platform
