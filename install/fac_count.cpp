/*
 * Derives an expected edit count from two flag lines of a record. Both counters share Read_Flags
 * and start from one edit that needs no flag; a short record leaves the flags invalid and becomes
 * -1.
 */
#include "install/fac_count.h"

#include <vector>

#include "platform/format.h"

namespace install {

namespace {
constexpr size_t kRequiredLines = 12;
constexpr size_t kQcFlagLine = 6;  // 0-based: line 7
constexpr size_t kCsvFlagLine = 7;

struct Flags {
  bool valid = false;
  bool quick_combat = false;
  bool table = false;
};

Flags Read_Flags(const std::string& record) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < record.size()) {
    size_t end = record.find('\n', start);
    // A last line without a line feed still counts, while a final line feed adds no empty line:
    // "a\nb" and "a\nb\n" both give two.
    if (end == std::string::npos) end = record.size();
    lines.push_back(record.substr(start, end - start));
    start = end + 1;
  }
  Flags flags;
  if (lines.size() < kRequiredLines) return flags;
  flags.valid = true;
  flags.quick_combat = platform::Parse_Int(lines[kQcFlagLine].c_str()) != 0;
  flags.table = platform::Parse_Int(lines[kCsvFlagLine].c_str()) != 0;
  return flags;
}
}  // namespace

int Add_FAC_Edits(const std::string& record) {
  const Flags flags = Read_Flags(record);
  if (!flags.valid) return -1;
  return 1 + (flags.quick_combat ? 1 : 0) + (flags.table ? 1 : 0);
}

int Remove_FAC_Edits(const std::string& record) {
  const Flags flags = Read_Flags(record);
  if (!flags.valid) return -1;
  // Quick combat counts twice here, so both flags give 4, against 3 when adding.
  return 1 + (flags.quick_combat ? 2 : 0) + (flags.table ? 1 : 0);
}

}  // namespace install
