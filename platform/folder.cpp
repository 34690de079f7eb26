/*
 * Tests for, makes and removes folders, with Win32 calls on Windows and std::filesystem elsewhere;
 * the preprocessor picks one of the two sets of functions. Making a path and removing a tree are
 * judged by what stands on the disk afterwards, not by the results of the single steps. A folder
 * of a new name instead relies on the create call refusing a name that is taken. Failing calls
 * leave their reason in the last error or errno, which has to survive until Fail_System runs.
 */
#include "platform/folder.h"

#include <cerrno>
#include <random>

#include "platform/error.h"
#include "platform/format.h"
#include "platform/path.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/encoding.h"
#else
#include <filesystem>
#endif

namespace platform {

namespace {
// A name of its own for a new folder, tried until one is free.
class Folder_Names {
 public:
  // Two draws of 32 bits fill the 64-bit seed. The generator is seeded from `device_`, which
  // therefore has to stay declared before it: members are initialised in the order of declaration.
  Folder_Names() : generator_((static_cast<uint64_t>(device_()) << 32) ^ device_()) {}
  std::string Next() { return Format("%016llx", static_cast<unsigned long long>(generator_())); }

 private:
  std::random_device device_;
  std::mt19937_64 generator_;
};

// `path` without the separators at its end.
std::string Without_Trailing_Separators(std::string path) {
  while (path.size() > 1 && Is_Separator(path.back())) path.pop_back();
  return path;
}
}  // namespace

#ifdef _WIN32

namespace {
DWORD Attributes(const std::string& path) {
  return GetFileAttributesW(Wide_Path(Native_Path(path)).c_str());
}

// Removes what stands at `path`: a file, a link (never what it points to)
// or a folder with everything below it.
void Remove_Entry(const std::string& path) {
  const std::wstring wide = Wide_Path(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(wide.c_str());
    return;
  }
  // The content of a folder link belongs to its target, so it is not listed; RemoveDirectoryW
  // below then takes away the link alone.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide_Path(path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = Utf8(found.cFileName);
        // Without this test the recursion would enter the same folder again through "." and climb
        // to its parent through "..".
        if (name != "." && name != "..") Remove_Entry(path + "\\" + name);
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
  }
  RemoveDirectoryW(wide.c_str());
}
}  // namespace

bool Is_Folder(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Make_Folders(const std::string& path) {
  const std::string folder = Without_Trailing_Separators(path);
  if (folder.empty() || Is_Folder(folder)) return !folder.empty();
  const std::string parent = Without_Trailing_Separators(Folder_Part(folder));
  // Stops at a drive ("C:") or at the top of a relative path.
  if (!parent.empty() && parent != folder && !(parent.size() == 2 && parent[1] == ':')) {
    // The result is not needed: when the parent could not be made, creating the folder below fails
    // too and reports it.
    Make_Folders(parent);
  }
  CreateDirectoryW(Wide_Path(Native_Path(folder)).c_str(), nullptr);
  // Taken before Is_Folder, whose own query can overwrite the last error. A folder that another
  // process made meanwhile counts as success.
  const DWORD code = GetLastError();
  if (Is_Folder(folder)) return true;
  SetLastError(code);
  return Fail_System("cannot make the folder", folder);
}

bool Make_Unique_Folder(const std::string& parent, const std::string& prefix, std::string& made) {
  made.clear();
  Folder_Names names;
  const std::string folder = With_Trailing_Separator(parent);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folder + prefix + names.Next();
    if (CreateDirectoryW(Wide_Path(Native_Path(candidate)).c_str(), nullptr)) {
      made = With_Trailing_Separator(candidate);
      return true;
    }
    // Only a taken name is worth another try; any other error would meet the next name as well.
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) {
      return Fail_System("cannot make a folder in", parent);
    }
  }
  return Fail(Error_Kind::Conflict, "cannot make a folder of a new name in " + Quoted(parent));
}

bool Remove_Tree(const std::string& path) {
  const std::string native = Without_Trailing_Separators(Native_Path(path));
  Remove_Entry(native);
  return GetFileAttributesW(Wide_Path(native).c_str()) == INVALID_FILE_ATTRIBUTES;
}

#else

namespace fs = std::filesystem;

namespace {
fs::path Native(const std::string& path) {
  return fs::path(Native_Path(path));
}
}  // namespace

bool Is_Folder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(Native(path), error);
}

bool Make_Folders(const std::string& path) {
  std::error_code error;
  fs::create_directories(Native(path), error);
  if (Is_Folder(path)) return true;
  // When the library reports no error and still no folder stands there, ENOTDIR gives Fail_System
  // a reason to show.
  errno = error ? error.value() : ENOTDIR;
  return Fail_System("cannot make the folder", path);
}

bool Make_Unique_Folder(const std::string& parent, const std::string& prefix, std::string& made) {
  made.clear();
  Folder_Names names;
  const std::string folder = With_Trailing_Separator(parent);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folder + prefix + names.Next();
    std::error_code error;
    // create_directory reports false, without an error, when the name exists.
    if (fs::create_directory(Native(candidate), error)) {
      made = With_Trailing_Separator(candidate);
      return true;
    }
    if (error) {
      errno = error.value();  // the failing call's own reason
      return Fail_System("cannot make a folder in", parent);
    }
  }
  return Fail(Error_Kind::Conflict, "cannot make a folder of a new name in " + Quoted(parent));
}

bool Remove_Tree(const std::string& path) {
  std::error_code error;
  // The separators have to go first: on POSIX systems "link/" names the folder behind the link,
  // "link" the link itself.
  const fs::path native = Native(Without_Trailing_Separators(path));
  fs::remove_all(native, error);
  // Looks at the entry itself, so a link left behind still counts as standing there even when its
  // target is gone.
  return !fs::exists(fs::symlink_status(native, error));
}

#endif

}  // namespace platform
