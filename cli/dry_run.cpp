// Editing verbs, for real or as a dry run on private copies, and the report
// of what a dry run changed: entries of containers, lines of text files.
#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "cli/cli.h"
#include "cli/inspect.h"
#include "install/transaction.h"
#include "platform/console.h"
#include "platform/debris.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/replace.h"
#include "platform/text.h"

namespace cli {

namespace {

// The game files that verbs on a whole game folder edit.
const char* const kGameFiles[] = {"global_layer\\gsl.lib", "global_layer\\global_layer.csv",
                                  "qclocations.xml"};

// The game files that an edit writes.
std::vector<std::string> Written_Game_Files(const Edit& edit) {
  if (!edit.game_files.empty()) return edit.game_files;
  return {std::begin(kGameFiles), std::end(kGameFiles)};
}

std::string Base_Name(const std::string& path) {
  size_t at = path.size();
  while (at > 0 && !platform::Is_Separator(path[at - 1])) --at;
  return path.substr(at);
}

bool Is_Container(const std::string& path) {
  gsl::inspect::Container_File file;
  std::string reason;
  return file.Open(path, reason) && file.container().Magic_Ok();
}

// True when both files exist and hold the same bytes.
bool Same_Bytes(const std::string& a, const std::string& b) {
  platform::File fa = platform::File::Open_Read(a);
  platform::File fb = platform::File::Open_Read(b);
  if (!fa.Is_Open() || !fb.Is_Open() || fa.Size() != fb.Size()) return false;
  std::string ba(1 << 16, '\0'), bb(1 << 16, '\0');
  for (int64_t at = 0;;) {
    const size_t na = fa.Read_At(at, &ba[0], ba.size());
    const size_t nb = fb.Read_At(at, &bb[0], bb.size());
    if (na != nb || ba.compare(0, na, bb, 0, nb) != 0) return false;
    if (na == 0) return true;
    at += static_cast<int64_t>(na);
  }
}

void Container_Changes(const std::string& label, const std::string& before,
                       const std::string& after, std::string& out) {
  gsl::inspect::Container_File old_file, new_file;
  std::string reason;
  old_file.Open(before, reason);
  new_file.Open(after, reason);
  std::map<std::string, const gsl::inspect::Entry*> old_entries, new_entries;
  for (const auto& e : old_file.container().entries) old_entries.emplace(e.name, &e);
  for (const auto& e : new_file.container().entries) new_entries.emplace(e.name, &e);
  auto size = [](const gsl::inspect::Entry* e) { return static_cast<unsigned long>(e->length); };
  for (const auto& [name, e] : old_entries) {
    const auto found = new_entries.find(name);
    const std::string shown = inspect::Printable(name);
    if (found == new_entries.end()) {
      out += platform::Format("%s: entry removed %s (%lu bytes)\n", label.c_str(), shown.c_str(),
                              size(e));
    } else if (e->length != found->second->length ||
               old_file.Data(*e) != new_file.Data(*found->second)) {
      out += platform::Format("%s: entry changed %s (%lu -> %lu bytes)\n", label.c_str(),
                              shown.c_str(), size(e), size(found->second));
    }
  }
  for (const auto& [name, e] : new_entries) {
    if (old_entries.count(name) == 0) {
      out += platform::Format("%s: entry added %s (%lu bytes)\n", label.c_str(),
                              inspect::Printable(name).c_str(), size(e));
    }
  }
}

// The lines removed from `a` and added in `b`, in order: the common start
// and end are passed over, the rest is matched by a longest common
// subsequence when it is small enough, else taken as replaced whole.
void Text_Changes(const std::string& label, const std::string& before, const std::string& after,
                  std::string& out) {
  const std::vector<std::string> a = platform::Split_Lines(before),
                                 b = platform::Split_Lines(after);
  size_t start = 0;
  while (start < a.size() && start < b.size() && a[start] == b[start]) ++start;
  size_t tail = 0;
  while (tail < a.size() - start && tail < b.size() - start &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const size_t n = a.size() - start - tail, m = b.size() - start - tail;
  auto removed = [&](size_t i) {
    out += label + ": line removed: " + inspect::Printable(a[i]) + "\n";
  };
  auto added = [&](size_t j) { out += label + ": line added: " + inspect::Printable(b[j]) + "\n"; };
  if (n * m > 4000000) {
    for (size_t i = 0; i < n; ++i) removed(start + i);
    for (size_t j = 0; j < m; ++j) added(start + j);
    return;
  }
  // lcs[i][j]: the longest common subsequence of a[i..n) and b[j..m).
  std::vector<std::vector<uint32_t>> lcs(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      lcs[i][j] = a[start + i] == b[start + j] ? lcs[i + 1][j + 1] + 1
                                               : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[start + i] == b[start + j]) {
      ++i, ++j;
    } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
      added(start + j++);
    } else {
      removed(start + i++);
    }
  }
}

bool Is_Text(const std::string& bytes) {
  return bytes.find('\0') == std::string::npos;
}

unsigned long long File_Size(const std::string& path) {
  platform::File file = platform::File::Open_Read(path);
  const int64_t size = file.Is_Open() ? file.Size() : 0;
  return size > 0 ? static_cast<unsigned long long>(size) : 0;
}

// What changed from the real file `before` to its private copy `after`.
void Describe(const std::string& label, const std::string& before, bool existed,
              const std::string& after, std::string& out) {
  const bool exists_now = platform::Path_Exists(after);
  if (!existed && !exists_now) return;
  if (!existed) {
    out += platform::Format("%s: new file (%llu bytes)\n", label.c_str(), File_Size(after));
    return;
  }
  if (!exists_now) {
    out += label + ": file removed\n";
    return;
  }
  if (Same_Bytes(before, after)) return;
  if (Is_Container(before) && Is_Container(after)) {
    const size_t length = out.size();
    Container_Changes(label, before, after, out);
    if (out.size() != length) return;
    // Only the header or bytes that no entry uses changed.
    out += label + ": no entry changed; the file's layout did\n";
    return;
  }
  std::string old_bytes, new_bytes;
  if (platform::Read_Whole_File(before, old_bytes) && platform::Read_Whole_File(after, new_bytes) &&
      Is_Text(old_bytes) && Is_Text(new_bytes)) {
    Text_Changes(label, old_bytes, new_bytes, out);
    return;
  }
  out += platform::Format("%s: changed (%llu -> %llu bytes)\n", label.c_str(), File_Size(before),
                          File_Size(after));
}

// A private temporary folder, removed with everything in it at the end.
class Private_Folder {
 public:
  Private_Folder() {
    // Named with this process as its owner: should the process be killed,
    // the next command removes the folder (platform/debris.h).
    ok_ = platform::Make_Owned_Folder(platform::Temp_Folder(), "gsl-dry-run-", path_);
    if (!ok_) reason_ = platform::Error();
  }
  ~Private_Folder() {
    if (ok_) platform::Remove_Tree(path_);
  }
  bool Ok() const { return ok_; }
  const std::string& path() const { return path_; }
  // Why the folder could not be made, naming the temporary folder.
  std::string Failure() const {
    return "cannot make a private folder for the edit in " + platform::Temp_Folder_Described() +
           (reason_.empty() ? std::string() : ": " + reason_);
  }

 private:
  bool ok_ = false;
  std::string path_;
  std::string reason_;
};

struct Copy {
  std::string real, label, copy;
  bool existed = false;
};

}  // namespace

namespace {

// Runs the edit on private copies of its files in `folder`: copies what
// exists, calls the routine with failures naming the real files, and leaves
// the copies in `copies`. Returns the exit status.
int Run_On_Copies(const Edit& edit, const Private_Folder& folder, std::vector<Copy>& copies) {
  std::vector<std::string> paths;
  // Each file keeps its own name, in a subfolder of its own where names meet.
  std::vector<std::set<std::string>> taken;
  for (const std::string& real : edit.files) {
    const std::string base = Base_Name(real);
    size_t k = 0;
    while (k < taken.size() && taken[k].count(base) != 0) ++k;
    if (k == taken.size()) taken.emplace_back();
    taken[k].insert(base);
    const std::string sub = folder.path() + platform::Format("%zu", k) + "\\";
    if (!platform::Make_Folders(sub))
      return Report_Failure("cannot make the folder " + platform::Quoted(sub));
    copies.push_back({real, Shown(real), sub + base, platform::Path_Exists(real)});
    paths.push_back(copies.back().copy);
  }
  if (!edit.game_folder.empty()) {
    const std::string game = folder.path() + "game\\";
    if (!platform::Make_Folders(game + "global_layer")) {
      return Report_Failure("cannot make the folder " + platform::Quoted(game));
    }
    for (const char* file : kGameFiles) {
      copies.push_back(
          {edit.game_folder + file, Shown(edit.game_folder + file), game + file, false});
      copies.back().existed = platform::Path_Exists(copies.back().real);
    }
    paths.push_back(game);
  }
  for (const Copy& c : copies) {
    if (c.existed && !platform::Copy_File(c.real, c.copy)) {
      return Report_Failure("cannot copy " + platform::Quoted(c.real) +
                            " into a private folder: " + platform::Error());
    }
  }
  // Failures name the real files; the game folder's copy before its files.
  std::vector<std::pair<std::string, std::string>> aliases;
  for (const Copy& c : copies) aliases.emplace_back(c.copy, c.real);
  if (!edit.game_folder.empty()) aliases.emplace_back(paths.back(), edit.game_folder);
  Set_Path_Aliases(aliases);
  const int status = edit.run(paths);
  Set_Path_Aliases({});
  return status;
}

}  // namespace

int Run_Edit(const Edit& edit, bool dry_run) {
  if (!dry_run && edit.output_on_success) {
    // The routine writes its output even when it fails (empty, or cut short):
    // it writes a private copy, which replaces the real file only on success.
    Private_Folder folder;
    if (!folder.Ok()) return Report_Failure(folder.Failure());
    std::vector<Copy> copies;
    const int status = Run_On_Copies(edit, folder, copies);
    if (status != kDone) return status;
    for (const Copy& c : copies) {
      if (platform::Path_Exists(c.copy) && !platform::Replace_With_Copy(c.real, c.copy)) {
        return Report_Failure(platform::Error());
      }
    }
    return kDone;
  }
  if (!dry_run) {
    std::vector<std::string> paths = edit.files;
    if (edit.game_folder.empty()) return edit.run(paths);
    // A routine that edits several game files may fail after its first
    // edit: the transaction puts every file back, so that a failure leaves
    // the game folder as it was.
    paths.push_back(edit.game_folder);
    install::Transaction transaction(edit.game_folder);
    if (!transaction.Begin(Written_Game_Files(edit))) {
      return Report_Failure(transaction.Error());
    }
    const int status = edit.run(paths);
    if (status != kDone) {
      if (!transaction.Rollback()) Report_Failure(transaction.Error());
      return status;
    }
    if (!transaction.Commit()) return Report_Failure(transaction.Error());
    if (!transaction.Note().empty()) {
      platform::Write_Standard_Error("gsl: " + transaction.Note() + "\n");
    }
    return kDone;
  }
  Private_Folder folder;
  if (!folder.Ok()) return Report_Failure(folder.Failure());
  std::vector<Copy> copies;
  const int status = Run_On_Copies(edit, folder, copies);
  if (status != kDone) return status;
  std::string report;
  for (const Copy& c : copies) Describe(c.label, c.real, c.existed, c.copy, report);
  Print(report.empty() ? "nothing would change\n" : report);
  return kDone;
}

namespace {

// The folders of a game folder whose files an edit of the whole folder (a
// package's install or removal) may write, beside the three game files.
const char* const kGameFolders[] = {"Facilities\\", "global_layer\\packages\\"};

// Adds the files below `game` + `folder` (relative to `game`) to `files`,
// and the folders to `folders`.
void Add_Files_Below(const std::string& game, const std::string& folder,
                     std::set<std::string>& files, std::set<std::string>& folders) {
  std::vector<std::string> names;
  if (!platform::Is_Folder(game + folder) || !platform::List_Folder(game + folder, names)) return;
  folders.insert(folder);
  for (const std::string& name : names) {
    if (platform::Is_Folder(game + folder + name)) {
      Add_Files_Below(game, folder + name + "\\", files, folders);
    } else {
      files.insert(folder + name);
    }
  }
}

// The game files, and the files of those folders (and of the folders in
// them), that stand in `game`, relative to it; the folders in `folders`.
std::set<std::string> Game_Folder_Files(const std::string& game, std::set<std::string>& folders) {
  std::set<std::string> files;
  for (const char* file : kGameFiles) {
    if (platform::Path_Exists(game + file)) files.insert(file);
  }
  for (const char* folder : kGameFolders) Add_Files_Below(game, folder, files, folders);
  return files;
}

}  // namespace

int Describe_Game_Edit(const std::string& game_folder,
                       const std::function<bool(const std::string& copy)>& run,
                       std::string& report) {
  Private_Folder folder;
  if (!folder.Ok()) return Report_Failure(folder.Failure());
  const std::string game = platform::With_Trailing_Separator(game_folder);
  const std::string copy = folder.path() + "game\\";
  std::set<std::string> folders;
  const std::set<std::string> before = Game_Folder_Files(game, folders);
  // The same folders as the game has (whether a folder is there is part of
  // what a package command sees), and the scenery library's.
  folders.insert("global_layer\\");
  for (const std::string& sub : folders) {
    if (!platform::Make_Folders(copy + sub)) {
      return Report_Failure("cannot make the folder " + platform::Quoted(copy + sub) + ": " +
                            platform::Error());
    }
  }
  for (const std::string& file : before) {
    if (!platform::Copy_File(game + file, copy + file)) {
      return Report_Failure("cannot copy " + platform::Quoted(game + file) +
                            " into a private folder: " + platform::Error());
    }
  }
  Set_Path_Aliases({{copy, game}});
  const bool done = run(copy);
  Set_Path_Aliases({});
  if (!done) return kFailed;
  std::set<std::string> all = before, after_folders;
  for (const std::string& file : Game_Folder_Files(copy, after_folders)) all.insert(file);
  for (const std::string& file : all) {
    Describe(Shown(game + file), game + file, before.count(file) != 0, copy + file, report);
  }
  return kDone;
}

}  // namespace cli
