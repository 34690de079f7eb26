/*
 * Holds one armed failure, one armed kill and a trace in process-wide state, and counts file
 * operations against them. Should_Fail and Note_Operation both go through Count, which handles the
 * kill and the trace; Should_Fail alone goes on to count towards the failure. A failure fires once
 * and disarms itself, but its code stays readable through Injected_System_Code until the next
 * Fail_Nth or Clear_Failure.
 */
#include "platform/fault.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform {
namespace {
std::atomic<int> armed_op{-1};
std::atomic<int> remaining{0};
std::atomic<int> counted{0};
std::atomic<int> injected_code{0};
std::atomic<int> kill_at{0};  // 0: disarmed
std::atomic<int> kill_counted{0};
std::atomic<bool> tracing{false};
std::mutex trace_mutex;
std::vector<Op> trace;  // guarded by trace_mutex

// The crash hook and the trace, for every operation.
void Count(Op op) {
  if (kill_at > 0 && ++kill_counted == kill_at) {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), kKilledStatus);
#endif
    _exit(kKilledStatus);
  }
  if (tracing) {
    std::lock_guard<std::mutex> guard(trace_mutex);
    trace.push_back(op);
  }
}
}  // namespace

void Kill_Nth(int nth) {
  kill_counted = 0;
  kill_at = nth;
}

void Fail_Nth(Op op, int nth, int system_code) {
  counted = 0;
  remaining = nth;
  injected_code = system_code;
  armed_op = static_cast<int>(op);
}

int Injected_System_Code() {
  return injected_code;
}

void Clear_Failure() {
  armed_op = -1;
  remaining = 0;
  counted = 0;
  injected_code = 0;
  kill_at = 0;
  kill_counted = 0;
}

int Operations_Counted() {
  return counted;
}

void Note_Operation(Op op) {
  Count(op);
}

bool Should_Fail(Op op) {
  Count(op);
  ++counted;
  const int armed = armed_op;
  if (armed < 0) return false;
  if (armed != static_cast<int>(Op::Any) && armed != static_cast<int>(op)) return false;
  // After Fail_Nth(Op::Write, 2), the first Write takes `remaining` from 2 to 1 and passes, and
  // the second takes it to 0 and fails. A Rename in between has already returned above and leaves
  // the count alone.
  if (--remaining != 0) return false;
  armed_op = -1;
  return true;
}

void Start_Trace() {
  std::lock_guard<std::mutex> guard(trace_mutex);
  trace.clear();
  tracing = true;
}

std::vector<Op> Take_Trace() {
  std::lock_guard<std::mutex> guard(trace_mutex);
  tracing = false;
  std::vector<Op> taken;
  taken.swap(trace);
  return taken;
}

}  // namespace platform
