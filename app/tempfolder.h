// The tempfolder unit: TTempFolder, a non-visual component that finds the
// user's temporary folder when it is created.
#pragma once

#include <string>

#include "vcl/vcl.h"

class TTempFolder : public vcl::TComponent {
 public:
  // Finds the folder: TEMP, else TMP; where neither is set, on POSIX the
  // folder in TMPDIR, else /tmp. Creates, reserves and deletes nothing.
  explicit TTempFolder(vcl::TComponent* AOwner);

  // The temporary folder, ending with a separator; set once, by the constructor.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
