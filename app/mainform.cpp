#include "app/mainform.h"

#include "app/package.h"
#include "gsl/gsl.h"
#include "package/install.h"
#include "platform/cmdline.h"
#include "platform/file.h"
#include "platform/output.h"
#include "platform/path.h"
#include "platform/replace.h"

using namespace vcl;

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  CreateComponents();
  GameFolder = platform::Folder_Part(platform::Executable_Path());
  const std::vector<std::string> arguments = platform::Command_Line_Arguments();
  size_t game_argument = 1;
  if (arguments.size() > 1 && arguments[1] == "--package") {
    game_argument = 3;
    PackageFolder = arguments.size() > 2 ? arguments[2] : std::string();
    Package = std::make_unique<package::Package>();
    if (!package::Load_Package(PackageFolder, *Package, StartupError)) Package.reset();
  }
  if (arguments.size() > game_argument && !arguments[game_argument].empty()) {
    GameFolder = platform::With_Trailing_Separator(arguments[game_argument]);
  }
  FacPath = TempFolder1->Path() + "4768345.dat";
  SetCaption(PackageName() + " Install tool");
  FacilityXmlPath = GameFolder + "Facilities\\port_tarvick_1.xml";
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
  return Package ? Package->name : std::string(kCityName);
}

std::string TForm1::CheckId() const {
  return Package ? Package->check_id : std::string(kAirbaseId);
}

void TForm1::RefreshState() {
  Button1->SetEnabled(false);
  Button2->SetEnabled(false);
  if (!StartupError.empty()) {
    // A package folder that cannot be installed: no command is offered.
    Panel1->SetCaption(StartupError);
    return;
  }
  char name[256] = {};
  const int found = GSL_Get_Facility_Name(GameFolder.c_str(), CheckId().c_str(), name);
  if (found == 0) {
    Button1->SetEnabled(true);
    Panel1->SetCaption(PackageName() + " not currently installed");
  } else {
    Button2->SetEnabled(true);
    Panel1->SetCaption(PackageName() + " currently installed");
  }
}

// A package folder goes in, and comes out, as one transaction; its outcome
// is shown as an error box when it failed.
void TForm1::InstallPackage() {
  Button2->SetEnabled(false);
  Button1->SetEnabled(false);
  Panel1->SetCaption("Installing " + PackageName() + ".....");
  Panel1->Repaint();
  const package::Outcome outcome = package::Install_Package(GameFolder, *Package, false);
  RefreshState();
  if (!outcome.ok) throw Exception(outcome.message);
}

void TForm1::RemovePackage() {
  Button2->SetEnabled(false);
  Button1->SetEnabled(false);
  Panel1->SetCaption("Removing " + PackageName() + ".....");
  Panel1->Repaint();
  const package::Outcome outcome = package::Remove_Package(GameFolder, Package->name, false);
  RefreshState();
  if (!outcome.ok) throw Exception(outcome.message);
}

int TForm1::WriteFacFile(const std::string& record) {
  // The temporary folder may be shared: whatever stands at the fixed name is
  // removed and the file is created anew, so that no planted file or link is
  // written through.
  platform::Fresh_File_Output output(FacPath);
  if (!output.Ok()) return 0;
  output.Out().Write(record);
  if (!output.Commit()) {
    platform::Delete_File(FacPath);  // ours, and incomplete
    return 0;
  }
  return 1;
}

void TForm1::WriteFacilityXml() {
  platform::Replace_File(FacilityXmlPath, kShipyardDefinition);
}

void TForm1::Button1Click(TObject*) {
  if (Package) return InstallPackage();
  Button2->SetEnabled(false);
  Button1->SetEnabled(false);
  WriteFacilityXml();
  Panel1->SetCaption("Installing " + std::string(kCityName) + ".....");
  Panel1->Repaint();
  // A record that could not be written is not installed: the driver would
  // read whatever else stands at FacPath.
  if (WriteFacFile(kAirbaseRecord)) GSL_Add_FAC(GameFolder.c_str(), FacPath.c_str());
  if (WriteFacFile(kDocksRecord)) GSL_Add_FAC(GameFolder.c_str(), FacPath.c_str());
  platform::Delete_File(FacPath);
  RefreshState();
}

void TForm1::Button2Click(TObject*) {
  if (Package) return RemovePackage();
  Button2->SetEnabled(false);
  Button1->SetEnabled(false);
  Panel1->SetCaption("Removing " + std::string(kCityName) + ".....");
  Panel1->Repaint();
  if (WriteFacFile(kAirbaseRecord)) GSL_Remove_FAC(GameFolder.c_str(), FacPath.c_str());
  if (WriteFacFile(kDocksRecord)) GSL_Remove_FAC(GameFolder.c_str(), FacPath.c_str());
  platform::Delete_File(FacPath);
  platform::Delete_File(FacilityXmlPath);
  RefreshState();
}

void TForm1::Button3Click(TObject*) {
  Close();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  platform::Delete_File(FacPath);  // a missing file, or a failed deletion, is passed over
}
