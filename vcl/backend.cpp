// The choice of backend, and the helpers that the backends share.
#include "vcl/backend.h"

#include <iostream>

#include "platform/ascii.h"
#include "platform/console.h"
#include "vcl/vcl.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/cmdline.h"
#include "platform/encoding.h"
#include "platform/path.h"
#endif

namespace vcl {

std::unique_ptr<Backend> Make_Default_Backend() {
  using platform::Stream_Kind;
#ifndef _WIN32
  if (platform::Standard_Input_Kind() == Stream_Kind::kTerminal &&
      platform::Standard_Output_Kind() == Stream_Kind::kTerminal) {
    if (std::unique_ptr<Backend> terminal = Make_Terminal_Backend()) return terminal;
  }
#else
  if (platform::Standard_Input_Kind() != Stream_Kind::kRedirected) return Make_Win32_Backend();
#endif
  // Plain LF line ends, so that scripts read the same bytes on every platform.
  platform::Binary_Standard_Streams();
  return Make_Line_Backend(std::cin, std::cout, std::cerr);
}

bool Backend::Choose_Folder(const std::string&, std::string&) {
  return false;
}

void Write_Text(const std::string& text, bool error, const std::string& title,
                const std::string& boxed) {
#ifdef _WIN32
  const platform::Stream_Kind kind =
      error ? platform::Standard_Error_Kind() : platform::Standard_Output_Kind();
  if (kind == platform::Stream_Kind::kNone) {
    // The program's name, without its folder, where no title is given.
    const std::string caption =
        title.empty() ? platform::Name_Part(platform::Executable_Path()) : title;
    MessageBoxW(
        nullptr, platform::Wide(boxed.empty() ? text : boxed).c_str(),
        platform::Wide(caption).c_str(),
        MB_OK | MB_TOPMOST | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONINFORMATION));
    return;
  }
#else
  (void)title;
  (void)boxed;
#endif
  if (error) {
    platform::Write_Standard_Error(text);
  } else {
    platform::Write_Standard_Output(text);
  }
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
