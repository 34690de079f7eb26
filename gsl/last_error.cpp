// The reason for the calling thread's last failing routine.
#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "platform/encoding.h"
#include "platform/error.h"

// The kinds are the codes callers see.
static_assert(static_cast<int>(platform::Error_Kind::None) == GSL_ERROR_NONE);
static_assert(static_cast<int>(platform::Error_Kind::Not_Found) == GSL_ERROR_NOT_FOUND);
static_assert(static_cast<int>(platform::Error_Kind::Malformed) == GSL_ERROR_MALFORMED);
static_assert(static_cast<int>(platform::Error_Kind::Busy) == GSL_ERROR_BUSY);
static_assert(static_cast<int>(platform::Error_Kind::No_Permission) == GSL_ERROR_NO_PERMISSION);
static_assert(static_cast<int>(platform::Error_Kind::No_Space) == GSL_ERROR_NO_SPACE);
static_assert(static_cast<int>(platform::Error_Kind::Invalid_Value) == GSL_ERROR_INVALID_VALUE);
static_assert(static_cast<int>(platform::Error_Kind::Conflict) == GSL_ERROR_CONFLICT);
static_assert(static_cast<int>(platform::Error_Kind::Io) == GSL_ERROR_IO);

namespace gsl {

int Null_Argument(const char* routine) noexcept {
  try {
    platform::Set_Error(std::string(routine) + ": a required argument is a null pointer",
                        platform::Error_Kind::Invalid_Value);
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

GSL_API int GSL_Last_Error_Code(void) {
  return static_cast<int>(platform::Error_Kind_Of_Last());
}

}  // extern "C"
