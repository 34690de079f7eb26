// The installer's one dialog: a status panel and the commands Install,
// Remove and Exit. It shows whether the built-in facility package is
// installed in the game folder and installs or removes it.
#pragma once

#include <memory>
#include <string>

#include "app/tempfolder.h"
#include "package/package.h"
#include "vcl/vcl.h"

class TForm1 : public vcl::TForm {
 public:
  // Components, as the form layout creates them.
  TTempFolder* TempFolder1;
  vcl::TPanel* Panel1;
  vcl::TButton* Button1;  // Install
  vcl::TButton* Button2;  // Remove
  vcl::TButton* Button3;  // Exit
  // Set by the constructor and never changed afterwards.
  std::string FacPath;          // the FAC scratch file in the temporary folder
  std::string GameFolder;       // ends with a separator
  std::string FacilityXmlPath;  // the docks' facility definition file
  // Where Install keeps a definition of the user's that stood at
  // FacilityXmlPath, and from where Remove puts it back.
  std::string FacilityBackupPath;
  // With --package, the dialog installs that package folder instead of the
  // built-in package.
  std::string PackageFolder;
  std::unique_ptr<package::Package> Package;
  // Why the package folder cannot be installed; the program then stops.
  std::string StartupError;

  // Takes the game folder from the first argument, else the executable's
  // own folder, undoes a command that was cut short there (and says so),
  // and shows the installed state.
  explicit TForm1(vcl::TComponent* Owner);
  ~TForm1() override;

  // Event handlers.
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Button1Click(vcl::TObject* Sender);  // Install
  void Button2Click(vcl::TObject* Sender);  // Remove
  void Button3Click(vcl::TObject* Sender);  // Exit

  // Enables Install or Remove and sets the status text from whether the
  // scenery library holds the airbase (or the package's check ID).
  void RefreshState();
  // Writes a FAC record to FacPath, as a freshly created file; 1 when
  // written, 0 when it could not be (nothing of it is then left there).
  int WriteFacFile(const std::string& record);
  // Writes the shipyard definition to FacilityXmlPath (a safe replacement);
  // false, with the reason in platform::Error(), when it cannot be written.
  bool WriteFacilityXml();

 private:
  void CreateComponents();
  // The work of Install and Remove inside their transaction: false with the
  // step and the reason in `error` at the first edit that fails; `note`
  // gets what the user must know of a command that succeeded.
  bool InstallPackage(std::string& error, std::string& note);
  bool RemovePackage(std::string& error, std::string& note);
  // Runs one FAC record through the driver; false with the reason when the
  // driver made fewer edits than the record asks for.
  bool RunFacRecord(const char* record, bool add, std::string& error);
  // Runs Install's or Remove's work as one transaction on the game folder:
  // all of it is kept, or on any failure every game file is put back. Then
  // refreshes the state and tells the user what failed, or what they must
  // know.
  void RunCommand(bool install);
  // The same for a package folder, whose installer keeps its own record.
  void RunPackageCommand(bool install);
  // The name in the dialog's texts and the ID that tells it is installed.
  std::string PackageName() const;
  std::string CheckId() const;
};

// The main form, created by the application.
extern TForm1* Form1;
