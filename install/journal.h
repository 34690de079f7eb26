// The journal of a transaction: a small text file in the game folder that
// lists, while a command runs, each game file the command may change and how
// its state before the command is kept. The next start reads it to undo (or
// to finish) a command that was cut short, so a journal read from disk is
// untrusted input: every entry must name a plain file inside the game folder.
//
//   tarvick transaction journal 1
//   process 4242
//   state open                         (or: committed)
//   rename global_layer\gsl.lib        snapshot renamed back over the file
//   write qclocations.xml              snapshot written back through a link
//   absent Facilities\new.xml          the file did not exist: delete it
//   end
#pragma once

#include <string>
#include <vector>

namespace install {

struct Journal_Entry {
  enum Kind {
    kRename,  // the snapshot is a second name (or a copy) of the file: renamed back
    kWrite,   // the file is a symbolic link: its target gets the snapshot's bytes back
    kAbsent,  // there was no file: whatever stands there now is deleted
  };
  Kind kind = kRename;
  std::string path;  // relative to the game folder
};

struct Journal {
  long process = 0;  // the process that wrote it
  bool committed = false;
  std::vector<Journal_Entry> entries;
};

std::string Journal_Text(const Journal& journal);
// Reads a journal; false with the reason in `why` when the text is not one
// (cut short, unknown lines, or an entry that names no plain file inside
// the game folder).
bool Parse_Journal(const std::string& text, Journal& journal, std::string& why);

// True for a path relative to the game folder that stays inside it: not
// empty, no drive, no leading separator, no "." or ".." component, no empty
// component, no control character and no colon.
bool Is_Inside_Path(const std::string& path);

}  // namespace install
