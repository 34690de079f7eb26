// What a transaction over a game folder needs beyond reading and replacing
// files: second names for a file (hard links), renames that replace their
// target, the identity of a file, the entries of a folder and the process's
// own ID. Every function takes game paths (see path.h), reports failure
// through its result and leaves the system's reason in errno (POSIX) or the
// thread's last error (Windows); none throws.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Gives the file at `existing` the second name `link_path`, which must be
// free. False where the file system has no hard links, or refuses one.
bool Hard_Link(const std::string& existing, const std::string& link_path);
// Renames `from` to `to` in one step, replacing a file that stands at `to`.
bool Rename_File(const std::string& from, const std::string& to);
// Copies the file at `from` to the new file `to` (created exclusively, with
// the permission bits of `from` on POSIX) and pushes it to the disk.
bool Copy_File_Synced(const std::string& from, const std::string& to);
// True when both paths name one and the same file (two names of one file).
bool Same_File(const std::string& a, const std::string& b);
// The same, with symbolic links followed: true when an edit through either
// path would write one and the same file.
bool Same_Target(const std::string& a, const std::string& b);
// True when a symbolic link (or another reparse point) stands at the path.
bool Is_Symbolic_Link(const std::string& path);
// True when the file at the path exists and may not be written.
bool Is_Read_Only(const std::string& path);
// The names of the entries of a folder, without "." and ".."; false when
// the folder cannot be read.
bool List_Folder(const std::string& folder, std::vector<std::string>& names);

}  // namespace platform
