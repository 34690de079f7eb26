// The standard output and error streams of a command-line program, written
// byte for byte: no line-end translation on any platform, so a program's
// output is the same on Linux and Windows. A Windows console, which shows
// characters rather than bytes, gets the text (UTF-8, see encoding.h) as
// characters.
#pragma once

#include <string>

namespace platform {

// Writes all of `text` and flushes; false when the stream refused it.
bool Write_Standard_Output(const std::string& text);
bool Write_Standard_Error(const std::string& text);

// A Windows program without a console of its own (a GUI program started
// from a command prompt) writes its standard output and error to the
// console of the program that started it, where they are not redirected.
// Nothing on POSIX, and nothing where there is no such console.
void Attach_Parent_Console();

}  // namespace platform
