// What the dialog and the scripted installs share: the game folder a command
// works on, in the engine's form and in the user's, and the package commands
// with what they tell the user.
#pragma once

#include <string>
#include <vector>

#include "app/log.h"
#include "app/messages.h"
#include "package/package.h"

namespace app {

struct Game_Target {
  std::string folder;  // as handed to the engine, ending with a separator
  std::string shown;   // as the user gave it (Display_Path)
  Path_Forms forms;    // the engine's forms of its paths, and the user's
};

// The game folder `typed` (empty: the program's own folder).
Game_Target Target_Of(const std::string& typed);

// Whether the folder holds a game: its scenery library is there.
bool Holds_Game(const Game_Target& target);
// The details for a folder that holds none: the library it lacks.
std::string No_Game_Details(const Game_Target& target);

// A package command's end, as the user is told it.
struct Command_End {
  bool ok = false;
  Message message;   // what happened (what failed, or what was done)
  std::string note;  // what the user must know of a command that succeeded
  std::vector<std::string> changes;
};

// Installs or removes the package; `dialog` says whether the advice names
// the dialog's buttons.
Command_End Run_Command(const Game_Target& target, bool install, const package::Package& package,
                        bool dialog);

// What the start found in the game folder: a command cut short there is
// undone (or finished) when that can be proven safe. `told` is false when
// there was nothing to tell; `error` when the folder still needs care.
struct Start_End {
  bool told = false;
  bool error = false;
  std::string text;
};
Start_End Recover_At_Start(const Game_Target& target);

// The log entry of a command's end.
Log_Entry Entry_Of(const Game_Target& target, bool install, const package::Package& package,
                   const Command_End& end);

}  // namespace app
