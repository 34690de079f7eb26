// The reason for the calling thread's last failing routine.
#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "platform/encoding.h"
#include "platform/error.h"

namespace gsl {

int Null_Argument(const char* routine) noexcept {
  try {
    platform::Set_Error(std::string(routine) + ": a required argument is a null pointer");
  } catch (...) {
    platform::Clear_Error();
  }
  return 0;
}

}  // namespace gsl

extern "C" {

GSL_API const char* GSL_Last_Error(void) {
#ifdef _WIN32
  // Callers read it in the ANSI code page, as they pass their paths.
  thread_local std::string ansi;
  try {
    // Kept when unchanged, so that asking again leaves an earlier pointer valid.
    std::string text = platform::To_Ansi_Lossy(platform::Error());
    if (text != ansi) ansi = std::move(text);
  } catch (...) {
    ansi.clear();
  }
  return ansi.c_str();
#else
  return platform::Error().c_str();
#endif
}

}  // extern "C"
