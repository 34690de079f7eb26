// Where a package's files are read from: its folder, files held in memory,
// or the package folder inside a zip archive, unpacked into memory and checked whole before any of
// it is used (package/zip.h). Paths are relative to the package folder, with
// '\' between components; in an archive they are matched without regard to
// case, as Windows matches a folder's names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "package/zip.h"

namespace package {

class Source {
 public:
  enum class Kind { kMissing, kFile, kFolder, kLink };
  virtual ~Source() = default;
  // The package folder as messages name it, ending with a separator (for an
  // archive, its path and the folder inside it).
  virtual const std::string& Folder() const = 0;
  virtual Kind Kind_Of(const std::string& path) const = 0;
  // The names of the entries of the package folder ("") or of a folder in it.
  virtual bool List(const std::string& folder, std::vector<std::string>& names) const = 0;
  // The file's size, or -1 when it cannot be told.
  virtual int64_t Size(const std::string& path) const = 0;
  // The whole file; false, with the reason in platform::Error(), when it
  // cannot be read.
  virtual bool Read(const std::string& path, std::string& bytes) const = 0;
};

// The package at `given`: a folder, or a zip archive holding the package
// folder (the one with package.ini) at its top or as the one such folder at
// its top. Null, with the reason in `error`, when it is neither, or the
// archive is refused.
std::unique_ptr<Source> Open_Source(const std::string& given, std::string& error);

// A package folder whose files are held in memory, named as a zip archive
// names its entries; `folder` names it in messages.
std::unique_ptr<Source> Memory_Source(const std::string& folder, std::vector<Zip_Entry> entries);

// The bounds a package archive is held to: the package's own limits for a
// file and for all its files, and packing no tighter than text packs.
Zip_Limits Package_Zip_Limits();

// True when `given` names a package archive rather than a folder or a name:
// a file that starts as a zip archive does.
bool Is_Package_Archive(const std::string& given);

}  // namespace package
