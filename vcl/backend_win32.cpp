// Windows backend: the form as a native top-level window, its panels and
// labels as windows of our own classes (backend_win32_controls.cpp), its
// buttons as system push buttons; messages and the folder chooser are the
// system's dialogs (backend_win32_dialogs.cpp). Positions and sizes are used
// as the form gives them, in pixels, without rescaling. The message loop runs
// the dialog keyboard interface: Tab, Shift-Tab and the arrow keys move the
// focus over the enabled buttons, Enter (or Space) presses the focused one,
// Esc, the close box and Alt-F4 report the close box.
// clang-format off
// The layer's headers come first (see backend_win32.h).
#include "vcl/backend_win32.h"
// clang-format on

#include <exception>
#include <string>
#include <vector>

#include "platform/encoding.h"

namespace vcl {

namespace {

using platform::Wide;
using namespace win32;

constexpr char kFormClass[] = "VclForm";
constexpr int kFirstButtonId = 100;  // clear of IDOK, IDCANCEL and the other dialog IDs

// A label of the form and the state its window shows.
struct Shown_Label {
  TLabel* label = nullptr;
  HWND window = nullptr;
  std::string caption;
  bool visible = true;
  RECT bounds = {};
  Label_Look look;
};

// A control of the form and the state its window shows.
struct Shown_Control {
  TWinControl* control = nullptr;
  TButton* button = nullptr;  // null for a panel
  HWND window = nullptr;
  std::string caption;
  bool enabled = true;
  bool visible = true;
  RECT bounds = {};
  Panel_Look look;
};

class Win32_Backend : public Backend {
 public:
  Win32_Backend() { Register_Classes(); }
  ~Win32_Backend() override { Destroy(); }

  void Run(TApplication& app, TForm& form) override {
    struct Restore {
      Win32_Backend* backend;
      ~Restore() { backend->Destroy(); }
    } restore{this};
    app_ = &app;
    Create(form);
    MSG message;
    while (!app.Terminated()) {
      Sync(true);
      const BOOL got = GetMessageA(&message, nullptr, 0, 0);
      if (got == 0 || got == -1) {  // WM_QUIT, or no message queue: no input can follow
        app.Close_Box(form);
        break;
      }
      if (!Keyboard(message) && !IsDialogMessageA(window_, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      Rethrow();
    }
  }

  void Repaint(TForm& form) override {
    if (shown_ != &form || window_ == nullptr) return;
    Sync(false);
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
  }

  void Show_Error(const std::string& message, const std::string& details) override {
    Message_Box(message, details, MB_ICONERROR);
  }

  void Show_Note(const std::string& message, const std::string& details) override {
    Message_Box(message, details, MB_ICONINFORMATION);
  }

  bool Choose_Folder(const std::string& title, std::string& folder) override {
    return win32::Choose_Folder(Owner(), title, folder);
  }
  bool Can_Choose_Folder() const override { return true; }

 private:
  // The dialog while it is shown, else none.
  HWND Owner() const {
    return (window_ != nullptr && IsWindowVisible(window_)) ? window_ : nullptr;
  }

  void Message_Box(const std::string& message, const std::string& details, UINT icon) {
    win32::Message_Box(Owner(), message, details, icon);
  }

  static void Register_Classes() {
    static const bool registered = [] {
      WNDCLASSEXA form_class = {};
      form_class.cbSize = sizeof form_class;
      form_class.lpfnWndProc = Form_Proc;
      form_class.hInstance = Instance();
      form_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
      form_class.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
      form_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      form_class.lpszClassName = kFormClass;
      WNDCLASSEXA panel_class = {};
      panel_class.cbSize = sizeof panel_class;
      panel_class.style = CS_HREDRAW | CS_VREDRAW;
      panel_class.lpfnWndProc = Panel_Proc;
      panel_class.hInstance = Instance();
      panel_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
      panel_class.lpszClassName = kPanelClass;
      WNDCLASSEXW label_class = {};
      label_class.cbSize = sizeof label_class;
      label_class.style = CS_HREDRAW | CS_VREDRAW;
      label_class.lpfnWndProc = Label_Proc;
      label_class.hInstance = Instance();
      label_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
      label_class.lpszClassName = kLabelClass;
      return RegisterClassExA(&form_class) != 0 && RegisterClassExA(&panel_class) != 0 &&
             RegisterClassExW(&label_class) != 0;
    }();
    if (!registered) throw Exception("The window classes could not be registered");
  }

  static void Styles_Of(const TForm& form, DWORD& style, DWORD& ex_style) {
    ex_style = WS_EX_CONTROLPARENT;
    switch (form.BorderStyle()) {
      case bsNone:
        style = WS_POPUP;
        break;
      case bsDialog:
        style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
        ex_style |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
      case bsSingle:
        style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        break;
      case bsSizeable:
      default:
        style = WS_OVERLAPPEDWINDOW;
        break;
    }
    if (form.FormStyle() == fsStayOnTop) ex_style |= WS_EX_TOPMOST;
  }

  void Create(TForm& form) {
    shown_ = &form;
    DWORD style = 0, ex_style = 0;
    Styles_Of(form, style, ex_style);
    RECT frame = {0, 0, form.ClientWidth(), form.ClientHeight()};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int left = form.Left(), top = form.Top();
    if (form.Position() == poScreenCenter) {
      left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
      top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    window_ = CreateWindowExA(ex_style, kFormClass, form.Caption().c_str(), style, left, top, width,
                              height, nullptr, nullptr, Instance(), this);
    if (window_ == nullptr) throw Exception("The window could not be created");
    caption_ = form.Caption();
    font_ = Create_Form_Font(form.Font);
    text_color_ = Color_Of(form.Font.Color);

    // Created in tab order, which is the order that Tab follows.
    int next_id = kFirstButtonId;
    for (TWinControl* control : form.TabList()) {
      Shown_Control shown;
      shown.control = control;
      shown.button = dynamic_cast<TButton*>(control);
      shown.caption = control->Caption();
      shown.enabled = control->Enabled();
      shown.visible = control->Visible();
      shown.bounds = Bounds_Of(*control);
      const DWORD visible = shown.visible ? WS_VISIBLE : 0;
      const DWORD disabled = shown.enabled ? 0 : WS_DISABLED;
      const int w = shown.bounds.right - shown.bounds.left;
      const int h = shown.bounds.bottom - shown.bounds.top;
      if (shown.button != nullptr) {
        const DWORD tab = control->TabStop() ? WS_TABSTOP : 0;
        shown.window = CreateWindowExA(
            0, "BUTTON", shown.caption.c_str(),
            WS_CHILD | visible | disabled | tab | BS_PUSHBUTTON | BS_NOTIFY, shown.bounds.left,
            shown.bounds.top, w, h, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(next_id++)), Instance(), nullptr);
      } else if (auto* panel = dynamic_cast<TPanel*>(control)) {
        shown.look = Look_Of(*panel);
        shown.window = CreateWindowExA(
            0, kPanelClass, shown.caption.c_str(), WS_CHILD | visible | disabled, shown.bounds.left,
            shown.bounds.top, w, h, window_, nullptr, Instance(), nullptr);
      } else {
        continue;  // nothing to show for it
      }
      if (shown.window == nullptr) throw Exception("A control of the form could not be created");
      SendMessageA(shown.window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
      controls_.push_back(shown);
    }
    for (Shown_Control& shown : controls_) {  // the list no longer moves
      if (shown.button == nullptr) {
        SetWindowLongPtrA(shown.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&shown.look));
      }
    }
    // Labels: Unicode windows, so that a path shows whole in any code page.
    for (TLabel* label : Labels(form)) {
      Shown_Label shown;
      shown.label = label;
      shown.caption = label->Caption();
      shown.visible = label->Visible();
      shown.bounds = Bounds_Of(*label);
      shown.look = Look_Of(*label);
      shown.window = CreateWindowExW(
          0, kLabelClass, Wide(shown.caption).c_str(), WS_CHILD | (shown.visible ? WS_VISIBLE : 0),
          shown.bounds.left, shown.bounds.top, shown.bounds.right - shown.bounds.left,
          shown.bounds.bottom - shown.bounds.top, window_, nullptr, Instance(), nullptr);
      if (shown.window == nullptr) throw Exception("A label of the form could not be created");
      labels_.push_back(shown);
    }
    for (Shown_Label& shown : labels_) {
      SetWindowLongPtrW(shown.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&shown.look));
      InvalidateRect(shown.window, nullptr, FALSE);
    }
    focus_ = -1;
    visible_ = false;
    Sync(true);
  }

  void Destroy() {
    if (window_ != nullptr) {
      HWND window = window_;
      window_ = nullptr;
      DestroyWindow(window);  // and its controls
    }
    controls_.clear();
    labels_.clear();
    if (font_ != nullptr) {
      DeleteObject(font_);
      font_ = nullptr;
    }
    shown_ = nullptr;
  }

  static RECT Bounds_Of(const TControl& control) {
    return RECT{control.Left(), control.Top(), control.Left() + control.Width(),
                control.Top() + control.Height()};
  }

  Label_Look Look_Of(const TLabel& label) const {
    Label_Look look;
    look.alignment = label.Alignment();
    look.ellipsis = label.EllipsisPosition();
    look.font = font_;
    look.text_color = text_color_;
    return look;
  }

  Panel_Look Look_Of(const TPanel& panel) const {
    Panel_Look look;
    look.inner = panel.BevelInner();
    look.outer = panel.BevelOuter();
    look.bevel_width = panel.BevelWidth();
    look.font = font_;
    look.text_color = text_color_;
    return look;
  }

  // Brings the windows up to date with the form's state. Between events the
  // focus moves off a button that can no longer take it; inside an event
  // handler it stays, so that the handler's end decides where it goes.
  void Sync(bool settle_focus) {
    if (shown_ == nullptr || window_ == nullptr) return;
    if (shown_->Caption() != caption_) {
      caption_ = shown_->Caption();
      SetWindowTextA(window_, caption_.c_str());
    }
    for (Shown_Control& shown : controls_) {
      const TWinControl& control = *shown.control;
      if (control.Caption() != shown.caption) {
        shown.caption = control.Caption();
        SetWindowTextA(shown.window, shown.caption.c_str());
      }
      if (control.Enabled() != shown.enabled) {
        shown.enabled = control.Enabled();
        EnableWindow(shown.window, shown.enabled ? TRUE : FALSE);
      }
      const RECT bounds = Bounds_Of(control);
      if (!EqualRect(&bounds, &shown.bounds)) {
        shown.bounds = bounds;
        MoveWindow(shown.window, bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, TRUE);
      }
      if (control.Visible() != shown.visible) {
        shown.visible = control.Visible();
        ShowWindow(shown.window, shown.visible ? SW_SHOWNA : SW_HIDE);
      }
      if (shown.button == nullptr) {
        const Panel_Look look = Look_Of(static_cast<const TPanel&>(control));
        if (look.inner != shown.look.inner || look.outer != shown.look.outer ||
            look.bevel_width != shown.look.bevel_width) {
          shown.look = look;
          InvalidateRect(shown.window, nullptr, FALSE);
        }
      }
    }
    for (Shown_Label& shown : labels_) {
      const TLabel& label = *shown.label;
      if (label.Caption() != shown.caption) {
        shown.caption = label.Caption();
        SetWindowTextW(shown.window, Wide(shown.caption).c_str());
      }
      const RECT bounds = Bounds_Of(label);
      if (!EqualRect(&bounds, &shown.bounds)) {
        shown.bounds = bounds;
        MoveWindow(shown.window, bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, TRUE);
      }
      if (label.Visible() != shown.visible) {
        shown.visible = label.Visible();
        ShowWindow(shown.window, shown.visible ? SW_SHOWNA : SW_HIDE);
      }
      const Label_Look look = Look_Of(label);
      if (look.alignment != shown.look.alignment || look.ellipsis != shown.look.ellipsis) {
        shown.look = look;
        InvalidateRect(shown.window, nullptr, FALSE);
      }
    }
    if (shown_->Visible() != visible_) {
      visible_ = shown_->Visible();
      if (visible_) {
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
      } else {
        ShowWindow(window_, SW_HIDE);
      }
    }
    if (settle_focus) Settle_Focus();
  }

  bool Usable(int index) const {
    const Shown_Control& shown = controls_[static_cast<size_t>(index)];
    return shown.button != nullptr && shown.enabled && shown.visible;
  }

  // Keeps the keyboard focus on a usable button while the window is active:
  // from one that was disabled or hidden it moves on to the next usable one
  // in tab order, as a dialog does.
  void Settle_Focus() {
    if (window_ == nullptr || GetActiveWindow() != window_) return;
    const int count = static_cast<int>(controls_.size());
    if (focus_ >= 0 && focus_ < count && Usable(focus_) &&
        GetFocus() == controls_[static_cast<size_t>(focus_)].window) {
      return;
    }
    const int from = focus_ < 0 ? 0 : focus_;
    for (int step = 0; step < count; ++step) {
      const int at = (from + step) % count;
      if (Usable(at)) {
        Focus(at);
        return;
      }
    }
    SetFocus(window_);  // no button takes the focus: the keys still reach the form
  }

  // Moves the focus to the next (or previous) usable button in tab order,
  // round from the last to the first.
  void Move_Focus(bool previous) {
    const int count = static_cast<int>(controls_.size());
    const int focused = Index_Of(GetFocus());
    const int from = focused >= 0 ? focused : (focus_ >= 0 ? focus_ : 0);
    for (int step = 1; step <= count; ++step) {
      const int at = (from + (previous ? count - step : step)) % count;
      if (Usable(at)) {
        Focus(at);
        return;
      }
    }
  }

  void Focus(int index) {
    focus_ = index;
    Mark_Default(index);
    SetFocus(controls_[static_cast<size_t>(index)].window);
  }

  // The focused button is the default one, which Enter presses and which
  // is drawn with the heavier frame.
  void Mark_Default(int index) {
    for (int i = 0; i < static_cast<int>(controls_.size()); ++i) {
      const Shown_Control& shown = controls_[static_cast<size_t>(i)];
      if (shown.button == nullptr) continue;
      const WPARAM style = i == index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      const LONG_PTR current = GetWindowLongPtrA(shown.window, GWL_STYLE) & BS_TYPEMASK;
      if (static_cast<WPARAM>(current) != style)
        SendMessageA(shown.window, BM_SETSTYLE, style, TRUE);
    }
  }

  int Index_Of(HWND window) const {
    for (size_t i = 0; i < controls_.size(); ++i) {
      if (controls_[i].window == window) return static_cast<int>(i);
    }
    return -1;
  }

  // Keys before the dialog keyboard interface sees them: Enter presses the
  // focused button, the arrow keys move between the buttons as Tab does,
  // Esc acts as the close box.
  bool Keyboard(const MSG& message) {
    if (message.message != WM_KEYDOWN || window_ == nullptr) return false;
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
    switch (message.wParam) {
      case VK_RETURN: {
        const int index = Index_Of(GetFocus());
        if (index >= 0 && Usable(index)) Press(index);
        return true;
      }
      case VK_RIGHT:
      case VK_DOWN:
        Move_Focus(false);
        return true;
      case VK_LEFT:
      case VK_UP:
        Move_Focus(true);
        return true;
      case VK_ESCAPE:
        app_->Close_Box(*shown_);
        return true;
      default:
        return false;
    }
  }

  void Press(int index) {
    TButton* button = controls_[static_cast<size_t>(index)].button;
    if (button != nullptr) app_->Press(*button);
  }

  static LRESULT CALLBACK Form_Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* backend = reinterpret_cast<Win32_Backend*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (backend == nullptr || backend->window_ != window) {
      return DefWindowProcA(window, message, wparam, lparam);
    }
    // No exception may unwind through the system's frames: it is kept and
    // thrown again once the message has been dispatched.
    try {
      LRESULT result = 0;
      if (backend->Handle(message, wparam, lparam, result)) return result;
    } catch (...) {
      if (!backend->pending_) backend->pending_ = std::current_exception();
      return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
  }

  // The form window's messages; false for those left to the system.
  bool Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
      case WM_COMMAND: {
        const int index = Index_Of(reinterpret_cast<HWND>(lparam));
        if (index < 0 || controls_[static_cast<size_t>(index)].button == nullptr) return false;
        const int code = HIWORD(wparam);
        if (code == BN_SETFOCUS) {
          focus_ = index;
          Mark_Default(index);
        } else if (code == BN_CLICKED) {
          Press(index);
        }
        return true;
      }
      case WM_NEXTDLGCTL:  // the dialog keyboard interface moves the focus
        if (LOWORD(lparam) != 0) {
          const int index = Index_Of(reinterpret_cast<HWND>(wparam));
          if (index >= 0 && Usable(index)) Focus(index);
        } else {
          Move_Focus(wparam != 0);
        }
        return true;
      case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE) Settle_Focus();
        return true;  // the focus is ours to place
      case WM_SETFOCUS:
        Settle_Focus();
        return true;
      case WM_CLOSE:  // the close box, Alt-F4, the system menu, another program
        app_->Close_Box(*shown_);
        return true;
      case WM_QUERYENDSESSION:
        result = TRUE;
        return true;
      case WM_ENDSESSION:  // the session ends: the form closes as by the close box
        if (wparam != FALSE && !app_->Terminated()) app_->Close_Box(*shown_);
        return true;
      default:
        return false;
    }
  }

  void Rethrow() {
    if (!pending_) return;
    std::exception_ptr pending = pending_;
    pending_ = nullptr;
    std::rethrow_exception(pending);
  }

  TApplication* app_ = nullptr;
  TForm* shown_ = nullptr;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  COLORREF text_color_ = 0;
  std::string caption_;
  bool visible_ = false;
  std::vector<Shown_Control> controls_;
  std::vector<Shown_Label> labels_;
  int focus_ = -1;  // the button that has, or last had, the focus
  std::exception_ptr pending_;
};

}  // namespace

std::unique_ptr<Backend> Make_Win32_Backend() {
  return std::make_unique<Win32_Backend>();
}

}  // namespace vcl
