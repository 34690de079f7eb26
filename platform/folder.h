// Folders: what stands at a path, making folders and removing a folder with
// everything below it. Paths are game paths (see path.h).
#pragma once

#include <string>

namespace platform {

// True when the path names a folder (a link to one counts).
bool Is_Folder(const std::string& path);

// Creates the folder and the folders above it that are missing; true when a
// folder stands at the path afterwards (otherwise Error() says why).
bool Make_Folders(const std::string& path);

// Creates a new folder with a name of its own inside `parent`, starting with
// `prefix`, and stores its path (with a trailing separator) in `made`. The
// folder is created exclusively: it is never one that existed before.
// False, with the system's reason set, when it cannot be made.
bool Make_Unique_Folder(const std::string& parent, const std::string& prefix, std::string& made);

// Removes the folder and everything below it, never following a link out of
// it; true when nothing stands at the path afterwards.
bool Remove_Tree(const std::string& path);

}  // namespace platform
