// Why the last operation failed. Every failing step of the platform layer and
// of the library leaves one line of plain English here (what failed, on which
// file, and the system's reason), with the kind of the failure and the
// system's error code where a system call failed; it belongs to the calling
// thread, so that callers on other threads never see each other's reasons.
#pragma once

#include <string>

namespace platform {

// What kind of failure the reason describes, for callers that act on it
// (retry when busy, ask for room when the disk is full) without reading the
// text. The values are those of GSL_Last_Error_Code (gsl/gsl.h).
enum class Error_Kind {
  None = 0,       // no failure
  Not_Found,      // a file, folder or entry that is not there
  Malformed,      // an input whose bytes are not of its format
  Busy,           // another program holds the file, or its lock
  No_Permission,  // the user or the file system does not allow it
  No_Space,       // the disk or the user's quota is full
  Invalid_Value,  // an argument out of range or that would break the file
  Conflict,       // the call would destroy or clash with a file (an output that
                  // is an input, a name already taken, a FIFO or a device)
  Io,             // any other failure of the system
};

// The calling thread's reason for its last failure; empty when none is set.
const std::string& Error();
// Its kind (None when no reason is set) and the system's error code (errno,
// or GetLastError() on Windows; 0 when no system call failed).
Error_Kind Error_Kind_Of_Last();
int Error_System_Code();
void Set_Error(std::string text, Error_Kind kind = Error_Kind::Io, int system_code = 0);
void Clear_Error();
// Sets the reason and returns false, for `return Fail(kind, "...");`.
bool Fail(Error_Kind kind, std::string text);
// The same, of the kind Malformed: most refusals of the library are of
// input that is not of its format.
bool Fail(std::string text);

// A failure as a value: its reason, its kind and the system's code, for
// results that carry it up to their callers beside the text.
struct Failure {
  std::string text;
  Error_Kind kind = Error_Kind::None;
  int system_code = 0;
};
// The calling thread's last failure (an empty one when none is set).
Failure Last_Failure();

// What was set, to put back later: a step that may fail without the
// routine failing keeps the reason of an earlier step.
using Saved_Error = Failure;
Saved_Error Save_Error();
void Restore_Error(const Saved_Error& saved);

// The kind's name as programs print it for scripts: "not found",
// "malformed", "busy", "no permission", "no space", "invalid value",
// "conflict", "io" ("" for None).
const char* Kind_Name(Error_Kind kind);

// The kind of the system's error `code` (errno, or a Windows error code).
Error_Kind Kind_Of_System_Code(int code);

// The operating system's text for the error of the system call that has just
// failed on this thread (errno on POSIX, GetLastError() on Windows). Call it
// straight after the failing call, before anything else can change the code.
std::string System_Reason();

// A path as messages show it: in double quotes.
std::string Quoted(const std::string& path);

// Reasons are lowercase fragments, their clauses joined by "; ", every path
// quoted; a user interface that shows one as a sentence of its own (not
// after "gsl: " or "details: ") capitalises it and ends it with a full stop.
std::string Sentence(std::string reason);

// Sets the reason "<action> "<path>": <system reason>" for the system call
// that has just failed, with its kind and code, and returns false.
bool Fail_System(const std::string& action, const std::string& path);
// The same for an operation that the test hook (fault.h) made fail.
bool Fail_Injected(const std::string& action, const std::string& path);

}  // namespace platform
