// Content hashes: xxHash's 64-bit XXH3 of a file's bytes, which tells one
// version of a game file from another at the speed of reading it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct Content_Hash {
  uint64_t size = 0;
  uint64_t hash = 0;
  bool operator==(const Content_Hash& o) const { return size == o.size && hash == o.hash; }
  bool operator!=(const Content_Hash& o) const { return !(*this == o); }
};

// The hash of `bytes`.
uint64_t Hash_Bytes(const std::string& bytes);
// The hash of the file at the game path `path`, read in blocks; false, with
// the reason set, when it cannot be read to its end.
bool Hash_File(const std::string& path, Content_Hash& out);

// 16 lower-case hex digits, and back (false for anything else).
std::string Hex64(uint64_t value);
bool Parse_Hex64(const std::string& text, uint64_t& value);

}  // namespace platform
