#include "app/mainform.h"

#include "app/arguments.h"
#include "install/transaction.h"
#include "package/builtin.h"
#include "package/install.h"
#include "platform/cmdline.h"
#include "platform/path.h"

using namespace vcl;

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  CreateComponents();
  GameFolder = platform::Folder_Part(platform::Executable_Path());
  const Arguments arguments = Parse_Arguments(platform::Command_Line_Arguments());
  if (!arguments.folder.empty()) GameFolder = platform::With_Trailing_Separator(arguments.folder);
  Package = std::make_unique<package::Package>();
  PackageFolder = arguments.package;
  const bool loaded = PackageFolder.empty()
                          ? package::Load_Builtin_Package(*Package, StartupError)
                          : package::Load_Package(PackageFolder, *Package, StartupError);
  if (!loaded) Package.reset();
  SetCaption(PackageName() + " Install tool");
  // A command cut short here (a crash, a power loss) is undone before the
  // state is read, when it can be proven safe; otherwise the dialog says why.
  const install::Recovery recovery = install::Recover(GameFolder);
  if (recovery.outcome != install::Recovery::kNothing) {
    const bool bad = recovery.outcome == install::Recovery::kConflict ||
                     recovery.outcome == install::Recovery::kRefused;
    MessageDlg(recovery.message, bad ? mtError : mtInformation);
  }
  RefreshState();
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

// The form layout: positions and sizes in pixels at 96 pixels per inch.
void TForm1::CreateComponents() {
  SetName("Form1");
  SetCaption("Form1");
  SetBorderStyle(bsDialog);
  SetClientWidth(367);
  SetClientHeight(100);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  SetScaled(false);
  Font.Name = "MS Sans Serif";
  Font.Height = -11;
  Font.Charset = DEFAULT_CHARSET;
  Font.Color = clWindowText;
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };

  TempFolder1 = new TTempFolder(this);
  TempFolder1->SetName("TempFolder1");

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetBounds(0, 0, 367, 65);
  Panel1->SetAlign(alTop);
  Panel1->SetCaption("Panel1");
  Panel1->SetBevelInner(bvLowered);
  Panel1->SetBevelWidth(2);
  Panel1->SetTabOrder(0);

  struct Layout {
    TButton** button;
    const char* name;
    const char* caption;
    int left, top, width, height, tab_order;
    void (TForm1::*handler)(TObject*);
  };
  const Layout buttons[] = {
      {&Button1, "Button1", "Install", 8, 72, 89, 25, 1, &TForm1::Button1Click},
      {&Button2, "Button2", "Remove", 112, 72, 81, 25, 2, &TForm1::Button2Click},
      {&Button3, "Button3", "Exit", 272, 72, 89, 25, 3, &TForm1::Button3Click},
  };
  for (const Layout& b : buttons) {
    TButton* button = new TButton(this);
    button->SetName(b.name);
    button->SetParent(this);
    button->SetCaption(b.caption);
    button->SetBounds(b.left, b.top, b.width, b.height);
    button->SetTabOrder(b.tab_order);
    const auto handler = b.handler;
    button->OnClick = [this, handler](TObject* Sender) { (this->*handler)(Sender); };
    *b.button = button;
  }
}

std::string TForm1::PackageName() const {
  return Package ? Package->name : std::string(package::kBuiltinName);
}

void TForm1::RefreshState() {
  Button1->SetEnabled(false);
  Button2->SetEnabled(false);
  if (!StartupError.empty()) {
    // A package folder that cannot be installed: no command is offered.
    Panel1->SetCaption(StartupError);
    return;
  }
  // A folder whose state cannot be read (no scenery library) shows as not
  // installed; Install then says why.
  package::Status status;
  std::string error;
  const bool installed =
      package::Package_Status(GameFolder, PackageName(), std::string(), status, error) &&
      status.installed;
  if (!installed) {
    Button1->SetEnabled(true);
    Panel1->SetCaption(PackageName() + " not currently installed");
  } else {
    Button2->SetEnabled(true);
    Panel1->SetCaption(PackageName() + " currently installed");
  }
}

void TForm1::RunPackageCommand(bool install) {
  Panel1->SetCaption((install ? "Installing " : "Removing ") + PackageName() + ".....");
  Panel1->Repaint();
  const package::Outcome outcome = install
                                       ? package::Install_Package(GameFolder, *Package, false)
                                       : package::Remove_Package(GameFolder, PackageName(), false);
  RefreshState();
  if (!outcome.ok) {
    MessageDlg((install ? "Install failed: " : "Remove failed: ") + outcome.message, mtError);
  } else if (!outcome.note.empty()) {
    MessageDlg(outcome.note, mtInformation);
  }
}

void TForm1::Button1Click(TObject*) {
  Button2->SetEnabled(false);
  Button1->SetEnabled(false);
  RunPackageCommand(true);
}

void TForm1::Button2Click(TObject*) {
  Button2->SetEnabled(false);
  Button1->SetEnabled(false);
  RunPackageCommand(false);
}

void TForm1::Button3Click(TObject*) {
  Close();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  // Nothing of the form's stays behind: the install engine keeps its files
  // in a scratch folder of its own, gone when a command ends.
}
