// The installer's one dialog: a status panel, the game folder it works on,
// and the commands Install, Remove, Folder... and Exit. It shows whether
// the package is installed in the game folder and installs or removes it;
// on a folder that holds no game it says so and offers to choose another.
#pragma once

#include <memory>
#include <string>

#include "app/command.h"
#include "app/tempfolder.h"
#include "package/package.h"
#include "vcl/vcl.h"

class TForm1 : public vcl::TForm {
 public:
  // Components, as the form layout creates them.
  TTempFolder* TempFolder1;
  vcl::TPanel* Panel1;
  vcl::TLabel* Label1;    // the game folder
  vcl::TButton* Button1;  // Install
  vcl::TButton* Button2;  // Remove
  vcl::TButton* Button4;  // Folder...: choose the game folder
  vcl::TButton* Button3;  // Exit
  // The game folder, ending with a separator; Folder... changes it.
  std::string GameFolder;
  // With --package, the dialog installs that package folder; without, the
  // built-in package. Both go through the one install engine.
  std::string PackageFolder;
  std::unique_ptr<package::Package> Package;
  // Why the package cannot be installed; the program then stops.
  std::string StartupError;
  // --log FILE: every command's record is appended there.
  std::string LogPath;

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
  void Button4Click(vcl::TObject* Sender);  // Folder...

  // Shows the game folder, offers Folder... where the platform can ask for
  // one, and enables Install or Remove and sets the status text from whether
  // the package is in the game folder's list of installed packages; on a
  // folder without a game, neither.
  void RefreshState();

  // Whether the game folder holds a game (a scenery library).
  bool HasGame() const;
  // The game folder as the user gave it.
  const std::string& ShownFolder() const { return target_.shown; }
  // What to tell of a folder without a game.
  app::Message NoGameMessage() const;

 private:
  void CreateComponents();
  // Works on `folder` from now on: deals with a command cut short there and
  // shows its state.
  void OpenGameFolder(const std::string& folder);
  // Installs or removes the package. The engine reads the state anew under
  // the folder's lock, so a press that no longer applies (another program
  // changed the folder since the dialog showed it) says so and changes
  // nothing. Then refreshes the state and tells the user what failed, or
  // what they must know.
  void RunPackageCommand(bool install);
  // Appends the entry to the log, when there is one; a log that cannot be
  // written is told.
  void Log(const app::Log_Entry& entry);
  // The name in the dialog's texts.
  std::string PackageName() const;

  app::Game_Target target_;
};

// The main form, created by the application.
extern TForm1* Form1;
