// The Windows backend in its own process: a form runs on the UI thread while
// a second thread works the window from outside, as the window system lets
// another program do, and reports what it found.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// clang-format off
#include "vcl/backend.h"
#include "vcl/vcl.h"
#include <windows.h>
// clang-format on

using namespace vcl;

namespace {

// Find_Form looks the window up by this text alone, so it must be a title that no other window on
// the desktop carries.
constexpr char kCaption[] = "Backend test dialog";

// Polls `check` for up to ten seconds.
bool Wait_For(const std::function<bool()>& check) {
  // A 64-bit tick count does not wrap in practice, so the plain comparison with the deadline
  // holds.
  const ULONGLONG deadline = GetTickCount64() + 10000;
  // The check runs before the first sleep, so a condition that already holds costs no delay. A
  // timeout is only reported; the caller decides whether it fails the test.
  while (!check()) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(20);
  }
  return true;
}

// The form's window once it is shown, with its controls.
HWND Find_Form() {
  // A hidden window counts as none, so the tests use null both for a form not yet shown and for
  // one that has closed.
  HWND window = FindWindowA(nullptr, kCaption);
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

// Looks at direct children only and returns the first match. A null `text` matches any caption,
// which is needed for the panel because its caption changes during a test.
HWND Child(HWND form, const char* window_class, const char* text) {
  return FindWindowExA(form, nullptr, window_class, text);
}

// Within one process this sends a message to the window, so a call from the outside thread waits
// until the UI thread handles it. Text beyond 255 characters is cut off.
std::string Text_Of(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The form under test: a panel above three buttons. Tests steer it through `on_work` and `answer`
// and read `closes` to learn how often OnClose ran.
class Dialog : public TForm {
 public:
  TPanel* panel;
  TButton* work;
  TButton* other;
  TButton* quit;
  int closes = 0;
  // Read anew at each close, so a test can refuse the first close and allow the next.
  TCloseAction answer = caHide;  // what OnClose answers
  std::function<void()> on_work;

  explicit Dialog(TComponent* owner) : TForm(owner) {
    SetCaption(kCaption);
    SetBorderStyle(bsDialog);
    SetClientWidth(300);
    SetClientHeight(100);
    SetPosition(poScreenCenter);
    panel = new TPanel(this);
    panel->SetParent(this);
    panel->SetBounds(0, 0, 300, 60);
    panel->SetAlign(alTop);
    panel->SetBevelInner(bvLowered);
    panel->SetCaption("ready");
    work = Add_Button("Work", 8, 1);
    other = Add_Button("Other", 100, 2);
    quit = Add_Button("Quit", 200, 3);
    work->OnClick = [this](TObject*) {
      if (on_work) on_work();
    };
    quit->OnClick = [this](TObject*) { Close(); };
    OnClose = [this](TObject*, TCloseAction& action) {
      ++closes;
      action = answer;
    };
  }

 private:
  // The buttons sit below the panel, which ends at y = 60, and fill y = 68 to 93 of the client
  // height of 100. With a width of 80 they span x = 8 to 88, 100 to 180 and 200 to 280, so none
  // overlap.
  TButton* Add_Button(const char* caption, int left, int tab_order) {
    auto* button = new TButton(this);
    button->SetParent(this);
    button->SetCaption(caption);
    button->SetBounds(left, 68, 80, 25);
    button->SetTabOrder(tab_order);
    return button;
  }
};

// The application on the Windows backend, and the outside thread.
struct Windows_App {
  TApplication app{Make_Win32_Backend()};
  Dialog* form = nullptr;
  std::thread outside;
  std::atomic<bool> outside_done{false};

  Windows_App() { app.CreateForm(form); }
  ~Windows_App() {
    // Also reached when Run throws. Destroying a thread that is still joinable would end the whole
    // process, so the join must come first.
    if (outside.joinable()) outside.join();
  }

  // Runs `steps` on the outside thread while the form runs; if the steps
  // end with the form still open, they close it, so that Run returns.
  void Run(std::function<void()> steps) {
    outside = std::thread([this, steps] {
      steps();
      outside_done = true;
      // A failed ASSERT in `steps` returns from that function only, so this line is still reached
      // and the form does not keep the test waiting. The message is posted, not sent, so this
      // thread does not wait for the UI thread.
      if (HWND form_window = Find_Form()) PostMessageA(form_window, WM_CLOSE, 0, 0);
    });
    app.Run();
  }
};

TEST(Win32Backend, RepaintShowsThePanelAndButtonsBeforeItReturns) {
  Windows_App w;
  // The defaults are the failing values, so a handler that never ran cannot pass the test.
  struct Seen {
    std::string text;
    bool pending_paint = true;
    bool work_enabled = true;
  } seen;
  // Runs on the UI thread inside the click. The message loop gets no turn between Repaint and the
  // checks, so a finished paint can only be the work of Repaint itself.
  w.form->on_work = [&] {
    w.form->work->SetEnabled(false);
    w.form->panel->SetCaption("Working.....");
    w.form->panel->Repaint();
    HWND form_window = Find_Form();
    HWND panel = Child(form_window, "VclPanel", nullptr);
    seen.text = Text_Of(panel);
    // With FALSE this only asks whether a paint is due and erases nothing; a nonzero result means
    // that part of the panel still waits for painting.
    seen.pending_paint = GetUpdateRect(panel, nullptr, FALSE) != FALSE;
    seen.work_enabled = IsWindowEnabled(Child(form_window, "Button", "Work")) != FALSE;
    w.form->work->SetEnabled(true);
    // Comes last because the outside thread waits for this caption as the sign that the handler is
    // through.
    w.form->panel->SetCaption("done");
  };
  std::string after;
  w.Run([&] {
    HWND form_window = nullptr;
    ASSERT_TRUE(Wait_For([&] { return (form_window = Find_Form()) != nullptr; }));
    HWND panel = Child(form_window, "VclPanel", nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Text_Of(panel), "ready");
    // Posting returns at once, whereas sending would hold this thread until the handler had
    // finished.
    PostMessageA(Child(form_window, "Button", "Work"), BM_CLICK, 0, 0);
    EXPECT_TRUE(Wait_For([&] { return Text_Of(panel) == "done"; }));
  });
  EXPECT_EQ(seen.text, "Working.....");
  EXPECT_FALSE(seen.pending_paint);  // painted, not just invalidated
  EXPECT_FALSE(seen.work_enabled);
  EXPECT_EQ(Find_Form(), nullptr);  // Run returned: the window is gone
}

TEST(Win32Backend, TheExceptionBoxIsAnErrorMessageBoxAndTheLoopGoesOn) {
  Windows_App w;
  w.form->on_work = [] { throw Exception("The work failed"); };
  struct Box {
    bool found = false;
    std::string message;
    bool icon = false;
    bool owned = false;
  } box;
  w.Run([&] {
    HWND form_window = nullptr;
    ASSERT_TRUE(Wait_For([&] { return (form_window = Find_Form()) != nullptr; }));
    PostMessageA(Child(form_window, "Button", "Work"), BM_CLICK, 0, 0);
    HWND dialog = nullptr;
    box.found = Wait_For([&] {
      // A message box has the system's dialog class, so the class finds it whatever its title is.
      dialog = FindWindowA("#32770", nullptr);
      return dialog != nullptr && IsWindowVisible(dialog);
    });
    if (!box.found) return;
    // The owner is what ties the box to the form: Windows keeps an owned window in front of its
    // owner.
    box.owned = GetWindow(dialog, GW_OWNER) == form_window;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      char name[32] = {};
      GetClassNameA(child, name, sizeof name);
      if (lstrcmpiA(name, "Static") != 0) continue;
      // The icon and the message are both Static controls. The mask strips the other style bits,
      // so that the type alone tells them apart.
      if ((GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        box.icon = true;
      } else if (!Text_Of(child).empty()) {
        box.message = Text_Of(child);
      }
    }
    // The same command that a press of the OK button sends.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    // A message box disables its owner while it is open, so Quit is clicked only after the box is
    // gone.
    EXPECT_TRUE(Wait_For([&] { return !IsWindow(dialog); }));
    // The dialog still answers: Quit closes it.
    PostMessageA(Child(form_window, "Button", "Quit"), BM_CLICK, 0, 0);
    EXPECT_TRUE(Wait_For([] { return Find_Form() == nullptr; }));
  });
  EXPECT_TRUE(box.found);
  EXPECT_EQ(box.message, "The work failed");
  EXPECT_TRUE(box.icon);
  EXPECT_TRUE(box.owned);
  // Only Quit closed the form: the steps waited until it was gone, so Run's own WM_CLOSE found no
  // window.
  EXPECT_EQ(w.form->closes, 1);
}

TEST(Win32Backend, TheCloseBoxAndAltF4RunOnCloseWhichMayKeepTheFormOpen) {
  Windows_App w;
  w.form->answer = caNone;
  w.Run([&] {
    HWND form_window = nullptr;
    ASSERT_TRUE(Wait_For([&] { return (form_window = Find_Form()) != nullptr; }));
    PostMessageA(form_window, WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box
    ASSERT_TRUE(Wait_For([&] { return w.form->closes == 1; }));
    // OnClose said caNone: the window stays and still answers.
    DWORD_PTR ignored = 0;
    // WM_NULL asks for nothing, so a nonzero result shows only that the UI thread still handles
    // messages, within five seconds.
    EXPECT_NE(SendMessageTimeoutA(form_window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored), 0);
    EXPECT_TRUE(IsWindowVisible(form_window));
    w.form->answer = caHide;
    HWND focus = Child(form_window, "Button", "Work");
    // Bit 29 says that Alt is held, and the low bits give a repeat count of 1.
    const LPARAM alt_down = 1 | (1L << 29);
    // Goes to a button and not to the form, as a real key goes to the control with the focus; the
    // form must close all the same.
    PostMessageA(focus, WM_SYSKEYDOWN, VK_F4, alt_down);
    EXPECT_TRUE(Wait_For([] { return Find_Form() == nullptr; }));
  });
  // One close refused with caNone, then one allowed with caHide.
  EXPECT_EQ(w.form->closes, 2);
  EXPECT_FALSE(w.form->Visible());
}

TEST(Win32Backend, AnExceptionThatNoHandlerTakesLeavesRunWithTheWindowGone) {
  Windows_App w;
  w.form->on_work = [] { throw 42; };  // not an exception class the loop shows
  bool thrown = false;
  try {
    w.Run([&] {
      HWND form_window = nullptr;
      ASSERT_TRUE(Wait_For([&] { return (form_window = Find_Form()) != nullptr; }));
      PostMessageA(Child(form_window, "Button", "Work"), BM_CLICK, 0, 0);
      // The result is not needed here, since the test looks for the window itself after Run. The
      // wait keeps Run's closing message from getting in before the exception has taken the window
      // down.
      Wait_For([] { return Find_Form() == nullptr; });
    });
  } catch (int value) {
    thrown = value == 42;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(Find_Form(), nullptr);
}

TEST(Win32Backend, EnterPressesTheFocusedButtonAndTabAndArrowsSkipDisabledOnes) {
  Windows_App w;
  w.form->other->SetEnabled(false);
  int worked = 0;
  w.form->on_work = [&] { ++worked; };
  std::vector<std::string> focus_path;
  w.Run([&] {
    HWND form_window = nullptr;
    ASSERT_TRUE(Wait_For([&] { return (form_window = Find_Form()) != nullptr; }));
    // Asks about the form's thread, because GetFocus would see only the calling thread's own
    // windows. `cbSize` must be set before the call.
    auto focused = [&] {
      GUITHREADINFO info = {};
      info.cbSize = sizeof info;
      GetGUIThreadInfo(GetWindowThreadProcessId(form_window, nullptr), &info);
      return info.hwndFocus != nullptr ? Text_Of(info.hwndFocus) : std::string();
    };
    // Looks up the focus for each key, since the key before it may have moved it.
    auto key = [&](WPARAM vk) {
      GUITHREADINFO info = {};
      info.cbSize = sizeof info;
      GetGUIThreadInfo(GetWindowThreadProcessId(form_window, nullptr), &info);
      PostMessageA(info.hwndFocus, WM_KEYDOWN, vk, 1);
      PostMessageA(info.hwndFocus, WM_KEYUP, vk, 1 | (3L << 30));
    };
    Wait_For([&] { return !focused().empty(); });
    focus_path.push_back(focused());
    // Other is disabled, so from Work the first Tab lands on Quit and the second wraps to Work;
    // the two Right keys repeat that round. With the starting point this makes five entries.
    for (WPARAM vk : {VK_TAB, VK_TAB, VK_RIGHT, VK_RIGHT}) {
      const std::string before = focused();
      key(vk);
      // Posted keys take effect later, so the next one waits for the focus to move. If it does
      // not, the old name is recorded again and the comparison below fails.
      Wait_For([&] { return focused() != before; });
      focus_path.push_back(focused());
    }
    key(VK_RETURN);  // on Work
    Wait_For([&] { return worked == 1; });
  });
  // Arrow keys too go round the buttons, never to the panel.
  EXPECT_EQ(focus_path, (std::vector<std::string>{"Work", "Quit", "Work", "Quit", "Work"}));
  EXPECT_EQ(worked, 1);
}

}  // namespace
