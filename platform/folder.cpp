#include "platform/folder.h"

#include <filesystem>
#include <random>

#include "platform/format.h"
#include "platform/path.h"

namespace platform {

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
  return Is_Folder(path);
}

bool Make_Unique_Folder(const std::string& parent, const std::string& prefix, std::string& made) {
  made.clear();
  std::random_device device;
  std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device());
  const std::string folder = With_Trailing_Separator(parent);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        folder + prefix + Format("%016llx", static_cast<unsigned long long>(generator()));
    std::error_code error;
    // create_directory reports false, without an error, when the name exists.
    if (fs::create_directory(Native(candidate), error)) {
      made = With_Trailing_Separator(candidate);
      return true;
    }
    if (error) return false;
  }
  return false;
}

bool Remove_Tree(const std::string& path) {
  std::error_code error;
  const fs::path native = Native(path);
  fs::remove_all(native, error);
  return !fs::exists(fs::symlink_status(native, error));
}

}  // namespace platform
