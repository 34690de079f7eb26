// Paths as a person reads them: whole, in the form the user knows.
#pragma once

#include <string>

namespace platform {

// `path` as messages and the dialog show it: absolute (a relative path taken
// from the current folder, "." and ".." resolved by name), every separator
// the platform's own, one between components, none at the end (but for a
// root), and on Windows every component by its long name, never its 8.3
// short name, where the component exists. The names are otherwise as given:
// no link is followed and no case is changed.
std::string Display_Path(const std::string& path);

// `path` with the platform's own separators and nothing else changed.
std::string Native_Separators(const std::string& path);

}  // namespace platform
