/*
 * Decides whether a game file may be edited now from what commands leave on the disk. It looks
 * first for snapshots beside the file, then for a journal in its folder and up to two folders
 * above, and returns the first obstacle as a message. The registered live transaction exempts its
 * own traces: snapshots by their nonce, the journal by its file state. Nothing is cached, so each
 * call sees the folders as they are.
 */
#include "platform/live_transaction.h"

#include <atomic>
#include <vector>

#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/link.h"
#include "platform/path.h"

namespace platform {

namespace {
// Not owned: Held_By_Transaction calls through this pointer, so a transaction must stay alive for
// as long as it is registered.
std::atomic<Live_Transaction*> live{nullptr};

// The native folders at and above the file's folder, up to two levels.
std::vector<std::string> Folders_Above(const std::string& native_target) {
  std::vector<std::string> folders;
  std::string folder = Folder_Part(native_target);
  // Three rounds give the file's own folder and two above: "/g/a/b/c.dat" yields "/g/a/b/",
  // "/g/a/" and "/g/". A root stops the climb early.
  for (int level = 0; level < 3; ++level) {
    folders.push_back(folder);
    std::string up = folder;
    while (!up.empty() && Is_Separator(up.back())) up.pop_back();
    if (up.empty()) break;
    const std::string parent = Folder_Part(up);
    if (parent == folder || parent.empty()) break;
    folder = parent;
  }
  return folders;
}

bool Same_Path_State(const std::string& a, const std::string& b) {
  File_State sa, sb;
  // Two missing paths do not count as the same file.
  return State_Of_Path(a, sa) && State_Of_Path(b, sb) && sa.kind != File_State::kMissing &&
         Same_File_State(sa, sb);
}
}  // namespace

void Set_Live_Transaction(Live_Transaction* transaction) {
  live = transaction;
}

Live_Transaction* Current_Live_Transaction() {
  return live;
}

bool Snapshot_Nonce(const std::string& name, const std::string& file_name, std::string& nonce) {
  if (file_name.empty() || !Holds_No_Case(name, 0, file_name)) return false;
  std::string rest = name.substr(file_name.size());
  const std::string suffix = kSnapshotSuffix;
  const std::string part = suffix + ".part";
  size_t end;
  if (rest.size() >= part.size() && Holds_No_Case(rest, rest.size() - part.size(), part)) {
    end = rest.size() - part.size();
  } else if (rest.size() >= suffix.size() &&
             Holds_No_Case(rest, rest.size() - suffix.size(), suffix)) {
    end = rest.size() - suffix.size();
  } else {
    return false;
  }
  // For the file "game.dat", the name "game.dat.7f.tarvick-snapshot" leaves ".7f" here and so the
  // nonce "7f"; "game.dat.tarvick-snapshot" leaves nothing and gives an empty nonce.
  rest.erase(end);
  // "<file_name>.<nonce>": a nonce holds no dot, so that the snapshot of
  // "<file_name>.before-x" is not taken for one of "<file_name>".
  if (!rest.empty() && (rest[0] != '.' || rest.find('.', 1) != std::string::npos)) return false;
  nonce = rest.empty() ? std::string() : rest.substr(1);
  return true;
}

std::string Held_By_Transaction(const std::string& native_target) {
  // A look that finds nothing leaves the caller's reason as it was.
  const std::string saved = Error();
  Live_Transaction* const own = live;
  const std::string own_nonce = own != nullptr ? own->Nonce() : std::string();
  const std::string folder = Folder_Part(native_target);
  const std::string file_name = native_target.substr(folder.size());
  const std::string how =
      "; start the installer on the game folder, or run \"gsl recover GAME\", to finish that "
      "command first";
  std::vector<std::string> names;
  if (List_Folder(folder.empty() ? "." : folder, names)) {
    for (const std::string& name : names) {
      std::string nonce;
      if (!Snapshot_Nonce(name, file_name, nonce)) continue;
      // A snapshot without a nonce blocks the edit even during an own transaction, as nothing ties
      // it to this process.
      if (own != nullptr && !nonce.empty() && nonce == own_nonce) continue;
      return "cannot edit " + Quoted(native_target) +
             ": a command on the game folder that was cut short, or that another program is "
             "running, holds it (its snapshot " +
             Quoted(folder + name) + " stands beside it)" + how;
    }
  }
  for (const std::string& above : Folders_Above(native_target)) {
    const std::string journal = above + kJournalName;
    File_State state;
    if (!State_Of_Path(journal, state) || state.kind == File_State::kMissing) continue;
    // Comparing file states instead of path text recognises the own journal when the game folder
    // is reached by another spelling.
    if (own != nullptr && Same_Path_State(journal, own->Journal_Native())) continue;
    return "cannot edit " + Quoted(native_target) +
           ": a command on the game folder that was cut short, or that another program is "
           "running, holds the folder (its journal " +
           Quoted(journal) + ")" + how;
  }
  Set_Error(saved);
  return std::string();
}

}  // namespace platform
