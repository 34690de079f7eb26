// The text of paths, of the environment and of failure reasons.
//
// Inside the platform layer, the library and the programs, every such text is
// a byte string: on POSIX the bytes the system uses, passed through as they
// are; on Windows UTF-8, which the platform turns into UTF-16 at each system
// call (Wide, Wide_Path) and back (Utf8), so that any name the system holds
// passes through whole. What the library and the programs read from the
// system themselves (TEMP, TMP, the executable's path, the command line,
// folder listings, system messages) is therefore kept in full.
//
// The exported C routines take their paths, and give their failure reason,
// in the system's ANSI code page, as the game's own tools use them: an
// exported routine converts each path argument with From_Ansi on entry, and
// GSL_Last_Error hands the reason out through To_Ansi_Lossy. A program that
// must pass one of its own paths to an exported routine converts it with
// Ansi_Path. On POSIX all of these conversions leave the bytes as they are.
#pragma once

#include <string>

namespace platform {

// UTF-8 to UTF-16 and back. Lone surrogates, which Windows allows in names,
// survive the round trip (encoded as three bytes each); a byte that starts no
// valid sequence becomes U+FFFD.
std::u16string Utf16_Of(const std::string& utf8);
std::string Utf8_Of(const std::u16string& utf16);

// A text of the ANSI code page as this layer takes it.
std::string From_Ansi(const std::string& ansi);
// `text` in the ANSI code page; false when a character has no place in it.
bool To_Ansi(const std::string& text, std::string& ansi);
// `text` in the ANSI code page, with '?' for a character that has no place
// in it; bytes that are no UTF-8 (a name taken from a game file) are kept.
std::string To_Ansi_Lossy(const std::string& text);

// The form of `path` that an exported routine takes: the path itself when it
// fits the ANSI code page, else with the short (8.3) names of its existing
// folders, which do. False, with the reason set (error.h), when neither fits.
bool Ansi_Path(const std::string& path, std::string& ansi);

// True when the system can open a file by this path: not longer than its
// limit for a path (on Windows, as the long-path form counts it).
bool Path_Fits(const std::string& path);

#ifdef _WIN32
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide);
// The path to hand to a wide system call for a game path: a path that is,
// or becomes, longer than the classic limit is made absolute and given the
// \\?\ prefix, which lifts the limit.
std::wstring Wide_Path(const std::string& path);
#endif

}  // namespace platform
