// The choice of backend, and the helpers that the backends share.
#include "vcl/backend.h"

#include <iostream>

#include "platform/ascii.h"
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
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    if (std::unique_ptr<Backend> terminal = Make_Terminal_Backend()) return terminal;
  }
#else
  const DWORD input = GetFileType(GetStdHandle(STD_INPUT_HANDLE));
  if (input != FILE_TYPE_DISK && input != FILE_TYPE_PIPE) return Make_Win32_Backend();
  // Plain LF line ends, so that scripts read the same bytes on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  return Make_Line_Backend(std::cin, std::cout, std::cerr);
}

bool Backend::Choose_Folder(const std::string&, std::string&) {
  return false;
}

void Write_Text(const std::string& text, bool error, const std::string& title,
                const std::string& boxed) {
#ifdef _WIN32
  HANDLE stream = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  const DWORD type =
      stream == nullptr || stream == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(stream);
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    DWORD written = 0;
    WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  auto wide = [](const std::string& utf8) {
    std::wstring out;
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0) return out;
    out.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
    return out;
  };
  std::wstring caption = wide(title);
  if (caption.empty()) {  // the program's name, without its folder
    caption.resize(32768);
    caption.resize(GetModuleFileNameW(nullptr, caption.data(), 32768));
    const size_t slash = caption.find_last_of(L"\\/");
    if (slash != std::wstring::npos) caption.erase(0, slash + 1);
  }
  MessageBoxW(nullptr, wide(boxed.empty() ? text : boxed).c_str(), caption.c_str(),
              MB_OK | MB_TOPMOST | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONINFORMATION));
#else
  (void)title;
  (void)boxed;
  std::fputs(text.c_str(), error ? stderr : stdout);
  std::fflush(error ? stderr : stdout);
#endif
}

std::string Status_Text(const TForm& form) {
  std::string text;
  bool first = true;
  for (const TWinControl* control : form.TabList()) {
    if (dynamic_cast<const TPanel*>(control) == nullptr || !control->Visible()) continue;
    if (!first) text += " | ";
    text += control->Caption();
    first = false;
  }
  return text;
}

std::vector<TButton*> Buttons(const TForm& form) {
  std::vector<TButton*> buttons;
  for (TWinControl* control : form.TabList()) {
    auto* button = dynamic_cast<TButton*>(control);
    if (button != nullptr && button->Visible()) buttons.push_back(button);
  }
  return buttons;
}

std::vector<TLabel*> Labels(const TForm& form) {
  std::vector<TLabel*> labels;
  for (int i = 0; i < form.ControlCount(); ++i) {
    auto* label = dynamic_cast<TLabel*>(form.Controls(i));
    if (label != nullptr && label->Visible()) labels.push_back(label);
  }
  return labels;
}

namespace {

// The offsets at which the UTF-8 characters of `text` start, and its end.
std::vector<size_t> Character_Starts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(text.size());
  return starts;
}

}  // namespace

std::string Fitted_Text(const std::string& text, TEllipsisPosition position,
                        const std::function<bool(const std::string&)>& fits) {
  if (position == epNone || fits(text)) return text;
  static const std::string kEllipsis = "...";
  const std::vector<size_t> starts = Character_Starts(text);
  const size_t count = starts.size() - 1;  // characters
  if (position == epEndEllipsis) {
    for (size_t keep = count; keep-- > 0;) {
      const std::string shown = text.substr(0, starts[keep]) + kEllipsis;
      if (fits(shown)) return shown;
    }
    return kEllipsis;
  }
  // The last component, with the separator before it, is kept whole while
  // anything of the start still fits beside it.
  size_t tail = count;
  for (size_t c = count; c-- > 1;) {
    const char at = text[starts[c]];
    if ((at == '\\' || at == '/') && c + 1 < count) {
      tail = c;
      break;
    }
  }
  if (tail == count) tail = count / 2;
  const std::string end = text.substr(starts[tail]);
  for (size_t keep = tail; keep-- > 1;) {
    const std::string shown = text.substr(0, starts[keep]) + kEllipsis + end;
    if (fits(shown)) return shown;
  }
  // Not even that: the start goes, and as much of the end stays as fits.
  for (size_t from = tail; from < count; ++from) {
    const std::string shown = kEllipsis + text.substr(starts[from]);
    if (fits(shown)) return shown;
  }
  return kEllipsis;
}

std::string Command_Name(const TButton& button) {
  return platform::Ascii_Lower(button.Caption());
}

}  // namespace vcl
