// The tempfolder unit: TTempFolder, a non-visual component that finds the
// user's temporary folder when it is created.
#pragma once

#include <string>

#include "vcl/vcl.h"

class TTempFolder : public vcl::TComponent {
 public:
  // Finds the folder as the library does (platform::Temp_Folder): TEMP,
  // else TMP; where neither is set, "C:\" on Windows and TMPDIR, else
  // /tmp, on POSIX. Creates, reserves and deletes nothing.
  explicit TTempFolder(vcl::TComponent* AOwner);

  // The temporary folder, ending with a separator; set once, by the constructor.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
