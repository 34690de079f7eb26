// Why the last operation failed. Every failing step of the platform layer and
// of the library leaves one line of plain English here (what failed, on which
// file, and the system's reason); it belongs to the calling thread, so that
// callers on other threads never see each other's reasons.
#pragma once

#include <string>

namespace platform {

// The calling thread's reason for its last failure; empty when none is set.
const std::string& Error();
void Set_Error(std::string text);
void Clear_Error();
// Sets the reason and returns false, for `return Fail("...");`.
bool Fail(std::string text);

// The operating system's text for the error of the system call that has just
// failed on this thread (errno on POSIX, GetLastError() on Windows). Call it
// straight after the failing call, before anything else can change the code.
std::string System_Reason();

// A path as messages show it: in double quotes.
std::string Quoted(const std::string& path);

// Sets the reason "<action> "<path>": <system reason>" for the system call
// that has just failed, and returns false.
bool Fail_System(const std::string& action, const std::string& path);
// The same for an operation that the test hook (fault.h) made fail.
bool Fail_Injected(const std::string& action, const std::string& path);

}  // namespace platform
