// ASCII case folding and the comparisons of names and paths built on it, the
// one home of each. Only A to Z fold (to a to z); every other byte, UTF-8
// included, is compared as it is, whatever the C locale.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

inline char Ascii_Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// `text` with every ASCII capital folded.
std::string Ascii_Lower(std::string text);

// Equal without regard to ASCII case: the names of packages, records, IDs
// and file extensions.
bool Same_Text_No_Case(const std::string& a, const std::string& b);
// `text` holds `part` at `at` (or ends with `tail`), ASCII case aside.
bool Holds_No_Case(const std::string& text, size_t at, const std::string& part);
bool Ends_With_No_Case(const std::string& text, const std::string& tail);

// Two game paths that name the same file of a game folder: ASCII case aside,
// and either separator ('\' or '/') standing for the other.
bool Same_Game_Path(const std::string& a, const std::string& b);

// Two names of entries of one folder that the system takes as one: ASCII
// case aside on Windows, byte for byte on POSIX.
bool Same_Native_Name(const std::string& a, const std::string& b);

}  // namespace platform
