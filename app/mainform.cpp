/*
 * Drives the installer's dialog: it loads the package, opens a game folder, shows its state and
 * runs the command of the button pressed. Opening a folder, at the start or through the chooser,
 * goes through OpenGameFolder, which replaces the target, recovers a command cut short and then
 * refreshes the controls. RunPackageCommand does the work of both command buttons, refreshing and
 * logging before it reports. The controls and the texts depend on three shared things: the target,
 * the package and StartupError.
 */
#include "app/mainform.h"

#include "app/arguments.h"
#include "package/builtin.h"
#include "package/install.h"
#include "platform/cmdline.h"
#include "platform/display_path.h"

using namespace vcl;

TForm1* Form1 = nullptr;

namespace {

// The question of the folder chooser.
constexpr char kChooseFolder[] = "Choose the game folder";

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  // The controls must exist first, because OpenGameFolder at the end of this constructor sets
  // captions and enables buttons.
  CreateComponents();
  const Arguments arguments = Parse_Arguments(platform::Command_Line_Arguments());
  LogPath = arguments.log;
  Package = std::make_unique<package::Package>();
  PackageFolder = arguments.package;
  const bool loaded = PackageFolder.empty()
                          ? package::Load_Builtin_Package(*Package, StartupError)
                          : package::Load_Package(PackageFolder, *Package, StartupError);
  // After a failed load there is no package object. The handlers of Install and Remove use it
  // unchecked, which holds because RefreshState leaves both buttons disabled while StartupError
  // has text.
  if (!loaded) Package.reset();
  // Comes after the load is settled, since the name is the package's own or, without one, the
  // built-in name.
  SetCaption(PackageName() + " Install tool");
  OpenGameFolder(arguments.folder);
}

TForm1::~TForm1() {
  // Another form may have taken the global pointer, so it is cleared only when it still points
  // here.
  if (Form1 == this) Form1 = nullptr;
}

// The form layout: positions and sizes in pixels at 96 pixels per inch.
void TForm1::CreateComponents() {
  SetName("Form1");
  SetCaption("Form1");
  SetBorderStyle(bsDialog);
  SetClientWidth(367);
  SetClientHeight(128);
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

  // The game folder: a line below the status, beside Folder..., the path
  // shortened in its middle when it is too long for the line.
  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(this);
  Label1->SetBounds(8, 69, 256, 25);
  Label1->SetAlignment(taLeftJustify);
  Label1->SetEllipsisPosition(epPathEllipsis);

  // One row for each button. It holds the address of the member that receives the new button, so
  // the loop can fill all four members. The tab order follows the rows, which puts Folder...
  // before Exit.
  struct Layout {
    TButton** button;
    const char* name;
    const char* caption;
    int left, top, width, height, tab_order;
    void (TForm1::*handler)(TObject*);
  };
  const Layout buttons[] = {
      {&Button1, "Button1", "Install", 8, 100, 89, 25, 1, &TForm1::Button1Click},
      {&Button2, "Button2", "Remove", 112, 100, 81, 25, 2, &TForm1::Button2Click},
      {&Button4, "Button4", "Folder...", 272, 69, 89, 25, 3, &TForm1::Button4Click},
      {&Button3, "Button3", "Exit", 272, 100, 89, 25, 4, &TForm1::Button3Click},
  };
  for (const Layout& b : buttons) {
    TButton* button = new TButton(this);
    button->SetName(b.name);
    button->SetParent(this);
    button->SetCaption(b.caption);
    button->SetBounds(b.left, b.top, b.width, b.height);
    button->SetTabOrder(b.tab_order);
    // Copied out of the row, because the table is gone by the time a click calls the lambda.
    const auto handler = b.handler;
    button->OnClick = [this, handler](TObject* Sender) { (this->*handler)(Sender); };
    *b.button = button;
  }
}

std::string TForm1::PackageName() const {
  return Package ? Package->name : std::string(package::kBuiltinName);
}

bool TForm1::HasGame() const {
  return app::Holds_Game(target_);
}

app::Message TForm1::NoGameMessage() const {
  // The advice to choose a folder is given only where the platform can show a chooser.
  app::Message message = app::No_Game_Message(target_.shown, CanSelectDirectory());
  message.details = app::No_Game_Details(target_);
  return message;
}

void TForm1::OpenGameFolder(const std::string& folder) {
  target_ = app::Target_Of(folder);
  // The new target starts with fresh path forms, so the package folder's form has to be added
  // again each time a folder is opened.
  if (Package && !PackageFolder.empty()) {
    target_.forms.Add(Package->folder, platform::Display_Path(PackageFolder));
  }
  // Must stay equal to target_.folder: RefreshState reads the package status from GameFolder but
  // looks for the game through target_.
  GameFolder = target_.folder;
  // A command cut short here (a crash, a power loss) is undone before the
  // state is read, when it can be proven safe; otherwise the dialog says why.
  if (HasGame()) {
    const app::Start_End start = app::Recover_At_Start(target_);
    if (start.told) {
      MessageDlg(start.text, start.error ? mtError : mtInformation);
      // The entry names no package, so Log_Text leaves that part out of the first line.
      app::Log_Entry entry;
      entry.command = "start";
      entry.game = target_.shown;
      entry.ok = !start.error;
      entry.result = start.text;
      Log(entry);
    }
  }
  // Runs after the recovery, which may have changed what is installed.
  RefreshState();
}

void TForm1::RefreshState() {
  // Both commands start disabled, so each early return below leaves none on offer.
  Button1->SetEnabled(false);
  Button2->SetEnabled(false);
  Button4->SetVisible(CanSelectDirectory());
  Label1->SetCaption("Game folder: " + target_.shown);
  if (!StartupError.empty()) {
    // A package folder that cannot be installed: no command is offered.
    Panel1->SetCaption(StartupError);
    return;
  }
  if (!HasGame()) {
    Panel1->SetCaption(CanSelectDirectory() ? "Not a game folder: choose the game folder"
                                            : "Not a game folder");
    return;
  }
  package::Status status;
  std::string error;
  const bool installed =
      package::Package_Status(GameFolder, PackageName(), std::string(), status, error) &&
      status.installed;
  // From here on exactly one of the two buttons is enabled.
  if (!installed) {
    Button1->SetEnabled(true);
    Panel1->SetCaption(PackageName() + " not currently installed");
  } else {
    Button2->SetEnabled(true);
    Panel1->SetCaption(PackageName() + " currently installed");
  }
}

void TForm1::Log(const app::Log_Entry& entry) {
  if (LogPath.empty()) return;
  std::string error;
  // A log that cannot be written is reported but does not alter the command's own result, which
  // the user is told separately.
  if (!app::Append_Log(LogPath, entry, error)) {
    MessageDlg("The log file " + app::Quoted_Path(platform::Display_Path(LogPath)) +
                   " cannot be written, so this command is not in it.",
               target_.forms.Shown(error), mtError);
  }
}

void TForm1::RunPackageCommand(bool install) {
  Panel1->SetCaption((install ? "Installing " : "Removing ") + PackageName() + ".....");
  // The command below runs within this call, so the panel is drawn now; otherwise the new caption
  // could not appear until the command had ended.
  Panel1->Repaint();
  const app::Command_End end = app::Run_Command(target_, install, *Package, true);
  // Refreshed before logging and reporting, because both may open a message box, and the panel
  // behind it should already show the new state.
  RefreshState();
  Log(app::Entry_Of(target_, install, *Package, end));
  if (!end.ok) {
    MessageDlg(end.message.text, end.message.details, mtError);
  } else if (!end.note.empty()) {
    MessageDlg(end.note, mtInformation);
  }
}

void TForm1::Button1Click(TObject*) {
  // Neither command can be pressed while one runs. RefreshState, called after the command, enables
  // the one that then applies.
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

void TForm1::Button4Click(TObject*) {
  // The chooser is handed the current folder in the user's form.
  std::string folder = target_.shown;
  // A cancelled choice keeps the present folder. An empty name is refused too, because Target_Of
  // would take it as the program's own folder.
  if (!SelectDirectory(kChooseFolder, folder) || folder.empty()) return;
  OpenGameFolder(folder);
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  // Nothing of the form's stays behind: the install engine keeps its files
  // in a scratch folder of its own, gone when a command ends.
}
