// The install log (--log FILE): a plain record of every command, appended,
// with what it changed and, when it failed, the technical reason.
#pragma once

#include <string>
#include <vector>

namespace app {

struct Log_Entry {
  std::string command;  // "install", "remove", "start" (what the start found)
  std::string package;  // its name and version
  std::string game;     // the game folder, as shown
  bool ok = true;
  std::string result;   // the plain words the user was told
  std::string details;  // the technical reason, when there is one
  std::vector<std::string> changes;
  std::string note;
};

// The entry as the log keeps it: a first line with the time (UTC), the
// program and the command, then one indented line for each part.
std::string Log_Text(const Log_Entry& entry);

// Appends the entry to the log file; false with the reason in `error`.
bool Append_Log(const std::string& path, const Log_Entry& entry, std::string& error);

}  // namespace app
