// What the sources of the Windows backend share: the window classes of
// our own that draw the form's panels and labels (backend_win32_controls.cpp),
// the form's font, and the system's dialogs the backend shows: message boxes
// and the folder chooser (backend_win32_dialogs.cpp). The backend itself, the
// form window with its message loop and keyboard, is backend_win32.cpp.
#pragma once

// clang-format off
// The layer's headers come first: windows.h defines DEFAULT_CHARSET as a
// macro, which would stand in for the layer's constant of that name.
#include "vcl/backend.h"
#include "vcl/vcl.h"
#include <windows.h>
// clang-format on

#include <string>

namespace vcl::win32 {

inline constexpr char kPanelClass[] = "VclPanel";
inline constexpr wchar_t kLabelClass[] = L"VclLabel";

HINSTANCE Instance();

// A colour of the layer: a system colour index when the high bit is set,
// otherwise a COLORREF value.
COLORREF Color_Of(TColor color);

// The form's font at its pixel height; the system's dialog font, at the same
// height, where the face is not installed.
HFONT Create_Form_Font(const TFont& font);

// What a panel window draws; the backend keeps it up to date.
struct Panel_Look {
  TBevelCut inner = bvNone;
  TBevelCut outer = bvNone;
  int bevel_width = 1;
  HFONT font = nullptr;
  COLORREF text_color = 0;
};

// The window procedure of the panel class: the panel's bevels and its
// caption, centred.
LRESULT CALLBACK Panel_Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// What a label window draws; the backend keeps it up to date.
struct Label_Look {
  TAlignment alignment = taLeftJustify;
  TEllipsisPosition ellipsis = epNone;
  HFONT font = nullptr;
  COLORREF text_color = 0;
};

// The window procedure of the label class: the label's text, fitted to its
// width as the label's ellipsis says.
LRESULT CALLBACK Label_Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A message box owned by `owner` (null: on top of every window), titled as
// the dialog. The details follow the message under a heading of their own.
void Message_Box(HWND owner, const std::string& message, const std::string& details, UINT icon);

// Asks for a folder with the system's folder chooser (the older folder
// browser where the chooser cannot be had), owned by `owner`; `folder` is
// where it starts and, when true, what was chosen.
bool Choose_Folder(HWND owner, const std::string& title, std::string& folder);

}  // namespace vcl::win32
