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
  std::string GameFolder;  // ends with a separator
  // With --package, the dialog installs that package folder; without, the
  // built-in package. Both go through the one install engine.
  std::string PackageFolder;
  std::unique_ptr<package::Package> Package;
  // Why the package cannot be installed; the program then stops.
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
  // package is in the game folder's list of installed packages.
  void RefreshState();

 private:
  void CreateComponents();
  // Installs or removes the package. The engine reads the state anew under
  // the folder's lock, so a press that no longer applies (another program
  // changed the folder since the dialog showed it) says so and changes
  // nothing. Then refreshes the state and tells the user what failed, or
  // what they must know.
  void RunPackageCommand(bool install);
  // The name in the dialog's texts.
  std::string PackageName() const;
};

// The main form, created by the application.
extern TForm1* Form1;
