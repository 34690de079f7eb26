// Who a process is: its ID and when it started, so that a process that holds
// a game folder is told from a later one that got the same ID.
#pragma once

#include <string>

namespace platform {

struct Process_Mark {
  long id = 0;
  // When it started, as the system tells it: on Linux the boot's ID and the
  // start time in clock ticks since that boot, on Windows its creation time.
  // Letters, digits, '-' and ':' only; empty when the system cannot tell.
  std::string start;
};

// The running process.
Process_Mark This_Process();

enum class Process_State {
  kRunning,  // a process with that ID that started at that time runs
  kGone,     // no such process runs now
};
// Whether the process `mark` still runs. A process whose start time cannot
// be read (another user's, or a system that does not tell) counts as
// running while a process with its ID exists.
Process_State State_Of(const Process_Mark& mark);

}  // namespace platform
