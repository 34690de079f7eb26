// Terminal backend (ncurses, POSIX): the form as a box centred on the
// screen, its caption as the title. Panels are framed, buttons are drawn as
// "[ Caption ]", disabled ones dimmed. Tab / Shift-Tab and the arrow keys
// move the focus in tab order, Enter or Space presses the focused button, a
// button's first letter presses it, Esc and Ctrl-C act as the close box.
// Errors and notes appear as a message line below the box until the next
// key. A screen smaller than the box and one message line shows only how
// large it must be (Esc and Ctrl-C still close), and the form comes back as
// soon as the screen is large enough.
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

// `text` broken into lines of at most `width` characters, at blanks where
// it can be.
std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  if (width <= 0) return lines;
  const size_t room = static_cast<size_t>(width);
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    size_t end = std::min(text.size(), at + room);
    if (end < text.size()) {
      const size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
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
        backend->ran_ = true;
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
      if (key == KEY_RESIZE) continue;  // drawn anew at the top of the loop
      if (!Fits(form)) {
        if (key == kEscape || key == kCtrlC) app.Close_Box(form);
        continue;
      }
      message_.clear();
      Handle_Key(app, form, key);
    }
  }

  void Repaint(TForm& form) override {
    if (curses_active && shown_ == &form) Draw(form);
  }

  void Show_Error(const std::string& message) override { Show_Message(message, true); }
  void Show_Note(const std::string& message) override { Show_Message(message, false); }

 private:
  // On the message line while the form is shown, and also when it is still
  // to be shown; once the form is gone, on standard error.
  void Show_Message(const std::string& message, bool error) {
    if (!curses_active && ran_) {
      std::fputs(((error ? "error: " : "note: ") + message + "\n").c_str(), stderr);
      return;
    }
    message_ = message;
    message_is_error_ = error;
    if (curses_active && shown_ != nullptr) Draw(*shown_);
  }

  // The size of the form's box on the screen, frame included.
  static void Box_Size(const TForm& form, int& width, int& height) {
    const int border = form.BorderStyle() != bsNone ? 1 : 0;
    width = Columns(form.ClientWidth()) + 2 * border;
    height = Rows(form.ClientHeight()) + 2 * border;
  }

  // Whether the screen holds the box and one message line below it.
  static bool Fits(const TForm& form) {
    int width, height;
    Box_Size(form, width, height);
    return COLS >= width && LINES >= height + 1;
  }

  void Draw_Too_Small(const TForm& form) {
    int width, height;
    Box_Size(form, width, height);
    const std::string text = "The terminal is " + std::to_string(COLS) + " x " +
                             std::to_string(LINES) + "; the installer needs at least " +
                             std::to_string(width) + " x " + std::to_string(height + 1) +
                             ". Make it larger, or press Esc to close.";
    const std::vector<std::string> lines = Wrap(text, COLS);
    for (size_t i = 0; i < lines.size() && static_cast<int>(i) < LINES; ++i) {
      Put(static_cast<int>(i), 0, lines[i], COLS);
    }
  }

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
    if (!Fits(form)) {
      Draw_Too_Small(form);
      refresh();
      return;
    }
    const bool framed = form.BorderStyle() != bsNone;
    const int border = framed ? 1 : 0;
    int width, height;
    Box_Size(form, width, height);
    // The box and the message below it are centred together.
    const std::vector<std::string> message = Wrap(message_, COLS);
    const int block = height + std::max<int>(1, static_cast<int>(message.size()));
    int top = Rows(form.Top()), left = Columns(form.Left());
    if (form.Position() == poScreenCenter) {
      top = std::max(0, (LINES - block) / 2);
      left = std::max(0, (COLS - width) / 2);
    }
    const attr_t look = message_is_error_ ? A_BOLD : A_NORMAL;
    attron(look);
    for (size_t i = 0; i < message.size() && top + height + static_cast<int>(i) < LINES; ++i) {
      const int x = std::max(0, (COLS - static_cast<int>(message[i].size())) / 2);
      Put(top + height + static_cast<int>(i), x, message[i], COLS - x);
    }
    attroff(look);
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
  bool ran_ = false;  // the form has been shown and is gone
  std::string message_;
  bool message_is_error_ = false;
  void (*previous_[sizeof kSignals / sizeof kSignals[0]])(int) = {};
};

}  // namespace

std::unique_ptr<Backend> Make_Terminal_Backend() {
  std::setlocale(LC_CTYPE, "");  // line drawing in the terminal's own encoding
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  endwin();  // the terminal stays as it is until the form is shown
  // Without cursor addressing (a dumb terminal) the form cannot be drawn.
  const char* address = tigetstr("cup");
  if (address == nullptr || address == reinterpret_cast<const char*>(-1)) {
    delscreen(screen);
    return nullptr;
  }
  return std::make_unique<Terminal_Backend>(screen);
}

}  // namespace vcl
