// Environment expansion with the Windows semantics: every %NAME% whose
// variable is set is replaced by its value (names match without regard to
// case); a reference to an unset variable is left as it stands.
#pragma once

#include <string>

namespace platform {

std::string Expand_Environment(const std::string& text);

// The user's temporary folder, ending with a separator, the one lookup of
// it for the library and the programs: TEMP, else TMP; where neither is set,
// "C:\" on Windows, and TMPDIR, else /tmp, on POSIX (where a fixed drive
// names no folder). Creates, reserves and deletes nothing.
std::string Temp_Folder();
// The temporary folder for messages: its path and the variable it comes
// from ("the temporary folder "C:\Temp\" (set by TEMP)").
std::string Temp_Folder_Described();

// The user's home folder on POSIX (HOME, exactly as set; "" when unset),
// for "~" in a typed path; "" on Windows.
std::string Home_Folder();

// Sets or (with a null value) removes an environment variable; for tests and
// for the installer's start-up.
bool Set_Environment(const char* name, const char* value);

}  // namespace platform
