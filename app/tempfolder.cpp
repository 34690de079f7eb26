#include "app/tempfolder.h"

#include "platform/env.h"
#include "platform/path.h"

TTempFolder::TTempFolder(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
  // An unset variable expands to the reference itself.
  path_ = platform::Expand_Environment("%temp%");
  if (path_ == "%temp%") path_ = platform::Expand_Environment("%tmp%");
  if (path_ == "%tmp%") {
    // Windows keeps the unexpanded text; on POSIX it would name no folder.
    const std::string fallback = platform::Posix_Temp_Folder();
    if (!fallback.empty()) path_ = fallback;
  }
  path_ = platform::With_Trailing_Separator(path_);
}
