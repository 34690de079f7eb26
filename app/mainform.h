// The installer's one dialog: a status panel and the commands Install,
// Remove and Exit. It shows whether the built-in facility package is
// installed in the game folder and installs or removes it.
#pragma once

#include <string>

#include "app/tempfolder.h"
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
  // GameFolder and FacPath as the library's routines take them.
  std::string LibraryGameFolder;
  std::string LibraryFacPath;

  // Takes the game folder from the first argument, else the executable's
  // own folder, and shows the installed state. Throws when a path cannot be
  // handed to the library.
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
};

// The main form, created by the application.
extern TForm1* Form1;
