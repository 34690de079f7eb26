// The install engine's inner parts, shared by its files alone: what a
// package command finds in the game folder (package/installed.cpp), how it
// decides what becomes of each file (package/change_plan.cpp) and how it
// carries that out in one transaction (package/change_apply.cpp); the
// entry points are in package/install.cpp.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "install/transaction.h"
#include "package/install.h"
#include "package/state.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace package {

inline constexpr char kFacilities[] = "Facilities";
inline const std::string kUnchanged = "; nothing was changed";

using install::Refusal;
using platform::Error_Kind;

// A refusal with the failure's text and kind.
Outcome Failed(const platform::Failure& failure, Refusal refusal = Refusal::kNone);
Outcome Failed(Error_Kind kind, const std::string& message, Refusal refusal = Refusal::kNone);
// A refusal with the reason, of the kind the platform layer left (Step_Failure).
Outcome Failed(const std::string& message);
// The transaction's failure.
Outcome Failed(const install::Transaction& transaction);
// The reason the platform layer gave for the last failure.
std::string Reason();
// `what`: the platform layer's last failure, of its kind (Platform_Failure).
platform::Failure Cause(const std::string& what);
bool Exists(const std::string& path);
// The game path of a definition file.
std::string Definition_Path(const std::string& name);
// "installed A 1 and B 2; removed C 1" from the phrases "installed A 1",
// "installed B 2" and "removed C 1".
std::string Summary(const std::vector<std::string>& phrases);
// The refusal of a command for the problems found, the errors summed up.
Outcome Refused(std::vector<Problem> problems, bool with_package);
Problem Error_Problem(const char* kind, const std::string& message,
                      Error_Kind error_kind = Error_Kind::Conflict);

// What a package command finds in the game folder.
struct Game {
  std::string folder;  // the game path, with a trailing separator
  bool has_state = false;
  State state;
  std::vector<Record> installed;  // in order
  std::vector<bool> recorded;     // for each: its record stands in the folder
  // No state: a game an older version left. The packages it lists must
  // first be taken out of the game files to find the base.
  bool legacy = false;
};

// False, with the reason, when `game_folder` holds no scenery library.
bool Game_Folder(const std::string& game_folder, std::string& error);
// The installed packages and the package state of the game folder.
bool Read_Game(const std::string& game_folder, Game& game, std::string& error);

enum class Work {
  kNone,     // the command leaves the file as it is
  kDerive,   // made anew from the base and the new list
  kRestore,  // no package changes it any more: the base goes back
};

// A package command.
struct Command {
  enum Kind { kChange, kAdopt } kind = kChange;
  std::vector<const Package*> installs;
  std::vector<std::string> removes;
  std::vector<std::string> order;  // when given: the names of the list after, in order
  Change_Options options;
};

// The definitions of the Facilities folder as the command leaves them: each
// path's content is absent, the original bytes of a file that stood in the
// folder (its own, or another's moved there), or new bytes.
class Definitions_View {
 public:
  struct Content {
    enum Kind { kAbsent, kOriginal, kNew } kind = kAbsent;
    std::string from;   // kOriginal: the path whose bytes these are
    std::string bytes;  // kNew
  };
  struct Entry {
    std::string path;
    bool existed = false;
    Content content;
  };

  explicit Definitions_View(const std::string& game) : game_(game) {}

  // The entry of `path`, seen on disk at its first use; null, with
  // `error`, for a folder where a definition belongs.
  Entry* At(const std::string& path, std::string& error) {
    const std::string key = platform::Ascii_Lower(path);
    auto found = entries_.find(key);
    if (found != entries_.end()) return &found->second;
    Entry e;
    e.path = path;
    if (Exists(game_ + path)) {
      if (platform::Is_Folder(game_ + path)) {
        error = platform::Quoted(game_ + path) + " is a folder where a definition belongs";
        platform::Set_Error(error, Error_Kind::Conflict);
        return nullptr;
      }
      e.existed = true;
      e.content.kind = Content::kOriginal;
      e.content.from = path;
    }
    return &entries_.emplace(key, e).first->second;
  }
  bool Bytes(const Content& c, std::string& bytes, std::string& error) const {
    if (c.kind == Content::kNew) {
      bytes = c.bytes;
      return true;
    }
    if (!platform::Read_Whole_File(game_ + c.from, bytes)) {
      error = "cannot read " + platform::Quoted(game_ + c.from) + ": " + Reason();
      return false;
    }
    return true;
  }
  const std::map<std::string, Entry>& Entries() const { return entries_; }

 private:
  std::string game_;
  std::map<std::string, Entry> entries_;  // by folded path
};

// Whether the entry is left as the folder holds it.
bool Unchanged(const Definitions_View::Entry& e);

// What becomes of one shared game file.
struct Shared {
  std::string path;
  Work work = Work::kNone;
  bool staged = false;       // made anew in the scratch folder
  bool base_exists = false;  // the base keeps it already
  bool take_base = false;    // the command's snapshot of it becomes the base
  bool store_base = false;   // a base made in the scratch folder is stored
  bool adopt = false;        // kAdopt: a new base from the file as it is
};

// What a command decided, under the folder's lock, for Carry_Out to write.
struct Change {
  Game game;
  std::vector<Shared> shared;
  Definitions_View view{std::string()};
  // The list of packages after the command: each record, whether it stands
  // in the folder already, and where it goes.
  std::vector<Record> after;
  std::vector<bool> after_on_disk;
  std::vector<std::string> after_paths;
  std::vector<std::string> gone_records;                        // records deleted
  std::vector<std::pair<std::string, std::string>> store_puts;  // path, text
  std::vector<std::string> store_gone;
  State state;  // the folder's package state after the command
  bool empty_after = false;
  bool made_facilities_now = false;
  std::vector<std::string> leave_notes, keep_notes;
  std::vector<std::string> phrases;  // "installed A 1", for the message
};

// Runs a package command: reads the game folder under its lock, finds every
// problem, decides what becomes of each file and (unless a dry run) carries
// it out.
Outcome Run(const std::string& game_folder, const Command& command);
// Writes what `change` decided, in the transaction `transaction` holds
// locked: the new files made in its scratch folder, then put in place; on a
// failure every file goes back. `outcome` is completed and returned.
Outcome Carry_Out(install::Transaction& transaction, const Command& command, Change& change,
                  Outcome outcome);

}  // namespace package
