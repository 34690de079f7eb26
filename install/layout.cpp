// The layout of a journal's files in the game folder and the steps on them
// that a command and a recovery share (see layout.h).
#include "install/layout.h"

#include <algorithm>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/path.h"

namespace install::detail {

namespace {

std::string Without_Separator(std::string path) {
  while (path.size() > 1 && platform::Is_Separator(path.back())) path.pop_back();
  return path;
}

}  // namespace

platform::Failure Cause() {
  platform::Failure cause = platform::Last_Failure();
  if (cause.text.empty()) cause = {platform::System_Reason(), platform::Error_Kind::Io, 0};
  return cause;
}

platform::Failure Cause(const std::string& what) {
  platform::Failure cause = Cause();
  cause.text = what + ": " + cause.text;
  return cause;
}

platform::Failure Told(const platform::Failure& cause, std::string text) {
  return platform::Failure{std::move(text), cause.kind, cause.system_code};
}

std::string Paths::File(const std::string& relative) const {
  return platform::Exact_Native_Path(game, relative);
}

std::string Paths::Fresh_Journal(const Journal& j) const {
  return game + kJournalName + platform::Format(".%ld-", j.holder.id) + j.nonce + ".new";
}

std::string Native_Folder_Of(const std::string& game_folder) {
  std::string native = platform::Native_Path(platform::With_Trailing_Separator(game_folder));
  if (native.empty()) native = ".";
  if (!platform::Is_Separator(native.back())) native += '/';
#ifdef _WIN32
  native.back() = '\\';
#endif
  return native;
}

platform::File_State State(const std::string& native) {
  platform::File_State state;
  if (!platform::State_Of_Path(native, state)) state.kind = platform::File_State::kOther;
  return state;
}

bool Write_Journal(const Paths& paths, const Journal& journal, platform::Failure& error) {
  const std::string text = Journal_Text(journal);
  const std::string fresh = paths.Fresh_Journal(journal);
  bool ok = platform::Delete_Native(fresh);
  if (ok) {
    platform::File out = platform::File::Create_Exclusive(fresh);
    ok = out.Is_Open() && out.Write(text.data(), text.size()) && out.Sync();
    ok = out.Close() && ok;
    ok = ok && platform::Rename_Native(fresh, paths.Journal_Path()) &&
         platform::Sync_Native_Folder(paths.game);
  }
  if (!ok) {
    error = Cause();
    error.text = "cannot write the journal: " + error.text;
    platform::Delete_Native(fresh);
    return false;
  }
  return true;
}

Way Way_To(const Paths& paths, const std::string& relative, std::string& why) {
  std::string at = paths.game;
  size_t start = 0;
  for (size_t i = 0; i < relative.size(); ++i) {
    if (!platform::Is_Separator(relative[i])) continue;
    at = platform::Exact_Native_Path(paths.game, relative.substr(0, i));
    start = i + 1;
    const platform::File_State state = State(at);
    if (state.kind == platform::File_State::kMissing) return Way::kMissing;
    if (state.kind != platform::File_State::kFolder) {
      why = platform::Quoted(at) + (state.kind == platform::File_State::kLink
                                        ? " is a link, not a plain folder"
                                        : " is not a plain folder");
      return Way::kUnsafe;
    }
  }
  (void)start;
  if (!platform::Plain_Folders_Inside(paths.game, relative, why)) return Way::kUnsafe;
  return Way::kPlain;
}

bool Sync_All(const std::set<std::string>& folders, platform::Failure& error) {
  for (const std::string& folder : folders) {
    if (State(folder).kind != platform::File_State::kFolder) continue;
    if (!platform::Sync_Native_Folder(folder)) {
      error = Cause();
      return false;
    }
  }
  return true;
}

std::set<std::string> Folders_Of(const Paths& paths, const Journal& journal) {
  std::set<std::string> folders = {paths.game};
  for (const File_Entry& f : journal.files) {
    folders.insert(platform::Folder_Part(paths.File(f.path)));
    if (!f.keep.empty()) folders.insert(platform::Folder_Part(paths.File(f.keep)));
  }
  for (const Folder_Entry& d : journal.folders) {
    folders.insert(platform::Folder_Part(Without_Separator(paths.File(d.path))));
  }
  return folders;
}

bool By_Depth(const Folder_Entry& a, const Folder_Entry& b) {
  return a.path.size() < b.path.size();
}

bool Remove_Gone_Folders(const Paths& paths, const Journal& journal) {
  std::vector<Folder_Entry> gone;
  for (const Folder_Entry& d : journal.folders) {
    if (!d.made) gone.push_back(d);
  }
  std::sort(gone.begin(), gone.end(), By_Depth);
  std::string why;
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    bool removed = false;
    if (Way_To(paths, it->path + "\\x", why) != Way::kPlain) continue;
    if (!platform::Remove_Empty_Folder(paths.File(it->path), removed)) return false;
  }
  return true;
}

platform::Failure Lock_Error(const platform::Folder_Lock& lock, const std::string& path) {
  if (lock.Busy()) {
    // The time actually waited, which a slow system makes longer than the bound.
    const double waited = lock.Waited_Seconds();
    return platform::Failure{
        platform::Format("another program is changing the game folder: it holds the lock file "
                         "%s; waited %s seconds, try again when it has finished",
                         platform::Quoted(path).c_str(),
                         platform::Format(waited < 10 ? "%.1f" : "%.0f", waited).c_str()),
        platform::Error_Kind::Busy, 0};
  }
  const platform::Failure cause = Cause();
  return Told(cause, "cannot lock the game folder: " + cause.text);
}

}  // namespace install::detail
