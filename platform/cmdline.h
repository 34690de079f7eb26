// The command line of the process, split into arguments as the platform
// splits it, and the path of the running executable.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Records the arguments of main(), which are the arguments on POSIX.
// Windows splits its process command line itself and ignores them.
void Record_Main_Arguments(int argc, char** argv);

// The arguments, argument 0 naming the program as it was started: on
// Windows the process command line split by Split_Windows_Command_Line, on
// POSIX the recorded arguments of main().
std::vector<std::string> Command_Line_Arguments();

// Makes Command_Line_Arguments give `arguments` from now on, on every
// platform; for tests.
void Set_Command_Line_Arguments(const std::vector<std::string>& arguments);

// Splits a command line as Windows programs do: blanks and tabs separate
// arguments; double quotes group blanks into one argument and are removed;
// 2n backslashes before a double quote give n backslashes, 2n + 1 give n and
// a literal double quote; other backslashes stand as they are; "" inside a
// quoted part gives a literal double quote. Argument 0, the program, ends at
// the first blank outside quotes and takes backslashes literally.
std::vector<std::string> Split_Windows_Command_Line(const std::string& text);

// The full path of the running executable file; "" when it cannot be found.
std::string Executable_Path();

}  // namespace platform
