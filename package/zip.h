// Zip archives, as modders ship packages: read whole into memory and checked
// before any of it is used. Only what an honest archive of a package folder
// holds is taken: plain files and folders under names that stay inside the
// archive, stored or deflated, each local header agreeing with the central
// directory, the entries laid out one after the other with nothing between,
// before or after them, every CRC right and every size within the bounds.
// Anything else (zip64, several disks, encryption, links, names with "..",
// absolute names, drive letters, backslashes, control characters, names
// given twice, also in another case) is refused with the archive's name, the
// entry's and the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace package {

struct Zip_Limits {
  uint64_t archive = 0;      // the archive's own size
  uint64_t file = 0;         // one entry's unpacked size
  uint64_t total = 0;        // all entries' unpacked sizes together
  uint64_t ratio = 0;        // unpacked bytes per packed byte of one entry...
  uint64_t ratio_floor = 0;  // ...once it unpacks to more than this
};

struct Zip_Entry {
  std::string name;  // as the archive names it: '/' between components, a folder's ends with '/'
  bool folder = false;
  std::string bytes;  // what the entry unpacks to; empty for a folder
};

// Reads and checks the archive held in `bytes`; `shown` names it in the
// reasons. True with every entry, in the order of the central directory.
// False with "<shown>: <reason>" or "<shown>: entry "<name>": <reason>" in
// `error` and `entries` empty. Nothing is allocated beyond the archive, the
// limits and the entries' names.
bool Read_Zip(const std::string& bytes, const std::string& shown, const Zip_Limits& limits,
              std::vector<Zip_Entry>& entries, std::string& error);

// The same for the zip file at `path`; one larger than `limits.archive` is
// refused before it is read.
bool Read_Zip_File(const std::string& path, const Zip_Limits& limits,
                   std::vector<Zip_Entry>& entries, std::string& error);

// True when the file at `path` starts as a zip archive does (a local header,
// or the end record of an empty archive).
bool Is_Zip_File(const std::string& path);

}  // namespace package
