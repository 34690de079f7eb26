// What the installer tells a player or a modder: what happened and what to
// do, in plain words, with the technical reason (the step, the file, the
// system's error) kept apart as the details. Paths are shown as the user
// gave them (Display_Path), quoted.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "install/transaction.h"
#include "package/install.h"
#include "platform/error.h"

namespace app {

struct Message {
  std::string text;     // plain words: what happened, what to do
  std::string details;  // the technical reason; may be empty
};

// A path as messages show it: in double quotes.
std::string Quoted_Path(const std::string& path);

// The kinds of problems a command meets, as far as the player's advice
// differs between them.
enum class Problem {
  kOther,
  kNoGame,            // the folder holds no scenery library
  kMissingFile,       // a game file the package needs is missing
  kReadOnly,          // a game file is read-only
  kNoPermission,      // the system does not let the user change a file
  kNotPlainFile,      // a link, a folder or a device where a game file should be
  kDamaged,           // a game file that is not of its format
  kTemp,              // the temporary folder cannot be used
  kBusy,              // another program's command holds the folder
  kNoSpace,           // the disk is full
  kChangedByOther,    // a game file another program changed since the last command
  kAlreadyInstalled,  // the package is installed already
  kNotInstalled,      // the package is not installed
  kIdTaken,           // a facility ID of the package is in the game already
  kCopyInTheWay,      // a kept copy of the user's own file stands in the way
  kCutShort,          // an earlier command that was cut short holds a file
};

// A failed command as the engine tells it, its paths as the user knows them.
struct Failure {
  std::string reason;  // the engine's reason, shown as the details
  platform::Error_Kind kind = platform::Error_Kind::None;
  install::Refusal refusal = install::Refusal::kNone;
  // A command refused for a problem: the fixed kind name of its first error
  // ("installed", "id", "kept", ...), the facility ID of an "id" and the
  // game file of a "kept"; empty for none.
  std::string problem, id, game_file;
  // The temporary folder and the game folder, as shown: a reason that names
  // a path in the temporary folder (and not deeper in the game folder) is
  // about the temporary folder.
  std::string temp_folder, game_folder;
};

// The kind of problem a failure is, told by its kind, what it refuses and
// the files it names (never by the words of its reason); `install` for the
// Install command, else Remove.
Problem Problem_Of(const Failure& failure, bool install = true);

// How a command is spoken of.
struct Command_Words {
  bool install = true;    // Install, else Remove
  std::string package;    // the package's name
  std::string game;       // the game folder, as shown
  bool dialog = true;     // the advice names the dialog's buttons
  bool unchanged = true;  // proven: every game file is as before the command
};

// The message for a command that failed.
Message Failure_Message(const Command_Words& words, const Failure& failure);

// The message for a game folder that holds no game, for the dialog's
// status and for a program that cannot ask for another folder.
Message No_Game_Message(const std::string& game, bool dialog);

// The message for a package that cannot be installed (it does not load).
Message Package_Message(const std::string& package_shown, const std::string& reason);

// Paths that the engine's reasons name in another form than the user's
// (the game folder as handed to the engine, the temporary folder) and the
// form to show instead.
class Path_Forms {
 public:
  // `handed` (its trailing separator optional) is shown as `shown`, and so
  // is every path below it.
  void Add(const std::string& handed, const std::string& shown);
  // `text` with every path that starts with a handed form shown in the
  // user's form, with the platform's separators up to its end.
  std::string Shown(const std::string& text) const;

 private:
  std::vector<std::pair<std::string, std::string>> forms_;  // longest first
};

// The failure of a package command's outcome on the game folder (as
// shown), each path in the user's form.
Failure Failure_Of(const package::Outcome& outcome, const Path_Forms& forms,
                   const std::string& game_shown);

}  // namespace app
