// Who a process is: its ID and when it started, so that a process that holds
// a game folder (or owns what is left in a folder, debris.h) is told from a
// later one that got the same ID. The one home of asking the system about a
// process and of telling two start times of one ID apart.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What the system tells of the process of ID `id` now.
struct Process_Probe {
  // A process of that ID exists; on Windows also one of another user that
  // the system does not let us see, which may be it.
  bool exists = false;
  // It exists but has ended: a zombie on POSIX, on Windows one that exited
  // and that a handle keeps.
  bool ended = false;
  // When it started, in the system's own units: clock ticks since the boot
  // on Linux, the creation time in 100 ns units on Windows; 0 when the
  // system does not tell.
  uint64_t start = 0;
};
Process_Probe Probe_Process(long id);

// The ID of the running process.
long This_Process_Id();

// Whether two start times of one ID (neither 0) are of one process. A
// process's own view of its creation time can differ from what others are
// told by a fraction of a second on Windows (Wine starts a program in two
// steps), so there times within a few seconds are one process; elsewhere
// they must be equal.
bool Same_Start(uint64_t a, uint64_t b);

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
// running while a process with its ID exists; one that has ended (a zombie)
// runs no more.
Process_State State_Of(const Process_Mark& mark);

}  // namespace platform
