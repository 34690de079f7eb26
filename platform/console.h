// The standard output and error streams of a command-line program, written
// byte for byte: no line-end translation on any platform, so a program's
// output is the same on Linux and Windows.
#pragma once

#include <string>

namespace platform {

// Writes all of `text` and flushes; false when the stream refused it.
bool Write_Standard_Output(const std::string& text);
bool Write_Standard_Error(const std::string& text);

}  // namespace platform
