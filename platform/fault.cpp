#include "platform/fault.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<int> armed_op{-1};
std::atomic<int> remaining{0};
std::atomic<int> counted{0};
}  // namespace

void Fail_Nth(Op op, int nth) {
  counted = 0;
  remaining = nth;
  armed_op = static_cast<int>(op);
}

void Clear_Failure() {
  armed_op = -1;
  remaining = 0;
  counted = 0;
}

int Operations_Counted() {
  return counted;
}

bool Should_Fail(Op op) {
  ++counted;
  const int armed = armed_op;
  if (armed < 0) return false;
  if (armed != static_cast<int>(Op::Any) && armed != static_cast<int>(op)) return false;
  if (--remaining != 0) return false;
  armed_op = -1;
  return true;
}

}  // namespace platform
