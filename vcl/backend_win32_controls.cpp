// The window classes of the Windows backend that draw the form's panels
// (bevels and a centred caption) and its labels (their text as it fits, a
// path shortened in its middle), and the form's font.
#include <string>

#include "platform/encoding.h"
#include "vcl/backend_win32.h"

namespace vcl::win32 {

using platform::Utf8;
using platform::Wide;

namespace {

int CALLBACK Note_Face(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

bool Face_Installed(const std::string& face, BYTE charset) {
  LOGFONTA wanted = {};
  wanted.lfCharSet = charset;
  lstrcpynA(wanted.lfFaceName, face.c_str(), LF_FACESIZE);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExA(screen, &wanted, Note_Face, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// Draws a bevel of `width` lines inside `rect` and shrinks `rect` by it.
void Draw_Bevel(HDC dc, RECT& rect, TBevelCut cut, int width) {
  if (cut == bvNone) return;
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF top_left = cut == bvLowered ? dark : light;
  const COLORREF bottom_right = cut == bvLowered ? light : dark;
  for (int i = 0; i < width && rect.right - rect.left >= 2 && rect.bottom - rect.top >= 2; ++i) {
    auto fill = [dc](int left, int top, int right, int bottom, COLORREF color) {
      const RECT line = {left, top, right, bottom};
      SetBkColor(dc, color);
      ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
    };
    fill(rect.left, rect.top, rect.right - 1, rect.top + 1, top_left);
    fill(rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1, top_left);
    fill(rect.right - 1, rect.top, rect.right, rect.bottom, bottom_right);
    fill(rect.left, rect.bottom - 1, rect.right - 1, rect.bottom, bottom_right);
    InflateRect(&rect, -1, -1);
  }
}

// The text a label window shows: its own, fitted to `width` pixels in the
// label's font.
std::wstring Label_Shown_Text(HWND window, HDC dc, int width) {
  const auto* look = reinterpret_cast<const Label_Look*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  if (look == nullptr) return text;
  HGDIOBJ previous = SelectObject(dc, look->font);
  const std::string fitted =
      Fitted_Text(Utf8(text), look->ellipsis, [dc, width](const std::string& candidate) {
        const std::wstring wide = Wide(candidate);
        SIZE size = {};
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        return size.cx <= width;
      });
  SelectObject(dc, previous);
  return Wide(fitted);
}

}  // namespace

HINSTANCE Instance() {
  return GetModuleHandleA(nullptr);
}

COLORREF Color_Of(TColor color) {
  if ((color & 0x80000000u) != 0) return GetSysColor(static_cast<int>(color & 0xFFu));
  return static_cast<COLORREF>(color & 0x00FFFFFFu);
}

HFONT Create_Form_Font(const TFont& font) {
  LOGFONTA logfont = {};
  const BYTE charset = static_cast<BYTE>(font.Charset);
  if (!font.Name.empty() && Face_Installed(font.Name, charset)) {
    lstrcpynA(logfont.lfFaceName, font.Name.c_str(), LF_FACESIZE);
    logfont.lfCharSet = charset;
    logfont.lfWeight = FW_NORMAL;
  } else {
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof logfont, &logfont);
  }
  logfont.lfHeight = font.Height;
  logfont.lfWidth = 0;
  return CreateFontIndirectA(&logfont);
}

LRESULT CALLBACK Panel_Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills every pixel
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      const auto* look =
          reinterpret_cast<const Panel_Look*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      RECT rect;
      GetClientRect(window, &rect);
      FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
      if (look != nullptr) {
        Draw_Bevel(dc, rect, look->outer, look->bevel_width);
        Draw_Bevel(dc, rect, look->inner, look->bevel_width);
        char text[1024];
        const int length = GetWindowTextA(window, text, sizeof text);
        HGDIOBJ previous = SelectObject(dc, look->font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, look->text_color);
        DrawTextA(dc, text, length, &rect,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, previous);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcA(window, message, wparam, lparam);
      InvalidateRect(window, nullptr, FALSE);
      return result;
    }
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

LRESULT CALLBACK Label_Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills every pixel
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      const auto* look =
          reinterpret_cast<const Label_Look*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      RECT rect;
      GetClientRect(window, &rect);
      FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
      if (look != nullptr) {
        const std::wstring text = Label_Shown_Text(window, dc, rect.right - rect.left);
        HGDIOBJ previous = SelectObject(dc, look->font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, look->text_color);
        const UINT align = look->alignment == taCenter         ? DT_CENTER
                           : look->alignment == taRightJustify ? DT_RIGHT
                                                               : DT_LEFT;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                  align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, previous);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(window, message, wparam, lparam);
      InvalidateRect(window, nullptr, FALSE);
      return result;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace vcl::win32
