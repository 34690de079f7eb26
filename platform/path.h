// Paths as the game names them: Windows style, with backslashes. On Windows they
// pass through unchanged. On POSIX both separators work and each component that
// does not exist under its exact name is matched without regard to case, since
// the game's folders differ in case from one installation to the next.
#pragma once

#include <string>

namespace platform {

// True for a character that separates path components on this platform.
bool Is_Separator(char c);

// `folder` with a backslash appended when it does not already end with a separator.
std::string With_Trailing_Separator(const std::string& folder);

// The folder part of `path`, up to and including its last separator ("" when none).
std::string Folder_Part(const std::string& path);

// The path to hand to the operating system for a game path.
std::string Native_Path(const std::string& game_path);

// The last component of `path` (after its last separator).
std::string Name_Part(const std::string& path);

// Why no file of the name `name` (one path component) can be made on
// Windows, or "" when one can: a name Windows keeps for a device (CON, PRN,
// AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case, alone or with any
// extension, blanks before it included) or one that ends in a blank or a
// dot, which Windows takes off. Refused on every platform, so that what
// works on Linux works on Windows too.
std::string Unportable_Name(const std::string& name);

}  // namespace platform
