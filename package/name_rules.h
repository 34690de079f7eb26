// The character rules that a package's names and texts are held to, shared
// by the loading of a package (package/package.cpp) and the check of its
// FAC records (package/fac_check.cpp).
#pragma once

#include <string>

namespace package {

// An ASCII letter or digit.
bool Is_Alnum(char c);
// Only letters, digits and the characters of `extra`.
bool Only(const std::string& s, const char* extra);
// No control character.
bool Printable(const std::string& s);

}  // namespace package
