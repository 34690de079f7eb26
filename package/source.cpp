#include "package/source.h"

#include <algorithm>
#include <map>
#include <set>

#include "package/package.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/link.h"
#include "platform/path.h"

namespace package {

namespace {

// Deflate packs text ten or twenty to one; a hundred to one is a bomb.
constexpr uint64_t kMaxRatio = 100;
// A small entry may pack as tight as it likes.
constexpr uint64_t kRatioFloor = 64 * 1024;
// Room for the headers beside the packed files.
constexpr uint64_t kArchiveOverhead = 16 * 1024 * 1024;

class Folder_Source : public Source {
 public:
  explicit Folder_Source(const std::string& given)
      : folder_(platform::With_Trailing_Separator(given)) {}
  const std::string& Folder() const override { return folder_; }
  Kind Kind_Of(const std::string& path) const override {
    const std::string full = folder_ + path;
    if (platform::Is_Symbolic_Link(full)) return Kind::kLink;
    if (platform::Is_Folder(full)) return Kind::kFolder;
    return platform::Path_Exists(full) ? Kind::kFile : Kind::kMissing;
  }
  bool List(const std::string& folder, std::vector<std::string>& names) const override {
    return platform::List_Folder(folder_ + folder, names);
  }
  int64_t Size(const std::string& path) const override {
    const platform::File file = platform::File::Open_Read(folder_ + path);
    return file.Is_Open() ? file.Size() : -1;
  }
  bool Read(const std::string& path, std::string& bytes) const override {
    return platform::Read_Whole_File(folder_ + path, bytes);
  }

 private:
  std::string folder_;
};

// A path as the archive's index keys it: '/' between components, none at
// either end, letters folded.
std::string Key(const std::string& path) {
  std::string key;
  for (const char c : path) key += (c == '\\') ? '/' : platform::Ascii_Lower(c);
  while (!key.empty() && key.back() == '/') key.pop_back();
  size_t start = 0;
  while (start < key.size() && key[start] == '/') ++start;
  return key.substr(start);
}

// A package folder held in memory: the entries of an archive that the zip
// reader accepted below the folder `root` of it, or the files of a package
// carried in a program. Every name is a clean relative one, given once. The names below the
// package folder are kept sorted by key, so that a folder's names follow its
// own: a folder that only the names inside it give is found as well.
class Memory_Files : public Source {
 public:
  Memory_Files(const std::string& folder, std::vector<Zip_Entry> entries, const std::string& root)
      : folder_(folder), entries_(std::move(entries)) {
    const std::string root_key = Key(root);
    for (size_t i = 0; i < entries_.size(); ++i) {
      std::string name = entries_[i].name;
      if (entries_[i].folder) name.pop_back();
      if (!root_key.empty()) {
        if (Key(name).compare(0, root_key.size() + 1, root_key + "/") != 0) continue;
        name = name.substr(root_key.size() + 1);
      }
      if (!name.empty()) items_.push_back(Item{Key(name), name, !entries_[i].folder, i});
    }
    std::sort(items_.begin(), items_.end(),
              [](const Item& a, const Item& b) { return a.key < b.key; });
  }
  const std::string& Folder() const override { return folder_; }
  Kind Kind_Of(const std::string& path) const override {
    const std::string key = Key(path);
    if (key.empty()) return Kind::kFolder;
    const auto found = First(key);
    if (found != items_.end() && found->key == key) {
      return found->file ? Kind::kFile : Kind::kFolder;
    }
    return Inside(First(key + "/"), key + "/") ? Kind::kFolder : Kind::kMissing;
  }
  bool List(const std::string& folder, std::vector<std::string>& names) const override {
    names.clear();
    if (Kind_Of(folder) != Kind::kFolder) {
      return platform::Fail(platform::Quoted(folder_ + folder) + " is no folder of the archive");
    }
    const std::string key = Key(folder);
    const std::string prefix = key.empty() ? key : key + "/";
    std::set<std::string> listed;  // by key
    for (auto at = First(prefix); Inside(at, prefix); ++at) {
      // Keys keep the length and the separators of the names.
      const size_t end = std::min(at->name.find('/', prefix.size()), at->name.size());
      if (listed.insert(at->key.substr(prefix.size(), end - prefix.size())).second) {
        names.push_back(at->name.substr(prefix.size(), end - prefix.size()));
      }
    }
    return true;
  }
  int64_t Size(const std::string& path) const override {
    const Item* item = File_Item(path);
    return item == nullptr ? -1 : static_cast<int64_t>(entries_[item->entry].bytes.size());
  }
  bool Read(const std::string& path, std::string& bytes) const override {
    const Item* item = File_Item(path);
    if (item == nullptr) {
      return platform::Fail(platform::Quoted(folder_ + path) + " is no file of the archive");
    }
    bytes = entries_[item->entry].bytes;
    return true;
  }

 private:
  struct Item {
    std::string key, name;  // below the package folder
    bool file;
    size_t entry;
  };
  using Items = std::vector<Item>;
  Items::const_iterator First(const std::string& key) const {
    return std::lower_bound(items_.begin(), items_.end(), key,
                            [](const Item& item, const std::string& k) { return item.key < k; });
  }
  bool Inside(Items::const_iterator at, const std::string& prefix) const {
    return at != items_.end() && at->key.compare(0, prefix.size(), prefix) == 0;
  }
  const Item* File_Item(const std::string& path) const {
    const std::string key = Key(path);
    const auto found = First(key);
    return found != items_.end() && found->key == key && found->file ? &*found : nullptr;
  }

  std::string folder_;
  std::vector<Zip_Entry> entries_;
  Items items_;
};

// The package folder of the archive: its top when package.ini stands there,
// else the one folder at its top that holds package.ini.
bool Find_Root(const std::string& given, const std::vector<Zip_Entry>& entries, std::string& root,
               std::string& error) {
  std::map<std::string, std::string> folders;  // by key, each with its name
  for (const Zip_Entry& e : entries) {
    const std::string key = Key(e.name);
    if (key == Key(kIniName)) {
      root.clear();
      return true;
    }
    const size_t slash = key.find('/');
    if (slash == std::string::npos ||
        key.compare(slash + 1, std::string::npos, Key(kIniName)) != 0) {
      continue;
    }
    folders.emplace(key.substr(0, slash), e.name.substr(0, slash + 1));
  }
  if (folders.size() == 1) {
    root = folders.begin()->second;
    return true;
  }
  if (folders.empty()) {
    error = platform::Quoted(given) + " holds no " + kIniName +
            ", neither at its top nor in a folder at its top; it is not a package";
    return false;
  }
  std::string list;
  for (const auto& folder : folders) list += (list.empty() ? "" : ", ") + folder.second;
  error = platform::Quoted(given) + " holds several package folders (" + list +
          "); a package archive holds one";
  return false;
}

}  // namespace

Zip_Limits Package_Zip_Limits() {
  Zip_Limits limits;
  limits.file = kMaxFileSize;
  limits.total = kMaxPackageSize;
  limits.archive = kMaxPackageSize + kArchiveOverhead;
  limits.ratio = kMaxRatio;
  limits.ratio_floor = kRatioFloor;
  return limits;
}

std::unique_ptr<Source> Memory_Source(const std::string& folder, std::vector<Zip_Entry> entries) {
  return std::make_unique<Memory_Files>(folder, std::move(entries), std::string());
}

bool Is_Package_Archive(const std::string& given) {
  return !platform::Is_Folder(given) && Is_Zip_File(given);
}

std::unique_ptr<Source> Open_Source(const std::string& given, std::string& error) {
  if (platform::Is_Folder(given)) return std::make_unique<Folder_Source>(given);
  if (!platform::Path_Exists(given)) {
    error = platform::Quoted(given) + " is neither a package folder nor a zip archive";
    return nullptr;
  }
  std::vector<Zip_Entry> entries;
  std::string root;
  if (!Read_Zip_File(given, Package_Zip_Limits(), entries, error) ||
      !Find_Root(given, entries, root, error)) {
    return nullptr;
  }
  std::string inside = root;
  std::replace(inside.begin(), inside.end(), '/', '\\');
  return std::make_unique<Memory_Files>(given + "\\" + inside, std::move(entries), root);
}

}  // namespace package
