// The choice of backend, and the helpers that the backends share.
#include "vcl/backend.h"

#include <iostream>

#include "vcl/vcl.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#else
#include <unistd.h>

#include <cstdio>
#endif

namespace vcl {

std::unique_ptr<Backend> Make_Default_Backend() {
#ifndef _WIN32
  // Both ends must be a terminal. If either is redirected, or the terminal cannot be set up,
  // control falls through to the line backend.
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    if (std::unique_ptr<Backend> terminal = Make_Terminal_Backend()) return terminal;
  }
#else
  const DWORD input = GetFileType(GetStdHandle(STD_INPUT_HANDLE));
  // Only input decides; redirected output alone still gives the dialog. A program started without
  // standard input has an unknown type here, so it gets the dialog too.
  if (input != FILE_TYPE_DISK && input != FILE_TYPE_PIPE) return Make_Win32_Backend();
  // Plain LF line ends, so that scripts read the same bytes on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  return Make_Line_Backend(std::cin, std::cout, std::cerr);
}

void Write_Text(const std::string& text, bool error) {
#ifdef _WIN32
  HANDLE stream = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  // A missing stream counts as unknown, which leads to the message box below.
  const DWORD type =
      stream == nullptr || stream == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(stream);
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    DWORD written = 0;
    WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string title = path;
  const size_t slash = title.find_last_of("\\/");
  // Keeps the file name only: "C:\tools\setup.exe" becomes "setup.exe". A path without a slash
  // stays whole.
  if (slash != std::string::npos) title.erase(0, slash + 1);
  MessageBoxA(nullptr, text.c_str(), title.c_str(),
              MB_OK | MB_TOPMOST | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONINFORMATION));
#else
  std::fputs(text.c_str(), error ? stderr : stdout);
  std::fflush(error ? stderr : stdout);
#endif
}

std::string Status_Text(const TForm& form) {
  std::string text;
  bool first = true;
  for (const TWinControl* control : form.TabList()) {
    // Hidden panels add neither text nor separator. A visible panel with an empty caption still
    // counts, which is why `first` is kept instead of testing `text`: captions "" and "b" give " |
    // b".
    if (dynamic_cast<const TPanel*>(control) == nullptr || !control->Visible()) continue;
    if (!first) text += " | ";
    text += control->Caption();
    first = false;
  }
  return text;
}

// Disabled buttons are included, so callers must check Enabled themselves. The pointers are
// borrowed from the form.
std::vector<TButton*> Buttons(const TForm& form) {
  std::vector<TButton*> buttons;
  for (TWinControl* control : form.TabList()) {
    auto* button = dynamic_cast<TButton*>(control);
    if (button != nullptr && button->Visible()) buttons.push_back(button);
  }
  return buttons;
}

std::string Command_Name(const TButton& button) {
  std::string name;
  // Changes A to Z only, whatever the locale, and passes other bytes through: "Work" gives "work".
  for (char c : button.Caption()) {
    name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return name;
}

}  // namespace vcl
