// Test hook: makes a chosen file operation fail, so that tests can prove that a
// failed write, flush or rename never tears a game file. Production code never
// arms it; every operation merely asks whether it should fail.
#pragma once

#include <vector>

namespace platform {

// Sync_Folder is the push of a folder's entries to the disk. The one that a
// safe replacement makes after its rename cannot be made to fail (the edit
// stands once renamed, see Sync_Native_Folder_After_Commit) and is counted
// for the crash hook and the trace only; Sync_Native_Folder can fail.
enum class Op { Create, Write, Flush, Rename, Remove, Any, Sync_Folder };

// Arms the hook: the nth operation (1 = the next one) of kind `op` from now on
// fails. Op::Any counts every kind together. With `system_code` (an errno
// value, or a Windows error code), it fails as the system call would with
// that error, its reason and kind (ENOSPC: the disk is full); without, as
// an "injected failure".
void Fail_Nth(Op op, int nth, int system_code = 0);
// The system error the armed failure gives (0: none).
int Injected_System_Code();
// Disarms the hook and resets the counters.
void Clear_Failure();
// Counts one operation of kind `op`; true when it must fail.
bool Should_Fail(Op op);
// Counts one operation that cannot fail, for the crash hook and the trace.
void Note_Operation(Op op);
// Operations that can fail, of every kind, counted since the last
// Clear_Failure().
int Operations_Counted();

// Arms the crash hook: the nth operation of any kind from now on (1 = the
// next one) ends the process at once, before it runs, as a kill or a power
// loss would: no destructor, no cleanup, exit status kKilledStatus. For
// tests that run an edit in a child process.
void Kill_Nth(int nth);
constexpr int kKilledStatus = 86;

// Records the kind of every operation from now on, until Take_Trace()
// gives them back in order and stops.
void Start_Trace();
std::vector<Op> Take_Trace();

}  // namespace platform
