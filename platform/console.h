// The standard streams, the one home of every access to them: what each is
// connected to, and output and error written byte for byte (no line-end
// translation on any platform, so a program's output is the same on Linux
// and Windows). A Windows console, which shows characters rather than bytes,
// gets the text (UTF-8, see encoding.h) as characters.
#pragma once

#include <string>

namespace platform {

// What a standard stream is connected to.
enum class Stream_Kind {
  kTerminal,    // a terminal; on Windows a console (or another character device)
  kRedirected,  // a file or a pipe
  kNone,        // nothing (a Windows GUI program started without streams)
};
Stream_Kind Standard_Input_Kind();
Stream_Kind Standard_Output_Kind();
Stream_Kind Standard_Error_Kind();

// Puts the standard output and error streams of the C and C++ libraries in
// binary mode on Windows, so that a program writing through them gives
// plain LF line ends; nothing on POSIX. Write_Standard_* do it themselves.
void Binary_Standard_Streams();

// Writes all of `text` and flushes; false when the stream refused it.
bool Write_Standard_Output(const std::string& text);
bool Write_Standard_Error(const std::string& text);

// A Windows program without a console of its own (a GUI program started
// from a command prompt) writes its standard output and error to the
// console of the program that started it, where they are not redirected.
// Nothing on POSIX, and nothing where there is no such console.
void Attach_Parent_Console();

}  // namespace platform
