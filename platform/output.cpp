/*
 * Deletes the stale file first, since exclusive creation refuses an existing name.
 */
#include "platform/output.h"

#include "platform/file.h"

namespace platform {

Fresh_File_Output::Fresh_File_Output(const std::string& path) {
  if (!Delete_File(path)) return;
  out_ = OutStream(File::Create_Exclusive(path));
}

}  // namespace platform
