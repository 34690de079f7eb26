// The drawing and input side of the windowing layer. A backend shows one
// form at a time and turns the user's input into button presses and the
// close box; the classes of vcl.h never draw. Each backend is one source file
// (backend_<name>.cpp) and is chosen once, by Make_Default_Backend, when the
// application initialises.
//
// What a backend reads from a form: its Caption, ClientWidth / ClientHeight,
// BorderStyle and Position, and its child controls (TabList() for the window
// controls in tab order, Labels() for the lines of text), each with its
// bounds in pixels, Caption, Enabled and Visible; TPanel adds its bevels,
// TLabel its alignment and ellipsis. It never changes them.
//
// What a backend reports, always on the thread that called Run:
//   app.Press(button)   the user pressed a button (ignored when disabled)
//   app.Close_Box(form) the user closed the window (close box, Esc, end of
//                       input); the form's OnClose event decides
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "vcl/vcl.h"

namespace vcl {

class TApplication;
class TButton;
class TForm;
class TLabel;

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
  // Shows an error (an exception, or a command that failed) to the user;
  // `details` (may be empty) is its technical part, shown after it.
  virtual void Show_Error(const std::string& message, const std::string& details) = 0;
  // Shows a note to the user: something that went well but must be told.
  virtual void Show_Note(const std::string& message, const std::string& details) = 0;
  // Asks the user for a folder (`title` is the question); true with the
  // folder, as the user gave it, in `folder`; false when they cancelled.
  // Called from inside an event handler. Backends that cannot ask give false.
  virtual bool Choose_Folder(const std::string& title, std::string& folder);
  virtual bool Can_Choose_Folder() const { return false; }
};

// On POSIX the terminal backend when standard input and output are a
// terminal, otherwise the line backend on the standard streams. On Windows
// the native dialog, unless standard input is redirected from a file or a
// pipe: then the line backend, for scripts.
std::unique_ptr<Backend> Make_Default_Backend();

// Line backend: prints the caption once, then at every change of the state
// the labels' captions, one a line, when they changed, "status: <panel
// text>" and "commands: <enabled commands>", and reads one command a line: a
// button's caption in lower case or its first letter. End of input acts as
// the close box. An unknown command, or one that is not available, is
// refused on `err` and sets the exit code to 1. Errors go to `err` as
// "error: <message>", notes as "note: <message>", each followed by
// "details: <details>" when it has details. It cannot ask for a folder.
std::unique_ptr<Backend> Make_Line_Backend(std::istream& in, std::ostream& out, std::ostream& err);

// Writes text for the user to standard output (or, with `error`, standard
// error). On Windows, where a GUI program may have neither, a message box
// titled `title` shows it when the stream is not redirected; its text is
// `boxed` when given (laid out for the box: paragraphs the box wraps itself).
void Write_Text(const std::string& text, bool error, const std::string& title = std::string(),
                const std::string& boxed = std::string());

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
// The visible labels of the form, in creation order.
std::vector<TLabel*> Labels(const TForm& form);
// The label's caption as it fits a width: `fits` says whether a text fits.
// Shortened as the label's EllipsisPosition says, at whole characters
// (UTF-8): "..." at the end, or in the middle, keeping as much of the start
// as fits beside the last path component (or, when even that is too long,
// as much of its end).
std::string Fitted_Text(const std::string& text, TEllipsisPosition position,
                        const std::function<bool(const std::string&)>& fits);
// The command that presses a button: its caption in lower case.
std::string Command_Name(const TButton& button);

}  // namespace vcl
