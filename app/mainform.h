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
  // With "--package DIR" as the first arguments, the dialog installs that
  // package folder instead of the built-in package.
  std::string PackageFolder;
  std::unique_ptr<package::Package> Package;
  // Why the package folder cannot be installed; the program then stops.
  std::string StartupError;

  // Takes the game folder from the first argument (after "--package DIR"),
  // else the executable's own folder, and shows the installed state.
  explicit TForm1(vcl::TComponent* Owner);
  ~TForm1() override;

  // Event handlers.
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Button1Click(vcl::TObject* Sender);  // Install
  void Button2Click(vcl::TObject* Sender);  // Remove
  void Button3Click(vcl::TObject* Sender);  // Exit

  // Enables Install or Remove and sets the status text from whether the
  // scenery library holds the airbase.
  void RefreshState();
  // Writes a FAC record to FacPath, as a freshly created file; 1 when
  // written, 0 when it could not be (nothing of it is then left there).
  int WriteFacFile(const std::string& record);
  // Writes the shipyard definition to FacilityXmlPath (a safe replacement).
  void WriteFacilityXml();

 private:
  void CreateComponents();
  // The name in the dialog's texts and the ID that tells it is installed.
  std::string PackageName() const;
  std::string CheckId() const;
  void InstallPackage();
  void RemovePackage();
};

// The main form, created by the application.
extern TForm1* Form1;
