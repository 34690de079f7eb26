// What the platform layer knows of transactions on a game folder (see
// install/transaction.h), so that every edit of a game file passes one
// check: no file is edited while a command cut short, or one still running
// in another process, holds it. Such a command leaves beside each file it
// covers a snapshot, "<file>.<nonce>.tarvick-snapshot", and in the game
// folder its journal; an edit of a file that has a snapshot beside it, or
// that lies in a folder (or one or two levels below a folder) holding a
// journal, is refused, unless both are those of this process's own live
// transaction. The safe replacement also tells that transaction of each new
// version it is about to put in place, so that its journal names every
// version the command wrote before that version exists at the file's name.
#pragma once

#include <string>

#include "platform/file_state.h"

namespace platform {

inline constexpr char kJournalName[] = "tarvick.journal";
inline constexpr char kSnapshotSuffix[] = ".tarvick-snapshot";

class Live_Transaction {
 public:
  virtual ~Live_Transaction() = default;
  // The nonce in the names of its snapshots.
  virtual std::string Nonce() const = 0;
  // The native path of its journal.
  virtual std::string Journal_Native() const = 0;
  // Just before a replacement renames its new copy, in the state `copy`,
  // over `native_target`: a transaction that covers the file journals the
  // version (and syncs the journal) before it returns. False, with the
  // reason set, stops the replacement.
  virtual bool Before_Replace(const std::string& native_target, const File_State& copy) = 0;
};

// This process's live transaction (one at a time), or null.
void Set_Live_Transaction(Live_Transaction* transaction);
Live_Transaction* Current_Live_Transaction();

// Why the file at the native path `native_target` must not be edited now,
// with what the user can do about it; empty when it may be.
std::string Held_By_Transaction(const std::string& native_target);

// For a snapshot name of the file `file_name` ("<file_name>.<nonce>" and
// the snapshot suffix, with ".part" after it for one still being copied),
// its nonce (empty for one without); false for any other name. Names are
// compared without regard to case, so that no spelling slips past.
bool Snapshot_Nonce(const std::string& name, const std::string& file_name, std::string& nonce);

}  // namespace platform
