#include "platform/folder_lock.h"

#include "platform/path.h"

namespace platform {

bool Folder_Lock::Acquire(const std::string& path, int wait_ms) {
  return lock_.Acquire(Native_Path(path), path, wait_ms);
}

}  // namespace platform
