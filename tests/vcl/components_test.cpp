/*
 * Checks the component library without a real window system: ownership, layout, tab order,
 * presses, closing and repainting. Most cases build a Headless_App, whose application owns both a
 * recording backend and a Dialog as its main form. Steps queued on the backend are run by Run,
 * while Press and Repaint can also be called directly. The backend's lists of errors and repaints
 * then show what a user would have seen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "vcl/headless.h"
#include "vcl/vcl.h"

using namespace vcl;

namespace {

// A component that notes its destruction.
class Noted : public TComponent {
 public:
  // The log is held by reference, so it must outlive the component, which writes to it on
  // destruction.
  Noted(TComponent* owner, std::vector<std::string>& log, std::string name)
      : TComponent(owner), log_(log) {
    SetName(std::move(name));
  }
  ~Noted() override { log_.push_back(Name()); }

 private:
  std::vector<std::string>& log_;
};

// A small dialog: a status panel, Go and Quit.
class Dialog : public TForm {
 public:
  TPanel* panel;
  TButton* go;
  TButton* quit;
  int closes = 0;
  TCloseAction close_action = caHide;  // what OnClose answers

  explicit Dialog(TComponent* owner) : TForm(owner) {
    SetCaption("Test dialog");
    SetClientWidth(200);
    panel = new TPanel(this);
    panel->SetParent(this);
    panel->SetAlign(alTop);
    panel->SetCaption("ready");
    quit = new TButton(this);  // created first, but last in tab order
    quit->SetParent(this);
    quit->SetCaption("Quit");
    quit->SetTabOrder(2);
    go = new TButton(this);
    go->SetParent(this);
    go->SetCaption("Go");
    go->SetTabOrder(1);
    quit->OnClick = [this](TObject*) { Close(); };
    // The action arrives as caHide, the default, and the handler replaces it with the answer the
    // test has chosen.
    OnClose = [this](TObject* sender, TCloseAction& action) {
      EXPECT_EQ(sender, this);
      EXPECT_EQ(action, caHide);
      ++closes;
      action = close_action;
    };
  }
};

// The backend pointer only observes: the application owns the object, so the pointer is valid as
// long as app is.
struct Headless_App {
  Headless_Backend* backend;
  std::unique_ptr<TApplication> app;
  Dialog* dialog = nullptr;
  Headless_App() {
    auto owned = std::make_unique<Headless_Backend>();
    backend = owned.get();
    app = std::make_unique<TApplication>(std::move(owned));
    app->CreateForm(dialog);
  }
};

}  // namespace

TEST(Components, AnOwnerDestroysWhatItOwnsLastFirstAndADestroyedOneLeavesItsOwner) {
  std::vector<std::string> log;
  auto* root = new Noted(nullptr, log, "root");
  new Noted(root, log, "a");
  auto* b = new Noted(root, log, "b");
  new Noted(b, log, "b1");
  auto* c = new Noted(root, log, "c");
  ASSERT_EQ(root->ComponentCount(), 3);
  // Deleting an owned component directly must take it off its owner's list, or deleting root later
  // would destroy it a second time.
  delete c;
  EXPECT_EQ(root->ComponentCount(), 2);
  EXPECT_EQ(root->Components(1), b);
  EXPECT_EQ(b->Owner(), root);
  // After root's own entry its list goes from the back: b, which takes b1 with it, then a.
  delete root;
  // Each destructor's own body runs before its owned components go.
  EXPECT_EQ(log, (std::vector<std::string>{"c", "root", "b", "b1", "a"}));
}

TEST(Components, ControlsAreLaidOutAndListedInTabOrder) {
  Headless_App h;
  Dialog& d = *h.dialog;
  EXPECT_EQ(d.panel->Left(), 0);
  EXPECT_EQ(d.panel->Top(), 0);
  EXPECT_EQ(d.panel->Width(), 200);  // top-aligned: the form's client width
  d.SetClientWidth(300);
  EXPECT_EQ(d.panel->Width(), 300);
  // Alignment wins over the bounds asked for: left stays 0 and width 300, and only the height of
  // 40 is taken.
  d.panel->SetBounds(5, 5, 10, 40);
  EXPECT_EQ(d.panel->Left(), 0);
  EXPECT_EQ(d.panel->Width(), 300);
  EXPECT_EQ(d.panel->Height(), 40);
  EXPECT_EQ(d.TabList(), (std::vector<TWinControl*>{d.panel, d.go, d.quit}));
  EXPECT_EQ(GetParentForm(*d.go), &d);
  delete d.go;  // a control destroyed before its form leaves the form's list
  EXPECT_EQ(d.TabList(), (std::vector<TWinControl*>{d.panel, d.quit}));
  EXPECT_EQ(d.ComponentCount(), 2);
}

TEST(Application, PressesReachOnlyEnabledVisibleButtons) {
  Headless_App h;
  Dialog& d = *h.dialog;
  TObject* sender = nullptr;
  int clicks = 0;
  d.go->OnClick = [&](TObject* s) {
    sender = s;
    ++clicks;
  };
  EXPECT_TRUE(h.app->Press(*d.go));
  EXPECT_EQ(sender, d.go);
  d.go->SetEnabled(false);
  // A refused press returns false and does not run the handler, so clicks is still 1 at the end.
  EXPECT_FALSE(h.app->Press(*d.go));
  d.go->SetEnabled(true);
  d.go->SetVisible(false);
  EXPECT_FALSE(h.app->Press(*d.go));
  EXPECT_EQ(clicks, 1);
}

TEST(Application, ClosingTheMainFormEndsTheLoopUnlessOnCloseRefuses) {
  Headless_App h;
  Dialog& d = *h.dialog;
  ASSERT_EQ(h.app->MainForm(), &d);
  Dialog* second = nullptr;
  h.app->CreateForm(second);
  EXPECT_EQ(h.app->MainForm(), &d);  // the first form stays the main one

  // The first press of Quit is refused through caNone, so the loop must go on to the second step.
  // That step allows the close and presses again, which gives two calls of OnClose in all.
  d.close_action = caNone;
  h.backend->Queue([&](TApplication& app, TForm&) { app.Press(*d.quit); });
  h.backend->Queue([&](TApplication& app, TForm& form) {
    EXPECT_FALSE(app.Terminated());
    EXPECT_TRUE(form.Visible());
    d.close_action = caHide;
    app.Press(*d.quit);
  });
  // Still queued when the second step ends the application, so it must be dropped, not run.
  h.backend->Queue([&](TApplication&, TForm&) { ADD_FAILURE() << "ran after the close"; });
  h.app->Run();
  EXPECT_EQ(d.closes, 2);
  EXPECT_TRUE(h.app->Terminated());
  EXPECT_FALSE(d.Visible());
  second->Close();  // not the main form: hidden, the application is not ended again
  EXPECT_FALSE(second->Visible());
}

TEST(Application, WithoutFurtherInputTheCloseBoxRuns) {
  Headless_App h;
  // Nothing is queued, so Run has to close the main form by itself in order to return.
  h.app->Run();
  EXPECT_EQ(h.dialog->closes, 1);
  EXPECT_TRUE(h.app->Terminated());
}

TEST(Application, AnExceptionInAHandlerIsShownAndTheLoopGoesOn) {
  Headless_App h;
  Dialog& d = *h.dialog;
  // Both kinds of exception must be caught, the library's own and a standard one, each leaving its
  // text in Errors.
  d.go->OnClick = [](TObject*) { throw Exception("disk on fire"); };
  h.backend->Queue([&](TApplication& app, TForm&) { app.Press(*d.go); });
  h.backend->Queue([&](TApplication& app, TForm&) {
    d.go->OnClick = [](TObject*) { throw std::runtime_error("plain failure"); };
    app.Press(*d.go);
  });
  // This press can close the form only if the loop has survived both exceptions.
  h.backend->Queue([&](TApplication& app, TForm&) { app.Press(*d.quit); });
  h.app->Run();
  EXPECT_EQ(h.backend->Errors(), (std::vector<std::string>{"disk on fire", "plain failure"}));
  EXPECT_EQ(d.closes, 1);
}

TEST(Application, RepaintShowsTheStateAtThatMoment) {
  Headless_App h;
  Dialog& d = *h.dialog;
  // The repaint must record the state while the handler is still running. The caption "done" and
  // the enabled Go button come later and must not show in it.
  d.go->OnClick = [&](TObject*) {
    d.go->SetEnabled(false);
    d.panel->SetCaption("working");
    d.panel->Repaint();
    d.panel->SetCaption("done");
    d.go->SetEnabled(true);
  };
  h.app->Press(*d.go);
  // One entry only: changing captions and enabling buttons outside Run records nothing by itself.
  // Go was disabled at that moment, so quit is the only command listed.
  ASSERT_EQ(h.backend->Repaints().size(), 1u);
  EXPECT_EQ(h.backend->Repaints()[0].status, "working");
  EXPECT_EQ(h.backend->Repaints()[0].commands, std::vector<std::string>{"quit"});
  TPanel loose(nullptr);  // on no form: nothing to draw
  loose.Repaint();
  EXPECT_EQ(h.backend->Repaints().size(), 1u);
}
