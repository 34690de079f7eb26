#include "app/mainform.h"

#include "app/arguments.h"
#include "app/package.h"
#include "gsl/gsl.h"
#include "install/fac_count.h"
#include "install/transaction.h"
#include "package/install.h"
#include "package/record.h"
#include "platform/cmdline.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/output.h"
#include "platform/path.h"
#include "platform/replace.h"

using namespace vcl;

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  CreateComponents();
  GameFolder = platform::Folder_Part(platform::Executable_Path());
  const Arguments arguments = Parse_Arguments(platform::Command_Line_Arguments());
  if (!arguments.folder.empty()) GameFolder = platform::With_Trailing_Separator(arguments.folder);
  if (!arguments.package.empty()) {
    PackageFolder = arguments.package;
    Package = std::make_unique<package::Package>();
    if (!package::Load_Package(PackageFolder, *Package, StartupError)) Package.reset();
  }
  FacPath = TempFolder1->Path() + "4768345.dat";
  SetCaption(PackageName() + " Install tool");
  FacilityXmlPath = GameFolder + "Facilities\\port_tarvick_1.xml";
  FacilityBackupPath = FacilityXmlPath + ".before-tarvick";
  // The library's routines take their paths in the ANSI code page; a folder
  // whose name does not fit it is handed over by its short name. A game
  // folder that is not there has none: the commands say it is no game folder
  // (its lossy form, with '?' for what does not fit, names no file).
  if (!platform::Ansi_Path(GameFolder, LibraryGameFolder)) {
    if (platform::Is_Folder(GameFolder)) throw Exception(platform::Error());
    LibraryGameFolder = platform::To_Ansi_Lossy(GameFolder);
  }
  if (!platform::Ansi_Path(FacPath, LibraryFacPath)) throw Exception(platform::Error());
  // A command cut short here (a crash, a power loss) is undone before the
  // state is read.
  const install::Recovery recovery = install::Recover(GameFolder);
  if (recovery.outcome != install::Recovery::kNothing) {
    MessageDlg(recovery.message,
               recovery.outcome == install::Recovery::kFailed ? mtError : mtInformation);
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
  const int found = GSL_Get_Facility_Name(LibraryGameFolder.c_str(), CheckId().c_str(), name);
  if (found == 0) {
    Button1->SetEnabled(true);
    Panel1->SetCaption(PackageName() + " not currently installed");
  } else {
    Button2->SetEnabled(true);
    Panel1->SetCaption(PackageName() + " currently installed");
  }
}

int TForm1::WriteFacFile(const std::string& record) {
  // The temporary folder may be shared: whatever stands at the fixed name is
  // removed and the file is created anew, so that no planted file or link is
  // written through.
  platform::Fresh_File_Output output(FacPath);
  if (!output.Ok()) return 0;
  output.Out().Write(record);
  if (!output.Commit()) {
    const std::string reason = platform::Error();
    platform::Delete_File(FacPath);  // ours, and incomplete
    platform::Set_Error(reason);
    return 0;
  }
  return 1;
}

bool TForm1::WriteFacilityXml() {
  return platform::Replace_File(FacilityXmlPath, kShipyardDefinition);
}

namespace {

// The reason the last platform or library call gave, or a plain one.
std::string Reason(const char* fallback) {
  const std::string reason = platform::Error();
  return reason.empty() ? std::string(fallback) : reason;
}

bool Step_Failed(std::string& error, const std::string& step, const std::string& reason) {
  error = step + ": " + reason;
  return false;
}

}  // namespace

bool TForm1::RunFacRecord(const char* record, bool add, std::string& error) {
  const std::string what = record == kAirbaseRecord ? std::string("airbase ") + kAirbaseId
                                                    : std::string("docks ") + kDocksId;
  const std::string step = (add ? "installing the " : "removing the ") + what;
  if (!WriteFacFile(record)) {
    return Step_Failed(error, step, "cannot write the FAC record: " + Reason("unknown reason"));
  }
  const int done = add ? GSL_Add_FAC(LibraryGameFolder.c_str(), LibraryFacPath.c_str())
                       : GSL_Remove_FAC(LibraryGameFolder.c_str(), LibraryFacPath.c_str());
  const int wanted = add ? install::Add_FAC_Edits(record) : install::Remove_FAC_Edits(record);
  // The library's reason as the platform layer keeps it (UTF-8 on Windows),
  // which the dialog shows whole; GSL_Last_Error gives it in the ANSI code page.
  const std::string reason = platform::Error();
  if (done != wanted || !reason.empty()) {
    return Step_Failed(error, step,
                       platform::Format("%d of its %d edits were made; ", done, wanted) +
                           (reason.empty() ? std::string("the library gave no reason") : reason));
  }
  return true;
}

bool TForm1::InstallPackage(std::string& error, std::string& note) {
  // A definition of the user's at the docks' file name is kept, to be put
  // back by Remove; the package's own one is simply written again.
  std::string existing;
  if (platform::Path_Exists(FacilityXmlPath)) {
    if (!platform::Read_Whole_File(FacilityXmlPath, existing)) {
      return Step_Failed(error, "reading the facility definition already there",
                         Reason("cannot read it"));
    }
    if (existing != kShipyardDefinition) {
      if (platform::Path_Exists(FacilityBackupPath)) {
        return Step_Failed(error, "keeping your own facility definition",
                           platform::Quoted(FacilityBackupPath) +
                               " already holds an earlier one; move one of the two away");
      }
      if (!platform::Rename_File(FacilityXmlPath, FacilityBackupPath)) {
        return Step_Failed(error, "keeping your own facility definition",
                           Reason("cannot rename it"));
      }
      note = "Your own " + platform::Quoted(FacilityXmlPath) + " is kept as " +
             platform::Quoted(FacilityBackupPath) + "; Remove puts it back.";
    }
  }
  if (!WriteFacilityXml()) {
    return Step_Failed(error, "writing the facility definition", Reason("cannot write it"));
  }
  Panel1->SetCaption("Installing " + std::string(kCityName) + ".....");
  Panel1->Repaint();
  if (!RunFacRecord(kAirbaseRecord, true, error)) return false;
  // Docks that the library holds already (left by an earlier install) are
  // not placed a second time.
  char name[256] = {};
  if (GSL_Get_Facility_Name(LibraryGameFolder.c_str(), kDocksId, name) == 0 &&
      !RunFacRecord(kDocksRecord, true, error)) {
    return false;
  }
  return true;
}

bool TForm1::RemovePackage(std::string& error, std::string& note) {
  Panel1->SetCaption("Removing " + std::string(kCityName) + ".....");
  Panel1->Repaint();
  // A facility that the library does not hold has nothing to remove.
  for (const char* record : {kAirbaseRecord, kDocksRecord}) {
    const char* id = record == kAirbaseRecord ? kAirbaseId : kDocksId;
    char name[256] = {};
    if (GSL_Get_Facility_Name(LibraryGameFolder.c_str(), id, name) != 0 &&
        !RunFacRecord(record, false, error)) {
      return false;
    }
  }
  // The definition goes only when it is the one Install wrote; a definition
  // of the user's that Install kept comes back.
  std::string existing;
  bool ours = false;
  if (platform::Path_Exists(FacilityXmlPath)) {
    if (!platform::Read_Whole_File(FacilityXmlPath, existing)) {
      return Step_Failed(error, "reading the facility definition", Reason("cannot read it"));
    }
    ours = existing == kShipyardDefinition;
    if (ours && !platform::Delete_File(FacilityXmlPath)) {
      return Step_Failed(error, "deleting the facility definition", Reason("cannot delete it"));
    }
    if (!ours) {
      note = platform::Quoted(FacilityXmlPath) +
             " is not the definition that Install wrote, so it is kept.";
    }
  }
  if (platform::Path_Exists(FacilityBackupPath)) {
    if (platform::Path_Exists(FacilityXmlPath)) {
      note += " Your earlier definition stays at " + platform::Quoted(FacilityBackupPath) + ".";
    } else if (!platform::Rename_File(FacilityBackupPath, FacilityXmlPath)) {
      return Step_Failed(error, "putting back your own facility definition",
                         Reason("cannot rename it"));
    }
  }
  return true;
}

void TForm1::RunCommand(bool install) {
  const std::string command = install ? "Install" : "Remove";
  std::string error, note;
  platform::Clear_Error();  // every reason shown comes from this command
  const std::string library = GameFolder + "global_layer\\gsl.lib";
  install::Transaction transaction(GameFolder);
  if (!platform::Path_Exists(library)) {
    error = platform::Quoted(GameFolder) + " is not a game folder: there is no scenery library " +
            platform::Quoted(library) + ". Give the game folder as the first argument.";
  } else if (!transaction.Begin(kPackageFiles)) {
    error = transaction.Error();
  } else {
    const bool done = install ? InstallPackage(error, note) : RemovePackage(error, note);
    platform::Delete_File(FacPath);
    if (done) {
      if (!transaction.Commit()) {
        error = transaction.Error();
      } else if (!transaction.Note().empty()) {
        note += (note.empty() ? "" : " ") + transaction.Note();
      }
    } else if (transaction.Rollback()) {
      error += ". Nothing was changed: every game file is as it was before.";
      note.clear();
    } else {
      error += ". " + transaction.Error();
      note.clear();
    }
  }
  RefreshState();
  if (!error.empty()) {
    MessageDlg(command + " failed: " + error, mtError);
  } else if (!note.empty()) {
    MessageDlg(note, mtInformation);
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
  if (Package) {
    RunPackageCommand(true);
  } else {
    RunCommand(true);
  }
}

void TForm1::Button2Click(TObject*) {
  Button2->SetEnabled(false);
  Button1->SetEnabled(false);
  // Tarvick installed from its package folder has a package record, which
  // the package's Remove takes out with the rest; the built-in Remove would
  // leave it behind, naming a package that is gone.
  if (Package || platform::Path_Exists(GameFolder + package::Record_Path(kCityName))) {
    RunPackageCommand(false);
  } else {
    RunCommand(false);
  }
}

void TForm1::Button3Click(TObject*) {
  Close();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  platform::Delete_File(FacPath);  // a missing file, or a failed deletion, is passed over
}
