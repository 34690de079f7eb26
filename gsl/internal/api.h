// The boundary of the exported routines: each one holds the library lock for
// its whole run, lets no exception cross into the caller, and leaves the
// reason for a failure where GSL_Last_Error finds it.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "gsl/toolkit/scratch.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/lock.h"

namespace gsl {

// How a routine's result tells failure from success.
enum class Result_Kind {
  Flag,   // 0 is a failure, anything else a success
  Count,  // a count of what was done: the routine's body leaves a reason
          // wherever a step failed, and only then
};

// Runs `body` for the exported routine `routine`. The thread's reason starts
// empty; afterwards it is "<routine>: <reason>" for a failure and empty for a
// success.
template <typename Body>
int Exported(const char* routine, Body&& body, Result_Kind kind = Result_Kind::Flag) noexcept {
  platform::Clear_Error();
  int result = 0;
  try {
    platform::Library_Lock lock(Lock_Path());
    if (lock.Held()) {
      // The scratch files that a routine killed halfway left go first.
      if (lock.Holds_Scratch_Folder()) Clear_Scratch_Files();
      result = body();
    } else if (platform::Error().empty()) {
      platform::Set_Error("cannot take the library lock " + platform::Quoted(Lock_Path()),
                          platform::Error_Kind::Busy);
    }
  } catch (const std::bad_alloc&) {
    result = 0;
    platform::Set_Error("out of memory", platform::Error_Kind::No_Space);
  } catch (...) {
    result = 0;
    platform::Set_Error("unexpected internal error", platform::Error_Kind::Io);
  }
  try {
    const bool failed = kind == Result_Kind::Flag ? result == 0 : !platform::Error().empty();
    if (!failed) {
      platform::Clear_Error();
    } else {
      // Every failing step sets its reason; a routine that fails without one
      // is a fault of ours, and still says which routine failed.
      const platform::Saved_Error step = platform::Save_Error();
      if (step.text.empty()) {
        platform::Set_Error(std::string(routine) + ": failed for an unknown reason",
                            platform::Error_Kind::Io);
      } else {
        platform::Set_Error(std::string(routine) + ": " + step.text, step.kind, step.system_code);
      }
    }
  } catch (...) {
    platform::Clear_Error();
  }
  return result;
}

// For routines that go on after a failed step and return a count: keeps the
// reason of the first step that failed, and drops what a step that succeeded
// may have left behind. Report() makes the kept reason the routine's.
class Step_Failures {
 public:
  // Passes a step's result through, noting its reason when it is 0.
  int operator()(int result) {
    if (result == 0 && first_.text.empty()) {
      first_ = platform::Save_Error();
      if (first_.text.empty()) first_ = {"a step failed", platform::Error_Kind::Io, 0};
    }
    platform::Clear_Error();
    return result;
  }
  bool Failed() const { return !first_.text.empty(); }
  // A failure outside the steps (noted since the last step) stands when no
  // step failed.
  void Report() const {
    if (!first_.text.empty()) platform::Restore_Error(first_);
  }

 private:
  platform::Saved_Error first_;
};

// A path argument of an exported routine, which callers give in the ANSI code
// page, in the form the platform layer takes (platform/encoding.h). Names and
// other texts that go into the files are bytes and stay as they are.
inline std::string Caller_Path(const char* path) {
  return platform::From_Ansi(path);
}

// True when every pointer is non-null.
template <typename... Pointers>
bool All_Given(const Pointers*... pointers) {
  return ((pointers != nullptr) && ...);
}

// The result of a routine called with a null pointer: 0, with the reason set.
int Null_Argument(const char* routine) noexcept;

}  // namespace gsl
