// What stands at a path, seen without following links, and the few steps a
// transaction on a game folder takes beyond replacing files: a rename that
// must find its target free, a folder made or removed only when empty, and
// a check that a path stays inside a folder through plain folders alone.
// Paths here are native paths spelt exactly as on the disk: no component is
// matched without regard to case (see Exact_Native_Path).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct File_State {
  enum Kind { kMissing, kFile, kFolder, kLink, kOther };
  Kind kind = kMissing;
  uint64_t volume = 0, index = 0, size = 0;
  uint64_t modified = 0;  // modification time, nanoseconds (POSIX) or 100 ns (Windows)
  uint64_t changed = 0;   // change time: also moves when the file is renamed or linked
  uint32_t links = 0;     // names of the file
};

// The state of what stands at the native path `native` (a link as itself).
// False, with the reason set, only when the system cannot tell; a missing
// path gives true and kMissing.
bool State_Of_Path(const std::string& native, File_State& state);

// One version of a file: the same file (volume and index) with the same size
// and modification time. A rename or a new name changes the change time but
// not the version.
bool Same_Version(const File_State& a, const File_State& b);
// The same file: volume and index.
bool Same_File_State(const File_State& a, const File_State& b);

// The native path of `relative` (a game path relative to the folder) inside
// the native folder `native_folder`, spelt as given: separators made native,
// no component matched without regard to case.
std::string Exact_Native_Path(const std::string& native_folder, const std::string& relative);

// `relative` (inside the native folder `native_folder`) with each component
// that exists spelt as the disk spells it. On POSIX, where names are matched
// exactly, `relative` itself; on Windows, where a name matches whatever its
// case, the names the file system keeps.
std::string Disk_Spelling(const std::string& native_folder, const std::string& relative);

// True when every folder from `native_folder` down to `relative`'s folder
// part is a plain folder (no link, no reparse point) and stays inside
// `native_folder` (their real paths compared); `relative` itself may be
// missing, but a folder part that is missing gives false. The reason in
// `why` otherwise.
bool Plain_Folders_Inside(const std::string& native_folder, const std::string& relative,
                          std::string& why);

// Renames `from` to `to` (native paths) in one step only when nothing stands
// at `to`; false, with the reason set, otherwise. Pushes nothing to the disk.
bool Rename_No_Replace(const std::string& from, const std::string& to);
// Renames `from` over `to` (native paths) in one step.
bool Rename_Native(const std::string& from, const std::string& to);
// Deletes the file (not a folder) at the native path; a missing one counts
// as deleted.
bool Delete_Native(const std::string& native);
// Makes the one folder `native` (its parent must exist); false, with the
// reason set, when anything stands there already or it cannot be made.
bool Make_One_Folder(const std::string& native);
// Removes the folder `native` when it is empty, never anything inside it;
// `removed` tells whether it went (a folder that is not empty stays, and is
// no failure). False, with the reason set, for another failure.
bool Remove_Empty_Folder(const std::string& native, bool& removed);
// Pushes the folder's entries (renames, new and deleted names) to the disk,
// the one folder flush there is. A file system that cannot push a folder is
// no failure; an I/O error is: callers flush before a commit point (a
// journal state, a command counted as done), where a rename the disk may
// lose must stop the command.
bool Sync_Native_Folder(const std::string& native_folder);
// The same flush after a commit point, where a failure is deliberately not
// one: the safe replacement has renamed its new copy over the file, so the
// edit stands whatever the flush gives, and reporting it as failed would
// say a finished edit was not made. Sets no reason; counted for the crash
// hook and the trace (Op::Sync_Folder), never made to fail by the hook.
void Sync_Native_Folder_After_Commit(const std::string& native_folder);

}  // namespace platform
