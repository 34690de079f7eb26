// Environment expansion with the Windows semantics: every %NAME% whose
// variable is set is replaced by its value (names match without regard to
// case); a reference to an unset variable is left as it stands.
#pragma once

#include <string>

namespace platform {

std::string Expand_Environment(const std::string& text);

// The folder to use when neither TEMP nor TMP names one. Windows programs
// fall back to a fixed text there; on POSIX that names no usable folder, so
// this is TMPDIR, else /tmp. Empty on Windows, where the caller's own
// fallback stands.
std::string Posix_Temp_Folder();

// Sets or (with a null value) removes an environment variable; for tests and
// for the installer's start-up.
bool Set_Environment(const char* name, const char* value);

}  // namespace platform
