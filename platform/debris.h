// What a process leaves in a folder that others share (its scratch folders
// in the temporary folder, the new copy it writes beside a game file, a lock
// file) carries its owner in its name: the process ID and the time the
// process started, so that any later process can tell that the owner is
// gone (an ID the system gave again belongs to a process that started
// later) and remove what a killed command left.
//
// The names, all made and recognised here: "<prefix><process>-<start>-
// <unique>" for a scratch folder, ".gsl-<process>-<start>-<serial>.<file>.tmp"
// for a new copy of <file>, ".<file>.gsl-lock" for the lock file of the
// edits of <file>, and "kvgob.lck" for the library's lock in the temporary
// folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A process, by its ID and its start time (in the system's own units).
struct Owner {
  long process = 0;
  uint64_t start = 0;  // 0: unknown (a name without it); then the ID alone decides
  bool operator==(const Owner& o) const { return process == o.process && start == o.start; }
};

// The running process.
const Owner& Current_Owner();
// True while the owner runs: a process of that ID exists and started at
// that time; also for an owner of the other system (a Windows program
// under Wine, seen from Linux, and the reverse), which cannot be judged.
bool Alive(const Owner& owner);

// "<prefix><process>-<start>-" for this process.
std::string Owner_Stamp(const std::string& prefix);
// Reads the owner from a name that starts with `prefix`, the process ID and
// the start time (or only the ID, in names of before the start time was
// added) each followed by '-' or `end`; false for any other name.
// `after` receives the offset past the numbers and their separator.
bool Read_Owner(const std::string& name, const std::string& prefix, Owner& owner, size_t& after);

// Creates a new folder of its own inside `parent`, named with `prefix`, this
// process as its owner and a random part, exclusively; stores its path
// (with a trailing separator) in `made`. False, with the reason set.
bool Make_Owned_Folder(const std::string& parent, const std::string& prefix, std::string& made);

// The prefixes of the scratch folders that programs make in the temporary
// folder; every one of them is removed once its owner is gone.
const std::vector<std::string>& Scratch_Folder_Prefixes();

// The name of the library's lock file in the temporary folder.
inline constexpr char kLibraryLockName[] = "kvgob.lck";

// Removes from the folder (a game path) what processes that are gone left
// there: new copies of files, lock files that no one holds, and, in the
// temporary folder, the scratch folders named with one of
// Scratch_Folder_Prefixes() and the library's lock file. What a running
// process owns is left alone. Returns the count of entries removed.
int Remove_Debris(const std::string& folder);

namespace detail {
// The name of a new copy of the file `target_name` that this process writes
// beside it (the safe replacement's): ".gsl-<process>-<start>-<serial>.
// <target_name>.tmp".
std::string New_Copy_Name(const std::string& target_name, unsigned serial);
// Whether `name` is a new copy of `target_name` made by New_Copy_Name (or
// one of the older form without the start time).
bool Is_New_Copy_Of(const std::string& name, const std::string& target_name);
// Deletes the new copies of `native_target` that edits killed before their
// rename left beside it, whoever made them. The caller holds the file's
// edit lock, so none of them is still being written.
void Remove_Left_Copies(const std::string& native_target);
// The lock file beside `native_target` that its edits lock.
std::string Lock_File_Of(const std::string& native_target);
}  // namespace detail

}  // namespace platform
