// Terminal backend (ncurses, POSIX): the form as a box centred on the
// screen, its caption as the title. Panels are framed, buttons are drawn as
// "[ Caption ]", disabled ones dimmed. Tab / Shift-Tab and the arrow keys
// move the focus in tab order, Enter or Space presses the focused button, a
// button's first letter presses it, Esc and Ctrl-C act as the close box.
#include <curses.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>

#include "vcl/backend.h"
#include "vcl/vcl.h"

namespace vcl {

namespace {

// One character cell stands for 8 x 16 pixels of the form's layout.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
int Columns(int pixels) {
  return (pixels + kCellWidth / 2) / kCellWidth;
}
int Rows(int pixels) {
  return (pixels + kCellHeight / 2) / kCellHeight;
}

constexpr int kCtrlC = 3;
constexpr int kEscape = 27;
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

volatile sig_atomic_t curses_active = 0;

// A signal that ends the program leaves the terminal as it found it.
extern "C" void Restore_And_Reraise(int signal_number) {
  if (curses_active) endwin();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Writes `text` at row y from column x, at most `width` characters.
void Put(int y, int x, const std::string& text, int width) {
  if (width <= 0) return;
  const std::string shown = text.size() > static_cast<size_t>(width) ? text.substr(0, width) : text;
  mvaddstr(y, x, shown.c_str());
}

void Frame(int y, int x, int height, int width, bool lowered) {
  if (height < 2 || width < 2) return;
  // A lowered frame has its shadow at the top and the left.
  const attr_t shade = lowered ? A_DIM : A_NORMAL;
  attron(shade);
  mvaddch(y, x, ACS_ULCORNER);
  mvhline(y, x + 1, ACS_HLINE, width - 2);
  mvvline(y + 1, x, ACS_VLINE, height - 2);
  mvaddch(y + height - 1, x, ACS_LLCORNER);
  attroff(shade);
  mvaddch(y, x + width - 1, ACS_URCORNER);
  mvvline(y + 1, x + width - 1, ACS_VLINE, height - 2);
  mvhline(y + height - 1, x + 1, ACS_HLINE, width - 2);
  mvaddch(y + height - 1, x + width - 1, ACS_LRCORNER);
}

class Terminal_Backend : public Backend {
 public:
  explicit Terminal_Backend(SCREEN* screen) : screen_(screen) {}
  ~Terminal_Backend() override {
    Leave();
    delscreen(screen_);
  }

  void Run(TApplication& app, TForm& form) override {
    struct Restore {
      Terminal_Backend* backend;
      ~Restore() {
        backend->shown_ = nullptr;
        backend->Leave();
      }
    } restore{this};
    Enter();
    shown_ = &form;
    focus_ = 0;
    while (!app.Terminated()) {
      Draw(form);
      const int key = getch();
      if (key == ERR) {
        if (errno == EINTR) continue;
        app.Close_Box(form);  // the terminal is gone: no input can follow
        break;
      }
      Handle_Key(app, form, key);
    }
  }

  void Repaint(TForm& form) override {
    if (curses_active && shown_ == &form) Draw(form);
  }

  void Show_Error(const std::string& message) override {
    if (!curses_active) {
      std::fputs(("error: " + message + "\n").c_str(), stderr);
      return;
    }
    const std::string hint = "Press any key";
    const int width = static_cast<int>(std::max(message.size(), hint.size())) + 4;
    const int y = (LINES - 5) / 2, x = (COLS - width) / 2;
    for (int row = 0; row < 5; ++row) mvhline(y + row, x, ' ', width);
    Frame(y, x, 5, width, false);
    Put(y, x + 2, " Error ", width - 4);
    Put(y + 1, x + 2, message, width - 4);
    Put(y + 3, x + 2, hint, width - 4);
    refresh();
    getch();
  }

 private:
  void Enter() {
    if (curses_active) return;
    set_term(screen_);
    raw();  // Ctrl-C arrives as a key, not as a signal
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    for (int s : kSignals) previous_[Index(s)] = std::signal(s, Restore_And_Reraise);
    curses_active = 1;
    clear();
  }

  void Leave() {
    if (!curses_active) return;
    curses_active = 0;
    endwin();
    for (int s : kSignals) std::signal(s, previous_[Index(s)]);
  }

  static size_t Index(int signal_number) {
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
      if (kSignals[i] == signal_number) return i;
    }
    return 0;
  }

  // Keeps the focus on an enabled button: from a disabled one it moves on
  // to the next enabled one in tab order.
  void Settle_Focus(const std::vector<TButton*>& buttons) {
    if (buttons.empty()) return;
    if (focus_ >= buttons.size()) focus_ = 0;
    for (size_t step = 0; step < buttons.size(); ++step) {
      const size_t at = (focus_ + step) % buttons.size();
      if (buttons[at]->Enabled()) {
        focus_ = at;
        return;
      }
    }
  }

  void Move_Focus(const std::vector<TButton*>& buttons, int direction) {
    const size_t n = buttons.size();
    for (size_t step = 1; step <= n; ++step) {
      const size_t at = (focus_ + n + (direction > 0 ? step : n - step)) % n;
      if (buttons[at]->Enabled()) {
        focus_ = at;
        return;
      }
    }
  }

  void Handle_Key(TApplication& app, TForm& form, int key) {
    const std::vector<TButton*> buttons = Buttons(form);
    Settle_Focus(buttons);
    switch (key) {
      case kEscape:
      case kCtrlC:
        app.Close_Box(form);
        return;
      case '\t':
      case KEY_RIGHT:
      case KEY_DOWN:
        if (!buttons.empty()) Move_Focus(buttons, +1);
        return;
      case KEY_BTAB:
      case KEY_LEFT:
      case KEY_UP:
        if (!buttons.empty()) Move_Focus(buttons, -1);
        return;
      case '\n':
      case '\r':
      case ' ':
      case KEY_ENTER:
        if (!buttons.empty()) app.Press(*buttons[focus_]);
        return;
      default:
        break;
    }
    if (key < 0 || key > 255) return;
    for (size_t i = 0; i < buttons.size(); ++i) {
      const std::string name = Command_Name(*buttons[i]);
      if (!name.empty() && name[0] == Lower(static_cast<char>(key)) && buttons[i]->Enabled()) {
        focus_ = i;
        app.Press(*buttons[i]);
        return;
      }
    }
  }

  void Draw(const TForm& form) {
    const std::vector<TButton*> buttons = Buttons(form);
    Settle_Focus(buttons);
    erase();
    const bool framed = form.BorderStyle() != bsNone;
    const int border = framed ? 1 : 0;
    const int width = Columns(form.ClientWidth()) + 2 * border;
    const int height = Rows(form.ClientHeight()) + 2 * border;
    int top = Rows(form.Top()), left = Columns(form.Left());
    if (form.Position() == poScreenCenter) {
      top = std::max(0, (LINES - height) / 2);
      left = std::max(0, (COLS - width) / 2);
    }
    if (framed) {
      Frame(top, left, height, width, false);
      const std::string title = " " + form.Caption() + " ";
      const int room = width - 2;
      const int at = std::max(0, (room - static_cast<int>(title.size())) / 2);
      attron(A_BOLD);
      Put(top, left + 1 + at, title, room);
      attroff(A_BOLD);
    }
    const int client_y = top + border, client_x = left + border;
    for (const TWinControl* control : form.TabList()) {
      if (!control->Visible()) continue;
      const int y = client_y + Rows(control->Top()), x = client_x + Columns(control->Left());
      const int w = Columns(control->Width());
      if (const auto* panel = dynamic_cast<const TPanel*>(control)) {
        Draw_Panel(*panel, y, x, std::max(1, Rows(panel->Height())), w);
      }
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
      const TButton& button = *buttons[i];
      const int y = client_y + Rows(button.Top()), x = client_x + Columns(button.Left());
      Draw_Button(button, y, x, Columns(button.Width()), i == focus_ && button.Enabled());
    }
    refresh();
  }

  static void Draw_Panel(const TPanel& panel, int y, int x, int height, int width) {
    const bool bevel = panel.BevelInner() != bvNone || panel.BevelOuter() != bvNone;
    if (bevel) Frame(y, x, height, width, panel.BevelInner() == bvLowered);
    const int room = width - (bevel ? 2 : 0);
    const std::string& text = panel.Caption();
    const int at = std::max(0, (room - static_cast<int>(text.size())) / 2);
    Put(y + (height - 1) / 2, x + (bevel ? 1 : 0) + at, text, room);
  }

  static void Draw_Button(const TButton& button, int y, int x, int width, bool focused) {
    if (width < 2) return;
    const std::string& caption = button.Caption();
    const int room = width - 2;
    const int pad = std::max(0, (room - static_cast<int>(caption.size())) / 2);
    std::string face = "[" + std::string(pad, ' ') + caption;
    face.resize(width - 1, ' ');
    face += "]";
    const attr_t look = !button.Enabled() ? A_DIM : focused ? A_REVERSE : A_NORMAL;
    attron(look);
    Put(y, x, face, width);
    attroff(look);
    if (button.Enabled() && !caption.empty()) {  // the key that presses it
      mvchgat(y, x + 1 + pad, 1, look | A_UNDERLINE, 0, nullptr);
    }
  }

  SCREEN* screen_;
  const TForm* shown_ = nullptr;
  size_t focus_ = 0;
  void (*previous_[sizeof kSignals / sizeof kSignals[0]])(int) = {};
};

}  // namespace

std::unique_ptr<Backend> Make_Terminal_Backend() {
  std::setlocale(LC_CTYPE, "");  // line drawing in the terminal's own encoding
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  endwin();  // the terminal stays as it is until the form is shown
  return std::make_unique<Terminal_Backend>(screen);
}

}  // namespace vcl
