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

  bool Is_Open() const { return handle_ != kClosed; }
  // Length of the file in bytes, or -1.
  int64_t Size() const;
  // Reads up to `n` bytes at `offset`; returns the count read (short at the end).
  size_t Read_At(int64_t offset, void* buffer, size_t n) const;
  // Writes all `n` bytes at the current end of what was written so far.
  bool Write(const void* data, size_t n);
  // Pushes written data to the disk.
  bool Sync();
  // Asks the system to start writing the `n` bytes at `offset` to the disk
  // without waiting for them, so that a later Sync finds less to do; where
  // the system has no such request, nothing happens.
  void Start_Writeback(int64_t offset, int64_t n);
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
// Copies every byte of `in` (the file `from`) to `out` in blocks. False, with
// the reason, when a write fails or `in` could not be read to its end.
bool Copy_Contents(File& in, File& out, const std::string& from);

// Pieces of the safe replacement (replace.h), per operating system.
namespace detail {
// The file that a replacement of `native` must write: the target of a
// symbolic link, otherwise `native` itself.
std::string Final_Target(const std::string& native);
// Whether the target exists, and who may do what with it.
struct Target_State {
  bool exists = false;
  bool read_only = false;  // no write permission bit, or the read-only attribute
  bool writable = false;   // this process may open it for writing
  std::string why_not;     // the system's reason when it may not
  unsigned mode = 0;       // permission bits (POSIX)
  unsigned owner = 0;      // user and group (POSIX)
  unsigned group = 0;
};
Target_State Query_Target(const std::string& native);
// False when this process may not create and rename files in the folder of
// `native` (a missing folder is not reported here).
bool Folder_Writable(const std::string& native);
// Gives the newly written file what the target had: owner and group where
// permitted, permission bits (POSIX), or attributes and security descriptor
// (Windows); a new target gets what a new file gets by default.
bool Apply_Mode(File& file, const std::string& native_target, const Target_State& target);
// Renames `from` over `to`, replacing it in one step, and pushes the rename
// to the disk.
bool Rename_Over(const std::string& from, const std::string& to);
// Creates a unique file beside `native_target`, exclusively; fills `name`.
File Create_Temp_Beside(const std::string& native_target, std::string& name);
bool Remove_Native(const std::string& native);
#ifdef _WIN32
// Moves `from` over `to`, written through, trying again for a while where a
// reader holds `to` open; `action` names the step in the reason.
bool Move_Replacing(const std::string& from, const std::string& to, const std::string& action);
#endif

// The names of the new copies and lock files beside a file, and their
// cleaning, are debris.h's.

// Pieces of the locks (lock.h), per operating system.
enum class Lock_Attempt { Locked, Busy, In_The_Way, Failed };
// One try, without waiting, at locking the lock file at `native` (created
// when missing); fills `handle`. Failed sets the reason.
Lock_Attempt Try_Lock(const std::string& native, intptr_t& handle);
// The same for the folder `native_folder` itself, where the system can lock
// a folder.
Lock_Attempt Try_Lock_Folder(const std::string& native_folder, intptr_t& handle);
// Removes what stands at a lock path and is not a lock file; false when it
// cannot be removed.
bool Remove_In_The_Way(const std::string& native);
// Deletes the lock file `native` (unless empty) and drops the lock.
void Unlock(intptr_t handle, const std::string& native);
bool Is_Folder(const std::string& native);
// Whether the lock file opened as `handle` is still the file at `native`.
bool Still_At(intptr_t handle, const std::string& native);
// What tells one version of a file from another: every edit renames a new
// file over it, and a change in place changes its size or time.
// A change in place that keeps the size and the modification time (set back
// by its writer) still moves the change time.
struct File_Identity {
  bool exists = false;
  uint64_t volume = 0, index = 0, size = 0, time = 0, changed = 0;
  bool operator==(const File_Identity& o) const {
    return exists == o.exists && volume == o.volume && index == o.index && size == o.size &&
           time == o.time && changed == o.changed;
  }
};
File_Identity Identify(const std::string& native);
}  // namespace detail

}  // namespace platform
