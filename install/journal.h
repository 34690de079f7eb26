// The journal of a transaction: a small text file in the game folder that
// binds what a command may touch while it runs, so that the next program can
// undo (or finish) a command that was cut short, and touches only what it
// can prove the command wrote.
//
//   tarvick transaction journal 2
//   nonce 9f3c0d7e11a2b4c5                 also in the names of the snapshots
//   holder 4242 0f1e...:1234567            process ID and start time
//   state open                             prepare, open or committed
//   scratch yes                            a scratch folder named after the nonce
//   file global_layer\gsl.lib
//    original 2049 1311 65536 1700000000000000000 1700000000000000000 -
//    snapshot 2049 1311 65536 1700000000000000000
//    keep global_layer\packages\base\gsl.lib
//    version 2049 1377 70144 1700000001000000000
//   file Facilities\port_skovby_1.xml
//    original absent
//    version absent
//   folder made global_layer\packages
//   checksum 4c1d9a0b77e2f310
//
// "original" is the file as it was when the command began (volume, index,
// size, modification and change time, and the content hash of a file of at
// most kHashedSize bytes, else "-"), or "absent", or "pending" while the
// journal is only prepared. "snapshot" is the second name (or copy) that
// keeps it, "<file>.<nonce>.tarvick-snapshot" beside it; "keep" a path the
// snapshot becomes at commit instead of being deleted. Each "version" is one
// the command put at the path (a file, or "absent" for a deletion),
// journaled before it was put there. "folder made" is a folder the command
// makes (removed again when empty), "folder gone" one it may remove (made
// again). The checksum is the hash of every line before it.
//
// A journal read from disk is untrusted input: a bad format, a wrong
// checksum or a path that leaves the game folder is refused with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_state.h"
#include "platform/process.h"

namespace install {

// Files up to this size are known by their content hash as well.
inline constexpr uint64_t kHashedSize = 4 * 1024 * 1024;

// A version of a file: what stood at its path.
struct Version {
  bool absent = true;
  uint64_t volume = 0, index = 0, size = 0, modified = 0;
  static Version Of(const platform::File_State& state);
  // Whether `state` is this version (the same file, size and modification time).
  bool Is(const platform::File_State& state) const;
};

struct Original {
  enum Kind { kPending, kAbsent, kFile };
  Kind kind = kPending;
  uint64_t volume = 0, index = 0, size = 0, modified = 0, changed = 0;
  bool hashed = false;
  uint64_t hash = 0;
};

struct File_Entry {
  std::string path;  // relative to the game folder, spelt as on the disk
  Original original;
  Version snapshot;  // when the original is a file and the journal is open
  std::string keep;  // where the snapshot goes at commit; "" to delete it
  std::vector<Version> versions;
};

struct Folder_Entry {
  bool made = true;  // made by the command; else one it may remove
  std::string path;
};

struct Journal {
  enum State { kPrepare, kOpen, kCommitted };
  std::string nonce;  // 16 hex digits
  platform::Process_Mark holder;
  State state = kPrepare;
  bool scratch = false;
  std::vector<File_Entry> files;
  std::vector<Folder_Entry> folders;
};

std::string Journal_Text(const Journal& journal);
// Reads a journal; false with the reason in `why` when the text is not one
// this version wrote (another format, damaged, a wrong checksum, or an entry
// that names no plain path inside the game folder).
bool Parse_Journal(const std::string& text, Journal& journal, std::string& why);

// True for a path relative to the game folder that stays inside it: not
// empty, no drive, no leading separator, no "." or ".." component, no empty
// component, no control character and no colon.
bool Is_Inside_Path(const std::string& path);

// A fresh random nonce.
std::string New_Nonce();

}  // namespace install
