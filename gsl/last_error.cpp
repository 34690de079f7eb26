// The reason for the calling thread's last failing routine.
#include "gsl/gsl.h"
#include "gsl/internal/api.h"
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
  return platform::Error().c_str();
}

}  // extern "C"
