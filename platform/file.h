// Files of the game and of the scratch workspace. Every function takes a game
// path (see path.h) and reports failure through its result; none throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file of the operating system, without buffering. Move-only.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading. Every failure of the functions below
  // leaves its reason in platform::Error() (error.h).
  static File Open_Read(const std::string& path);
  // Creates a file for writing, or truncates an existing one.
  static File Create(const std::string& path);
  // Creates a new file for writing, mode 0600, failing when anything (a
  // file, or a symbolic link, dangling or not) already stands at the path.
  static File Create_Exclusive(const std::string& path);
  // Opens or creates a file for reading and writing without truncating it,
  // refusing a symbolic link (mode 0600 when created); used for the lock file.
  static File Open_Lock(const std::string& path);

  bool Is_Open() const { return handle_ != kClosed; }
  // Length of the file in bytes, or -1.
  int64_t Size() const;
  // Reads up to `n` bytes at `offset`; returns the count read (short at the end).
  size_t Read_At(int64_t offset, void* buffer, size_t n) const;
  // Writes all `n` bytes at the current end of what was written so far.
  bool Write(const void* data, size_t n);
  // Pushes written data to the disk.
  bool Sync();
  // Closes the file; false when the system reports an error.
  bool Close();

  intptr_t Native_Handle() const { return handle_; }
  // `path` names the file in failure reasons.
  static File From_Native_Handle(intptr_t handle, std::string path) {
    return File(handle, std::move(path));
  }
  // The path the file was opened by, as the caller gave it.
  const std::string& Path() const { return path_; }

 private:
  static constexpr intptr_t kClosed = -1;
  File(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  intptr_t handle_ = kClosed;
  std::string path_;
};

// Reads the whole file into `out`; false when it cannot be opened or read.
bool Read_Whole_File(const std::string& path, std::string& out);
// True when something stands at the path.
bool Path_Exists(const std::string& path);
// Deletes a file; false when it existed and could not be deleted. A missing
// file counts as deleted.
bool Delete_File(const std::string& path);
// Copies `from` over `to` (created or overwritten) in blocks.
bool Copy_File(const std::string& from, const std::string& to);

// Pieces of the safe replacement (replace.h), per operating system.
namespace detail {
// The file that a replacement of `native` must write: the target of a
// symbolic link, otherwise `native` itself.
std::string Final_Target(const std::string& native);
// Whether the target exists, and whether it may be written.
struct Target_State {
  bool exists = false;
  bool read_only = false;
  unsigned mode = 0;  // permission bits (POSIX)
};
Target_State Query_Target(const std::string& native);
// Gives the newly written file the permission bits the target had, or those
// a new file gets by default.
bool Apply_Mode(File& file, const Target_State& target);
// Renames `from` over `to`, replacing it in one step.
bool Rename_Over(const std::string& from, const std::string& to);
// Creates a unique file beside `native_target`, exclusively; fills `name`.
File Create_Temp_Beside(const std::string& native_target, std::string& name);
bool Remove_Native(const std::string& native);
}  // namespace detail

}  // namespace platform
