// The drawing and input side of the windowing layer. A backend shows one
// form at a time and turns the user's input into button presses and the
// close box; the classes of vcl.h never draw. Each backend is one source file
// (backend_<name>.cpp) and is chosen once, by Make_Default_Backend, when the
// application initialises.
//
// What a backend reads from a form: its Caption, ClientWidth / ClientHeight,
// BorderStyle and Position, and its child controls (TabList() for the window
// controls in tab order), each with its bounds in pixels, Caption, Enabled
// and Visible; TPanel adds its bevels. It never changes them.
//
// What a backend reports, always on the thread that called Run:
//   app.Press(button)   the user pressed a button (ignored when disabled)
//   app.Close_Box(form) the user closed the window (close box, Esc, end of
//                       input); the form's OnClose event decides
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TApplication;
class TButton;
class TForm;

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows `form` and delivers input until app.Terminated(). Before waiting
  // for input it brings the screen up to date with the form's state. It
  // returns with the screen or terminal restored, also when an exception
  // passes through.
  virtual void Run(TApplication& app, TForm& form) = 0;
  // Called from inside an event handler: the form's present state must be
  // visible before Repaint returns. A form that Run has not shown yet has
  // nothing to draw.
  virtual void Repaint(TForm& form) = 0;
  // Shows an error (an exception, or a command that failed) to the user.
  virtual void Show_Error(const std::string& message) = 0;
  // Shows a note to the user: something that went well but must be told.
  virtual void Show_Note(const std::string& message) = 0;
};

// On POSIX the terminal backend when standard input and output are a
// terminal, otherwise the line backend on the standard streams. On Windows
// the native dialog, unless standard input is redirected from a file or a
// pipe: then the line backend, for scripts.
std::unique_ptr<Backend> Make_Default_Backend();

// Line backend: prints the caption once, then at every change of the state
// "status: <panel text>" and "commands: <enabled commands>", and reads one
// command a line: a button's caption in lower case or its first letter. End
// of input acts as the close box. An unknown command, or one that is not
// available, is refused on `err` and sets the exit code to 1. Errors go to
// `err` as "error: <message>", notes as "note: <message>".
std::unique_ptr<Backend> Make_Line_Backend(std::istream& in, std::ostream& out, std::ostream& err);

// Writes text for the user to standard output (or, with `error`, standard
// error). On Windows, where a GUI program may have neither, a message box
// shows it when the stream is not redirected.
void Write_Text(const std::string& text, bool error);

#ifndef _WIN32
// Terminal backend (ncurses); null when the terminal cannot be set up, or
// has no cursor addressing (such as TERM=dumb).
std::unique_ptr<Backend> Make_Terminal_Backend();
#else
// Windows backend: the form as a native dialog window.
std::unique_ptr<Backend> Make_Win32_Backend();
#endif

// Helpers shared by the backends.
// The text of the form's visible panels, joined by " | ".
std::string Status_Text(const TForm& form);
// The visible buttons of the form in tab order.
std::vector<TButton*> Buttons(const TForm& form);
// The command that presses a button: its caption in lower case.
std::string Command_Name(const TButton& button);

}  // namespace vcl
