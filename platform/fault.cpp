#include "platform/fault.h"

#include <atomic>
#include <cstdlib>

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
std::atomic<int> kill_at{0};  // 0: disarmed
}  // namespace

void Kill_Nth(int nth) {
  counted = 0;
  kill_at = nth;
}

void Fail_Nth(Op op, int nth) {
  counted = 0;
  remaining = nth;
  armed_op = static_cast<int>(op);
}

void Clear_Failure() {
  armed_op = -1;
  remaining = 0;
  counted = 0;
  kill_at = 0;
}

int Operations_Counted() {
  return counted;
}

bool Should_Fail(Op op) {
  const int count = ++counted;
  if (kill_at > 0 && count == kill_at) {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), kKilledStatus);
#endif
    _exit(kKilledStatus);
  }
  const int armed = armed_op;
  if (armed < 0) return false;
  if (armed != static_cast<int>(Op::Any) && armed != static_cast<int>(op)) return false;
  if (--remaining != 0) return false;
  armed_op = -1;
  return true;
}

}  // namespace platform
