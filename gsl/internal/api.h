// The boundary of the exported routines: each one holds the library lock for
// its whole run and lets no exception cross into the caller.
#pragma once

#include <exception>

#include "gsl/internal/scratch.h"
#include "platform/lock.h"

namespace gsl {

template <typename Body>
int Exported(Body&& body) noexcept {
  try {
    platform::Library_Lock lock(Lock_Path());
    if (!lock.Held()) return 0;
    return body();
  } catch (...) {
    return 0;
  }
}

// True when every pointer is non-null.
template <typename... Pointers>
bool All_Given(const Pointers*... pointers) {
  return ((pointers != nullptr) && ...);
}

}  // namespace gsl
