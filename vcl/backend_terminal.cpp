// Terminal backend (ncurses, POSIX): the form as a box centred on the
// screen, its caption as the title. Panels are framed, labels are lines of
// text (shortened to fit as they ask), buttons are drawn as "[ Caption ]",
// disabled ones dimmed. Tab / Shift-Tab and the arrow keys
// move the focus in tab order, Enter or Space presses the focused button, a
// button's first letter presses it, Esc and Ctrl-C act as the close box.
// Errors and notes appear as a message line below the box until the next
// key, their details on a dimmed line below it. A folder is asked for on
// the lines below the box: the question, and the path as it is typed. A screen smaller than the box
// and one message line shows only how large it must be (Esc and Ctrl-C still close), and the form
// comes back as soon as the screen is large enough.
#include <curses.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/env.h"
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

// The columns that `text` (UTF-8) takes on the terminal.
int Columns_Of(const std::string& text) {
  int columns = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    uint32_t code = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
    for (int k = 1; k < length && i + static_cast<size_t>(k) < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3Fu);
    }
    const int width = wcwidth(static_cast<wchar_t>(code));
    columns += width < 0 ? 1 : width;
    i += static_cast<size_t>(length);
  }
  return columns;
}

// `text` cut to at most `width` columns, at a whole character.
std::string Clipped(const std::string& text, int width) {
  if (Columns_Of(text) <= width) return text;
  size_t end = text.size();
  while (end > 0) {
    do {
      --end;
    } while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    if (Columns_Of(text.substr(0, end)) <= width) return text.substr(0, end);
  }
  return std::string();
}

// Writes `text` at row y from column x, at most `width` columns.
void Put(int y, int x, const std::string& text, int width) {
  if (width <= 0) return;
  mvaddstr(y, x, Clipped(text, width).c_str());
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
      if (blank != std::string::npos && blank > at) {
        end = blank;
      } else {
        while (end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
      }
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
      details_.clear();
      Handle_Key(app, form, key);
    }
  }

  void Repaint(TForm& form) override {
    if (curses_active && shown_ == &form) Draw(form);
  }

  void Show_Error(const std::string& message, const std::string& details) override {
    Show_Message(message, details, true);
  }
  void Show_Note(const std::string& message, const std::string& details) override {
    Show_Message(message, details, false);
  }

  // A prompt below the box: the question, and the path as it is typed.
  // Enter takes it (when not empty), Esc or Ctrl-C cancels; Backspace takes
  // back a character and Ctrl-U the whole line.
  bool Choose_Folder(const std::string& title, std::string& folder) override {
    if (!curses_active || shown_ == nullptr) return false;
    const TForm& form = *shown_;
    prompt_ = title;
    typed_.clear();
    prompting_ = true;
    struct Done {
      Terminal_Backend* backend;
      ~Done() { backend->prompting_ = false; }
    } done{this};
    message_.clear();
    details_.clear();
    for (;;) {
      Draw(form);
      const int key = getch();
      if (key == ERR) {
        if (errno == EINTR) continue;
        return false;
      }
      switch (key) {
        case KEY_RESIZE:
          continue;
        case kEscape:
        case kCtrlC:
          return false;
        case '\n':
        case '\r':
        case KEY_ENTER:
          if (typed_.empty()) continue;
          folder = typed_;
          // "~" stands for the home folder, as in the shell.
          if (folder == "~" || folder.rfind("~/", 0) == 0) {
            const std::string home = platform::Home_Folder();
            if (!home.empty()) folder = home + folder.substr(1);
          }
          return true;
        case KEY_BACKSPACE:
        case 127:
        case 8:
          while (!typed_.empty()) {
            const bool lead = (static_cast<unsigned char>(typed_.back()) & 0xC0) != 0x80;
            typed_.pop_back();
            if (lead) break;
          }
          continue;
        case 21:  // Ctrl-U
          typed_.clear();
          continue;
        default:
          if (key >= 32 && key <= 255 && key != 127) typed_ += static_cast<char>(key);
          continue;
      }
    }
  }
  bool Can_Choose_Folder() const override { return true; }

 private:
  // On the message line while the form is shown, and also when it is still
  // to be shown; once the form is gone, on standard error. The details go
  // on a line of their own below it.
  void Show_Message(const std::string& message, const std::string& details, bool error) {
    if (!curses_active && ran_) {
      std::string text = (error ? "error: " : "note: ") + message + "\n";
      if (!details.empty()) text += "details: " + details + "\n";
      platform::Write_Standard_Error(text);
      return;
    }
    message_ = message;
    details_ = details;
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
      if (!name.empty() && name[0] == platform::Ascii_Lower(static_cast<char>(key)) &&
          buttons[i]->Enabled()) {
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
    // The box and the message (or the prompt) below it are centred together.
    std::vector<std::string> message = Wrap(
        prompting_ ? prompt_ + ": type its path. Enter takes it, Esc cancels." : message_, COLS);
    const size_t first_detail = message.size();
    if (!prompting_) {
      for (const std::string& line : Wrap(details_, COLS)) message.push_back(line);
    }
    int input_row = -1, cursor_y = -1, cursor_x = 0;
    if (prompting_) {
      input_row = static_cast<int>(message.size());
      message.push_back(std::string());
    }
    const int block = height + std::max<int>(1, static_cast<int>(message.size()));
    int top = Rows(form.Top()), left = Columns(form.Left());
    if (form.Position() == poScreenCenter) {
      top = std::max(0, (LINES - block) / 2);
      left = std::max(0, (COLS - width) / 2);
    }
    for (size_t i = 0; i < message.size() && top + height + static_cast<int>(i) < LINES; ++i) {
      const int y = top + height + static_cast<int>(i);
      if (static_cast<int>(i) == input_row) {
        // The path as typed, under the box's left edge; its end when it is
        // wider than the room.
        const int x = std::min(left, std::max(0, COLS - width));
        std::string line = "> " + typed_;
        while (Columns_Of(line) > COLS - x - 1 && line.size() > 2) {
          size_t cut = 2;
          do {
            ++cut;
          } while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80);
          line.erase(2, cut - 2);
        }
        Put(y, x, line, COLS - x);
        cursor_y = y;
        cursor_x = std::min(COLS - 1, x + Columns_Of(line));
        continue;
      }
      const attr_t look = i >= first_detail ? A_DIM : message_is_error_ ? A_BOLD : A_NORMAL;
      attron(look);
      const int x = std::max(0, (COLS - Columns_Of(message[i])) / 2);
      Put(y, x, message[i], COLS - x);
      attroff(look);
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
    for (const TLabel* label : Labels(form)) {
      const int y = client_y + Rows(label->Top()), x = client_x + Columns(label->Left());
      Draw_Label(*label, y, x, std::min(Columns(label->Width()), width - border - (x - left)));
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
      const TButton& button = *buttons[i];
      const int y = client_y + Rows(button.Top()), x = client_x + Columns(button.Left());
      Draw_Button(button, y, x, Columns(button.Width()),
                  !prompting_ && i == focus_ && button.Enabled());
    }
    // The cursor shows only where a path is typed.
    if (cursor_y >= 0) {
      curs_set(1);
      move(cursor_y, cursor_x);
    } else {
      curs_set(0);
    }
    refresh();
  }

  static void Draw_Label(const TLabel& label, int y, int x, int width) {
    if (width <= 0) return;
    const std::string text =
        Fitted_Text(label.Caption(), label.EllipsisPosition(),
                    [width](const std::string& t) { return Columns_Of(t) <= width; });
    const int free = std::max(0, width - Columns_Of(text));
    const int at = label.Alignment() == taCenter         ? free / 2
                   : label.Alignment() == taRightJustify ? free
                                                         : 0;
    Put(y, x + at, text, width - at);
  }

  static void Draw_Panel(const TPanel& panel, int y, int x, int height, int width) {
    const bool bevel = panel.BevelInner() != bvNone || panel.BevelOuter() != bvNone;
    if (bevel) Frame(y, x, height, width, panel.BevelInner() == bvLowered);
    const int room = width - (bevel ? 2 : 0);
    const std::string& text = panel.Caption();
    const int at = std::max(0, (room - Columns_Of(text)) / 2);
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
  std::string details_;
  bool message_is_error_ = false;
  bool prompting_ = false;  // a path is asked for
  std::string prompt_;
  std::string typed_;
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
