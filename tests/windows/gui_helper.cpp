// Drives the installer's dialog through the window system, as a person
// would: finds the window by its caption, reads the status panel, looks at
// which buttons are enabled, clicks them and presses keys. Every wait polls
// the window's state until it holds or the time is up.
//
//   gui_helper state PANEL ENABLED   waits until the panel shows PANEL and
//                                    exactly the buttons named in ENABLED
//                                    (captions joined by ",") are enabled;
//                                    prints the window's bounds as WxH+X+Y
//   gui_helper click CAPTION         clicks the button (it must be enabled)
//   gui_helper focus CAPTION         waits until that button has the focus
//   gui_helper key tab|enter|alt-f4  presses the key in the dialog
//   gui_helper layout                prints the window's frame and client
//                                    area and its controls in tab order,
//                                    with their positions relative to the
//                                    client area, sizes and texts
//   gui_helper gone                  waits until the window has closed
//   gui_helper message TEXT          waits for a message box whose text
//                                    holds TEXT; prints its bounds as WxH+X+Y
//   gui_helper dismiss               presses OK in the message box and
//                                    waits until it has closed
//   gui_helper label TEXT            waits until the dialog's folder line
//                                    holds the whole text TEXT; prints its
//                                    bounds on the screen as WxH+X+Y
//   gui_helper chooser TITLE         waits for the folder chooser titled
//                                    TITLE; prints its bounds as WxH+X+Y
//   gui_helper choose FOLDER         types FOLDER as the chooser's answer,
//                                    presses its OK button and waits until
//                                    it has closed
//   gui_helper cancel                presses the chooser's Cancel and waits
//                                    until it has closed
//   gui_helper start PROGRAM ARGS... starts PROGRAM as a double-click does,
//                                    without standard input, output or
//                                    error, waits until it ends and exits
//                                    with its exit code
//
// The caption of the window, and of its message boxes, is "Tarvick Install
// tool"; the time allowed is
// 60 seconds, or GUI_HELPER_TIMEOUT seconds. Exit code 0 when the step
// holds, 1 when it does not (with the reason on standard error), 2 for a
// wrong command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr char kCaption[] = "Tarvick Install tool";
constexpr char kPanelClass[] = "VclPanel";
constexpr char kLabelClass[] = "VclLabel";
constexpr char kFormClass[] = "VclForm";
constexpr char kMessageBoxClass[] = "#32770";
constexpr DWORD kPollMs = 50;

DWORD Timeout_Ms() {
  const char* value = std::getenv("GUI_HELPER_TIMEOUT");
  const int seconds = value != nullptr ? std::atoi(value) : 0;
  return static_cast<DWORD>(seconds > 0 ? seconds : 60) * 1000;
}

// Polls `check` until it gives true or the time is up.
template <typename Check>
bool Wait_For(Check check) {
  const ULONGLONG deadline = GetTickCount64() + Timeout_Ms();
  for (;;) {
    if (check()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(kPollMs);
  }
}

HWND Find_Dialog() {
  HWND window = FindWindowA(kFormClass, kCaption);
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

struct Children {
  HWND panel = nullptr;
  std::vector<HWND> buttons;
};

BOOL CALLBACK Note_Child(HWND child, LPARAM lparam) {
  auto* children = reinterpret_cast<Children*>(lparam);
  char name[64] = {};
  GetClassNameA(child, name, sizeof name);
  if (lstrcmpiA(name, kPanelClass) == 0 && children->panel == nullptr) children->panel = child;
  if (lstrcmpiA(name, "Button") == 0) children->buttons.push_back(child);
  return TRUE;
}

Children Children_Of(HWND dialog) {
  Children children;
  EnumChildWindows(dialog, Note_Child, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The window's text through WM_GETTEXT; false while the dialog is busy and
// does not answer.
bool Text_Of(HWND window, std::string& text) {
  char buffer[8192] = {};
  DWORD_PTR length = 0;
  if (SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                          SMTO_ABORTIFHUNG, 500, &length) == 0) {
    return false;
  }
  text.assign(buffer, static_cast<size_t>(length));
  return true;
}

HWND Button_With(HWND dialog, const std::string& caption) {
  for (HWND button : Children_Of(dialog).buttons) {
    std::string text;
    if (Text_Of(button, text) && text == caption) return button;
  }
  return nullptr;
}

std::set<std::string> Split(const std::string& list) {
  std::set<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
    if (!item.empty()) items.insert(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

std::string Join(const std::set<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

// What the dialog shows now.
struct Shown {
  bool found = false;
  std::string panel;
  std::set<std::string> enabled;
};

Shown Look(HWND& dialog) {
  Shown shown;
  dialog = Find_Dialog();
  if (dialog == nullptr) return shown;
  const Children children = Children_Of(dialog);
  if (children.panel == nullptr || !Text_Of(children.panel, shown.panel)) return shown;
  for (HWND button : children.buttons) {
    std::string caption;
    if (!Text_Of(button, caption)) return shown;
    if (IsWindowVisible(button) && IsWindowEnabled(button)) shown.enabled.insert(caption);
  }
  shown.found = true;
  return shown;
}

// Waits until the dialog's thread has handled what was sent before and is
// back in its message loop, so that what it drew is on the screen.
void Wait_Idle(HWND dialog) {
  DWORD process = 0;
  GetWindowThreadProcessId(dialog, &process);
  HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, process);
  if (handle != nullptr) {
    WaitForInputIdle(handle, Timeout_Ms());
    CloseHandle(handle);
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, Timeout_Ms(), &ignored);
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "gui_helper: %s\n", reason.c_str());
  return 1;
}

int State(const std::string& panel, const std::string& enabled_list) {
  const std::set<std::string> enabled = Split(enabled_list);
  HWND dialog = nullptr;
  Shown last;
  const bool held = Wait_For([&] {
    last = Look(dialog);
    return last.found && last.panel == panel && last.enabled == enabled;
  });
  if (!held) {
    if (!last.found) return Fail("no dialog \"" + std::string(kCaption) + "\" that answers");
    return Fail("the dialog shows \"" + last.panel + "\" with " + Join(last.enabled) +
                " enabled; expected \"" + panel + "\" with " + Join(enabled));
  }
  Wait_Idle(dialog);
  RECT bounds;
  GetWindowRect(dialog, &bounds);
  std::printf("%ldx%ld+%ld+%ld\n", bounds.right - bounds.left, bounds.bottom - bounds.top,
              bounds.left, bounds.top);
  return 0;
}

int Click(const std::string& caption) {
  HWND dialog = nullptr;
  HWND button = nullptr;
  Wait_For([&] {
    dialog = Find_Dialog();
    button = dialog != nullptr ? Button_With(dialog, caption) : nullptr;
    return button != nullptr;
  });
  if (button == nullptr) return Fail("no button \"" + caption + "\"");
  if (!IsWindowEnabled(button)) return Fail("the button \"" + caption + "\" is disabled");
  // Posted: the click runs the command, and the dialog is busy until it ends.
  if (!PostMessageA(button, BM_CLICK, 0, 0)) return Fail("the click could not be sent");
  return 0;
}

HWND Focus_Of(HWND dialog) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

int Focus(const std::string& caption) {
  HWND dialog = nullptr;
  std::string focused;
  const bool held = Wait_For([&] {
    dialog = Find_Dialog();
    if (dialog == nullptr) return false;
    HWND focus = Focus_Of(dialog);
    focused.clear();
    return focus != nullptr && Text_Of(focus, focused) && focused == caption;
  });
  if (!held) return Fail("the focus is on \"" + focused + "\", not on \"" + caption + "\"");
  return 0;
}

int Key(const std::string& name) {
  HWND dialog = Find_Dialog();
  if (dialog == nullptr) return Fail("no dialog");
  HWND target = Focus_Of(dialog);
  if (target == nullptr) target = dialog;
  auto key = [target](UINT down, UINT up, WPARAM vk, LPARAM flags) {
    const UINT scan = MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    const LPARAM lparam = 1 | (static_cast<LPARAM>(scan) << 16) | flags;
    return PostMessageA(target, down, vk, lparam) &&
           PostMessageA(target, up, vk, lparam | (1L << 30) | (1L << 31));
  };
  bool sent = false;
  if (name == "tab") {
    sent = key(WM_KEYDOWN, WM_KEYUP, VK_TAB, 0);
  } else if (name == "enter") {
    sent = key(WM_KEYDOWN, WM_KEYUP, VK_RETURN, 0);
  } else if (name == "alt-f4") {
    sent = key(WM_SYSKEYDOWN, WM_SYSKEYUP, VK_F4, 1L << 29);  // the context bit: Alt is down
  } else {
    return Fail("unknown key " + name);
  }
  return sent ? 0 : Fail("the key could not be sent");
}

int Layout() {
  HWND dialog = nullptr;
  if (!Wait_For([&] { return (dialog = Find_Dialog()) != nullptr; })) return Fail("no dialog");
  Wait_Idle(dialog);
  const LONG_PTR style = GetWindowLongPtrA(dialog, GWL_STYLE);
  const LONG_PTR ex_style = GetWindowLongPtrA(dialog, GWL_EXSTYLE);
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  const int width = window.right - window.left, height = window.bottom - window.top;
  const bool centred = window.left == (GetSystemMetrics(SM_CXSCREEN) - width) / 2 &&
                       window.top == (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  std::printf("client %ldx%ld\n", client.right, client.bottom);
  std::printf("frame%s%s%s%s%s%s\n", (ex_style & WS_EX_DLGMODALFRAME) ? " dialog" : "",
              (style & WS_THICKFRAME) ? " sizeable" : "",
              (style & WS_MINIMIZEBOX) ? " minimize" : "",
              (style & WS_MAXIMIZEBOX) ? " maximize" : "",
              (ex_style & WS_EX_TOPMOST) ? " topmost" : "", centred ? " centred" : "");
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    char name[64] = {};
    GetClassNameA(child, name, sizeof name);
    std::string text;
    Text_Of(child, text);
    RECT bounds;
    GetWindowRect(child, &bounds);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&bounds), 2);
    const LONG_PTR child_style = GetWindowLongPtrA(child, GWL_STYLE);
    std::printf("%s %ld,%ld %ldx%ld \"%s\"%s\n", name, bounds.left, bounds.top,
                bounds.right - bounds.left, bounds.bottom - bounds.top, text.c_str(),
                (child_style & WS_TABSTOP) ? " tabstop" : "");
  }
  return 0;
}

// The text of a message box: that of its static controls.
BOOL CALLBACK Add_Static_Text(HWND child, LPARAM lparam) {
  char name[64] = {};
  GetClassNameA(child, name, sizeof name);
  std::string text;
  if (lstrcmpiA(name, "Static") == 0 && Text_Of(child, text)) {
    *reinterpret_cast<std::string*>(lparam) += text + "\n";
  }
  return TRUE;
}

// A visible message box of the dialog (titled as the dialog), and its text.
HWND Find_Message_Box(std::string& text) {
  for (HWND box = FindWindowExA(nullptr, nullptr, kMessageBoxClass, kCaption); box != nullptr;
       box = FindWindowExA(nullptr, box, kMessageBoxClass, kCaption)) {
    if (!IsWindowVisible(box)) continue;
    text.clear();
    EnumChildWindows(box, Add_Static_Text, reinterpret_cast<LPARAM>(&text));
    return box;
  }
  return nullptr;
}

int Message(const std::string& wanted) {
  HWND box = nullptr;
  std::string text;
  const bool held = Wait_For([&] {
    box = Find_Message_Box(text);
    return box != nullptr && text.find(wanted) != std::string::npos;
  });
  if (!held) {
    if (box == nullptr) return Fail("no message box");
    return Fail("the message box says \"" + text + "\", not \"" + wanted + "\"");
  }
  Wait_Idle(box);
  RECT bounds;
  GetWindowRect(box, &bounds);
  std::printf("%ldx%ld+%ld+%ld\n", bounds.right - bounds.left, bounds.bottom - bounds.top,
              bounds.left, bounds.top);
  return 0;
}

int Dismiss() {
  std::string text;
  HWND box = Find_Message_Box(text);
  if (box == nullptr) return Fail("no message box");
  if (!PostMessageA(box, WM_COMMAND, IDOK, 0)) return Fail("OK could not be pressed");
  if (!Wait_For([&] { return !IsWindow(box) || !IsWindowVisible(box); })) {
    return Fail("the message box is still open");
  }
  return 0;
}

int Print_Bounds(HWND window) {
  RECT bounds;
  GetWindowRect(window, &bounds);
  std::printf("%ldx%ld+%ld+%ld\n", bounds.right - bounds.left, bounds.bottom - bounds.top,
              bounds.left, bounds.top);
  return 0;
}

int Label(const std::string& wanted) {
  HWND label = nullptr;
  std::string text;
  const bool held = Wait_For([&] {
    HWND dialog = Find_Dialog();
    label = dialog != nullptr ? FindWindowExA(dialog, nullptr, kLabelClass, nullptr) : nullptr;
    return label != nullptr && Text_Of(label, text) && text == wanted;
  });
  if (!held) {
    if (label == nullptr) return Fail("no folder line");
    return Fail("the folder line holds \"" + text + "\", not \"" + wanted + "\"");
  }
  Wait_Idle(GetParent(label));
  return Print_Bounds(label);
}

// The folder chooser: a visible dialog window of the system's titled so.
std::string chooser_title;
HWND Find_Chooser() {
  for (HWND box = FindWindowExA(nullptr, nullptr, kMessageBoxClass, nullptr); box != nullptr;
       box = FindWindowExA(nullptr, box, kMessageBoxClass, nullptr)) {
    std::string title;
    if (IsWindowVisible(box) && Text_Of(box, title) &&
        (chooser_title.empty() ? title != kCaption : title == chooser_title)) {
      return box;
    }
  }
  return nullptr;
}

int Chooser(const std::string& title) {
  chooser_title = title;
  HWND chooser = nullptr;
  if (!Wait_For([&] { return (chooser = Find_Chooser()) != nullptr; })) {
    return Fail("no folder chooser \"" + title + "\"");
  }
  Wait_Idle(chooser);
  return Print_Bounds(chooser);
}

// The chooser's text field for the name: its first visible edit control.
BOOL CALLBACK Note_Edit(HWND child, LPARAM lparam) {
  char name[64] = {};
  GetClassNameA(child, name, sizeof name);
  if (lstrcmpiA(name, "Edit") != 0 || !IsWindowVisible(child)) return TRUE;
  *reinterpret_cast<HWND*>(lparam) = child;
  return FALSE;
}

int Close_Chooser(const std::string* folder) {
  HWND chooser = nullptr;
  if (!Wait_For([&] { return (chooser = Find_Chooser()) != nullptr; })) {
    return Fail("no folder chooser");
  }
  if (folder != nullptr) {
    HWND edit = nullptr;
    EnumChildWindows(chooser, Note_Edit, reinterpret_cast<LPARAM>(&edit));
    if (edit == nullptr) return Fail("the folder chooser has no field for the folder");
    const int size = MultiByteToWideChar(CP_UTF8, 0, folder->c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, folder->c_str(), -1, wide.data(), size);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  const WORD command = folder != nullptr ? IDOK : IDCANCEL;
  HWND button = GetDlgItem(chooser, command);
  if (!PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED),
                    reinterpret_cast<LPARAM>(button))) {
    return Fail("the chooser's button could not be pressed");
  }
  if (!Wait_For([&] { return !IsWindow(chooser) || !IsWindowVisible(chooser); })) {
    return Fail("the folder chooser is still open");
  }
  return 0;
}

// Windows quoting of one argument for a command line.
std::wstring Quoted_Argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

int Start(const std::vector<std::string>& command) {
  std::wstring line;
  for (const std::string& argument : command) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, argument.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size - 1 : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argument.c_str(), -1, wide.data(), size);
    line += (line.empty() ? L"" : L" ") + Quoted_Argument(wide);
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three null: none at all
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      nullptr, &startup, &process)) {
    return Fail("the program could not be started");
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int Gone() {
  if (!Wait_For([] { return FindWindowA(kFormClass, kCaption) == nullptr; })) {
    return Fail("the dialog is still open");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "state") return State(args[1], args[2]);
  if (args.size() == 2 && args[0] == "click") return Click(args[1]);
  if (args.size() == 2 && args[0] == "focus") return Focus(args[1]);
  if (args.size() == 2 && args[0] == "key") return Key(args[1]);
  if (args.size() == 1 && args[0] == "layout") return Layout();
  if (args.size() == 1 && args[0] == "gone") return Gone();
  if (args.size() == 2 && args[0] == "message") return Message(args[1]);
  if (args.size() == 1 && args[0] == "dismiss") return Dismiss();
  if (args.size() == 2 && args[0] == "label") return Label(args[1]);
  if (args.size() == 2 && args[0] == "chooser") return Chooser(args[1]);
  if (args.size() == 2 && args[0] == "choose") return Close_Chooser(&args[1]);
  if (args.size() == 1 && args[0] == "cancel") return Close_Chooser(nullptr);
  if (args.size() >= 2 && args[0] == "start") {
    return Start(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  std::fprintf(stderr,
               "usage: gui_helper state PANEL ENABLED | click CAPTION | focus CAPTION |"
               " key tab|enter|alt-f4 | layout | gone | message TEXT | dismiss | label TEXT |"
               " chooser TITLE | choose FOLDER | cancel | start PROGRAM ARGS...\n");
  return 2;
}
