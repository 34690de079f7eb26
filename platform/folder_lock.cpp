/*
 * Takes the lock through File_Lock on the native path, describing it by the game path.
 */
#include "platform/folder_lock.h"

#include "platform/error.h"
#include "platform/path.h"

namespace platform {

bool Folder_Lock::Acquire(const std::string& path, int wait_ms) {
  return lock_.Acquire(Native_Path(path), "the folder of " + Quoted(path), wait_ms);
}

}  // namespace platform
