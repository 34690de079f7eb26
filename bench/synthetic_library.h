// The synthetic scenery library the benchmarks edit: `entries` entries of
// `size` data bytes each, named like tile gobs, laid out as the library
// writes them (every block at a multiple of 32).
#pragma once

#include <cstdint>
#include <string>

#include "gsl/toolkit/bytes.h"
#include "platform/format.h"

namespace bench {

inline std::string Synthetic_Library(int entries, int size) {
  std::string header = std::string("BSGIAB3", 8);
  std::string directory, data;
  const uint32_t start = 32 * (static_cast<uint32_t>(entries) + 1);
  for (int i = 0; i < entries; ++i) {
    data.resize((data.size() + 31) & ~size_t{31}, '\0');
    const uint32_t offset = start + static_cast<uint32_t>(data.size());
    data.append(static_cast<size_t>(size), static_cast<char>('a' + i % 26));
    std::string entry;
    gsl::Append_U32(entry, offset);
    gsl::Append_U32(entry, static_cast<uint32_t>(size));
    gsl::Append_U32(entry, static_cast<uint32_t>(size));
    std::string name = platform::Format("%5.5x.gob", i * 2);
    name.resize(20, '\0');
    directory += entry + name;
  }
  gsl::Append_U32(header, 100);
  gsl::Append_U32(header, static_cast<uint32_t>(entries));
  gsl::Append_U32(header, start + static_cast<uint32_t>(data.size()));
  gsl::Append_U32(header, 2560);
  return header + directory + std::string(8, '\0') + data;
}

}  // namespace bench
