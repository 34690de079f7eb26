/*
 * Feeds typed commands to a small pump form through the line backend and compares what reaches the
 * output and error streams. A Session holds the streams, the application and the form; a test may
 * swap handlers or the close action first, then Run() reads the input to its end or until the form
 * closes. Button handlers change captions and enabled states, and the backend turns those changes
 * into "status:" and "commands:" lines. The exact texts matter, since most expectations compare a
 * whole stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "vcl/backend.h"
#include "vcl/vcl.h"

using namespace vcl;

namespace {

class Dialog : public TForm {
 public:
  TPanel* panel;
  TButton* start;
  TButton* stop;
  TButton* exit;
  int closes = 0;
  // Handed to the form's OnClose on each attempt; caNone makes the form refuse to close.
  TCloseAction close_action = caHide;

  explicit Dialog(TComponent* owner) : TForm(owner) {
    SetCaption("Pump control");
    panel = new TPanel(this);
    panel->SetParent(this);
    panel->SetCaption("Pump stopped");
    auto button = [this](const char* caption, int order) {
      TButton* b = new TButton(this);
      b->SetParent(this);
      b->SetCaption(caption);
      b->SetTabOrder(order);
      return b;
    };
    start = button("Start", 1);
    stop = button("Stop", 2);
    exit = button("Exit", 3);
    stop->SetEnabled(false);
    start->OnClick = [this](TObject*) { Switch(true); };
    stop->OnClick = [this](TObject*) { Switch(false); };
    exit->OnClick = [this](TObject*) { Close(); };
    OnClose = [this](TObject*, TCloseAction& action) {
      // Counts attempts, so a refused close is counted too.
      ++closes;
      action = close_action;
    };
  }

  // Passes through a state in which only Exit is enabled. Repaint() gets that state printed while
  // the handler is still running; the changes after it come out together as one further block.
  void Switch(bool on) {
    start->SetEnabled(false);
    stop->SetEnabled(false);
    panel->SetCaption(on ? "Starting....." : "Stopping.....");
    panel->Repaint();
    panel->SetCaption(on ? "Pump running" : "Pump stopped");
    start->SetEnabled(!on);
    stop->SetEnabled(on);
  }
};

struct Session {
  std::istringstream in;
  std::ostringstream out, err;
  // Declared after the streams, so it is destroyed before them: the backend is built on these
  // streams.
  std::unique_ptr<TApplication> app;
  Dialog* dialog = nullptr;
  explicit Session(const std::string& input) : in(input) {
    app = std::make_unique<TApplication>(Make_Line_Backend(in, out, err));
    app->CreateForm(dialog);
  }
};

}  // namespace

TEST(LineBackend, PrintsTheStateAtEveryChangeAndTakesCommandsByNameOrLetter) {
  // Covers upper case, a blank line, and a trailing space with a carriage return. "e" closes the
  // form, so the last "start" is left unused and adds no output.
  Session s("START\n  \nstop \r\ns\ne\nstart\n");
  s.app->Run();
  EXPECT_EQ(s.out.str(),
            "Pump control\n"
            "status: Pump stopped\ncommands: start exit\n"
            "status: Starting.....\ncommands: exit\n"
            "status: Pump running\ncommands: stop exit\n"
            "status: Stopping.....\ncommands: exit\n"
            "status: Pump stopped\ncommands: start exit\n"
            // "s": the first button in tab order with that letter, Start
            "status: Starting.....\ncommands: exit\n"
            "status: Pump running\ncommands: stop exit\n");
  EXPECT_EQ(s.err.str(), "");
  EXPECT_EQ(s.dialog->closes, 1);
  EXPECT_TRUE(s.app->Terminated());
  EXPECT_EQ(s.app->ExitCode(), 0);
}

TEST(LineBackend, RefusesDisabledAndUnknownCommandsOnStandardError) {
  Session s("stop\nfly\nx\nexit\n");
  s.app->Run();
  // Refused commands change nothing on the form, so the state is printed just once.
  EXPECT_EQ(s.out.str(), "Pump control\nstatus: Pump stopped\ncommands: start exit\n");
  EXPECT_EQ(s.err.str(),
            "command not available now: stop\n"
            "unknown command: fly\n"
            "unknown command: x\n");
  EXPECT_EQ(s.dialog->closes, 1);
  EXPECT_EQ(s.app->ExitCode(), 1);  // refused commands count as failures
}

TEST(LineBackend, EndOfInputActsAsTheCloseBoxAndEndsTheLoopEvenWhenRefused) {
  Session s("start");  // the last line has no line end
  // The input holds no exit command, so the one close counted below comes from the end of input;
  // Run() returns although the form refuses it.
  s.dialog->close_action = caNone;
  s.app->Run();
  EXPECT_EQ(s.dialog->closes, 1);
  EXPECT_NE(s.out.str().find("status: Pump running\n"), std::string::npos);
}

TEST(LineBackend, ShowsExceptionsOnStandardError) {
  Session s("start\n");
  // Replaces the handler that calls Switch(). The exception does not leave Run(): it becomes an
  // error line and exit code 1.
  s.dialog->start->OnClick = [](TObject*) { throw Exception("valve stuck"); };
  s.app->Run();
  EXPECT_EQ(s.err.str(), "error: valve stuck\n");
  EXPECT_EQ(s.app->ExitCode(), 1);
}

// Errors and notes of a command, as the platform shows them: in line mode on
// standard error; only an error makes the exit code 1.
TEST(LineBackend, MessagesOfACommandGoToStandardError) {
  Session s("start\n");
  s.dialog->start->OnClick = [](TObject*) { MessageDlg("kept your file", mtInformation); };
  s.app->Run();
  EXPECT_EQ(s.app->ExitCode(), 0);
  // The replaced start handler never called Switch(), so Stop is still disabled here. Press() then
  // runs its handler after the loop has ended, and the error raises the exit code from 0 to 1.
  s.dialog->stop->SetEnabled(true);
  s.dialog->stop->OnClick = [](TObject*) { MessageDlg("valve \"V1\": stuck", mtError); };
  s.app->Press(*s.dialog->stop);
  EXPECT_EQ(s.err.str(), "note: kept your file\nerror: valve \"V1\": stuck\n");
  EXPECT_EQ(s.app->ExitCode(), 1);
}

// A message's details follow it on a line of their own; the labels of the
// form are printed when they change, and line mode cannot ask for a folder.
TEST(LineBackend, DetailsLabelsAndNoFolderChooser) {
  Session s("start\n");
  // Added before Run(), so the label is already in the first block, between the form's caption and
  // the status.
  TLabel* label = new TLabel(s.dialog);
  label->SetParent(s.dialog);
  label->SetCaption("Pump: P1");
  s.dialog->start->OnClick = [label](TObject*) {
    label->SetCaption("Pump: P2");
    MessageDlg("The pump is stuck.", "valve \"V1\": errno 5", mtError);
    std::string folder = "kept";
    EXPECT_FALSE(SelectDirectory("Which pump?", folder));
    EXPECT_EQ(folder, "kept");
    EXPECT_FALSE(CanSelectDirectory());
  };
  s.app->Run();
  // The changed label brings the status and commands out again although they are the same, but not
  // the form's caption.
  EXPECT_EQ(s.out.str(),
            "Pump control\nPump: P1\nstatus: Pump stopped\ncommands: start exit\n"
            "Pump: P2\nstatus: Pump stopped\ncommands: start exit\n");
  EXPECT_EQ(s.err.str(), "error: The pump is stuck.\ndetails: valve \"V1\": errno 5\n");
}
