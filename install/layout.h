// Where the things a journal names stand in the game folder (each file, its
// snapshot, the scratch folder, the journal itself) and the steps on them
// that a running command and the recovery of a cut-short one share: writing
// the journal, checking the way to a path, syncing folders, removing the
// folders a commit takes away.
#pragma once

#include <set>
#include <string>

#include "install/journal.h"
#include "install/transaction.h"
#include "platform/error.h"
#include "platform/file_state.h"
#include "platform/folder_lock.h"

namespace install::detail {

// Why the platform call that failed last failed: the platform layer's
// reason (which names the file), with its kind and the system's code.
platform::Failure Cause();
// The same, told as "<what>: <reason>".
platform::Failure Cause(const std::string& what);
// `cause` with the text `text` (which tells of it), its kind and code kept.
platform::Failure Told(const platform::Failure& cause, std::string text);

// The native paths a journal names, spelt exactly as the journal has them.
struct Paths {
  std::string game;  // native, with a trailing separator
  std::string File(const std::string& relative) const;
  std::string Snapshot(const Journal& j, const std::string& relative) const {
    return File(relative) + "." + j.nonce + kSnapshotSuffix;
  }
  std::string Part(const Journal& j, const std::string& relative) const {
    return Snapshot(j, relative) + ".part";
  }
  std::string Journal_Path() const { return game + kJournalName; }
  // A journal is written under a name of its own and renamed into place.
  std::string Fresh_Journal(const Journal& j) const;
  std::string Scratch(const Journal& j) const { return game + ".tarvick-" + j.nonce + ".scratch"; }
};

// The native path of a game folder, with a trailing separator.
std::string Native_Folder_Of(const std::string& game_folder);

// The state of a native path; kOther when it cannot be read.
platform::File_State State(const std::string& native);

bool Write_Journal(const Paths& paths, const Journal& journal, platform::Failure& error);

// Where a path of the journal stands: every folder on its way must be a
// plain folder inside the game folder. A folder that is missing makes the
// path missing.
enum class Way { kPlain, kMissing, kUnsafe };
Way Way_To(const Paths& paths, const std::string& relative, std::string& why);

// Syncs each folder; false, with `error`, at the first that fails.
bool Sync_All(const std::set<std::string>& folders, platform::Failure& error);

// Every folder that holds a file or folder of the journal, and the game folder.
std::set<std::string> Folders_Of(const Paths& paths, const Journal& journal);

// Shallower folders first.
bool By_Depth(const Folder_Entry& a, const Folder_Entry& b);

// The folders a committed command removes, deepest first, each only when it
// is a plain folder and empty.
bool Remove_Gone_Folders(const Paths& paths, const Journal& journal);

// Why the folder's lock could not be taken (Busy when another program
// holds it).
platform::Failure Lock_Error(const platform::Folder_Lock& lock, const std::string& path);

}  // namespace install::detail
