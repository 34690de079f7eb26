// Appending to a record that a person keeps, such as an install log.
#pragma once

#include <string>

namespace platform {

// Appends `text` to the file at `path` (made when it does not exist, mode
// 0644 on POSIX), in one write at the file's end, as several programs
// appending to the same log expect. Only a plain file (or a link to one) is
// written to: a folder, a FIFO or a device is refused. False, with the
// reason in platform::Error(), when the file cannot be written.
bool Append_To_File(const std::string& path, const std::string& text);

}  // namespace platform
