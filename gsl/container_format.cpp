// Gob containers read and checked: the header and directory parsed, the
// faults that make a file no container (or no one-entry gob) that the entry
// operations can edit safely, the empty tile gob, and the small reads of
// the entry count and names.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gsl/internal/gob_file.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/scratch.h"
#include "platform/error.h"
#include "platform/stream.h"

namespace gsl {
namespace gob_file {

namespace {

uint64_t Round_Up_32(uint64_t n) {
  return (n + 31) & ~uint64_t{31};
}

// Whether `a`'s block comes no later than `b`'s: by offset, then by reach.
bool Block_Before(const Entry& a, const Entry& b) {
  return a.Offset() != b.Offset() ? a.Offset() < b.Offset() : Reach(a) <= Reach(b);
}

// Whether `after`, whose block comes no earlier, starts inside `before`'s.
bool Overlap(const Entry& before, const Entry& after) {
  return after.Offset() < uint64_t{before.Offset()} + Round_Up_32(Reach(before));
}

std::string Overlap_Fault(const Entry& before, const Entry& after) {
  return "entries " + platform::Quoted(before.Name()) + " and " + platform::Quoted(after.Name()) +
         " overlap";
}

// Whether no entry starts inside another's block, for entries that lie
// inside a file of `size` bytes at multiples of 32, without sorting them: a
// bit per 32 bytes marks the blocks. A block of a nonzero reach may share no
// 32 bytes with another; an entry of no reach may not start inside one. A
// file too large for the bits (above 512 MB) is left to the sort.
bool Blocks_Apart(const Container& c, uint64_t size) {
  const uint64_t units = size / 32 + 1;
  if (units > (uint64_t{1} << 24)) return false;
  std::vector<uint64_t> covered((units + 63) / 64), starts((units + 63) / 64);
  const auto test = [](const std::vector<uint64_t>& bits, uint64_t i) {
    return (bits[i / 64] >> (i % 64) & 1) != 0;
  };
  for (const Entry& e : c.entries) {
    const uint64_t first = e.Offset() / 32, end = first + Round_Up_32(Reach(e)) / 32;
    if (first == end) continue;
    starts[first / 64] |= uint64_t{1} << (first % 64);
    for (uint64_t i = first; i < end;) {
      // A word at a time where the block covers it whole.
      const uint64_t bit = i % 64, n = std::min<uint64_t>(64 - bit, end - i);
      const uint64_t mask = (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << bit;
      if ((covered[i / 64] & mask) != 0) return false;
      covered[i / 64] |= mask;
      i += n;
    }
  }
  for (const Entry& e : c.entries) {
    const uint64_t at = e.Offset() / 32;
    if (Reach(e) == 0 && at < units && test(covered, at) && !test(starts, at)) return false;
  }
  return true;
}

}  // namespace

// Reads the header and directory; false for a file too short to hold them.
bool Parse(const Plan& source, Container& container) {
  if (source.Size() < kHeaderSize) return false;
  container.header = source.Read(0, kHeaderSize);
  container.count = Load_U32(&container.header[kCountOffset]);
  container.data_end = Load_U32(&container.header[kDataEndOffset]);
  if (container.Directory_End() > source.Size()) return false;
  // The entries are the directory's bytes as stored, read in place.
  static_assert(sizeof(Entry) == kEntrySize, "an entry is its 32 bytes");
  container.entries.resize(container.count);
  source.Read_Into(kHeaderSize, static_cast<size_t>(kEntrySize) * container.count,
                   container.entries.empty() ? nullptr : container.entries[0].raw.data());
  return true;
}

// Why the bytes of `source` are no container that the entry operations can
// edit safely; empty when they are one. Every edit of a container that
// passes yields one that passes, and no copy then needs zero bytes beyond the
// file's end except the padding after the last block:
// - the header and the directory with its gap lie inside the file;
// - the data end lies inside the file and past the directory, so that an
//   added block never lands in the directory;
// - every entry's data starts in the data area at a multiple of 32 and ends,
//   by either length, inside the file and at most at the data end rounded up
//   to a multiple of 32 (files whose data end was lowered by the whole last
//   block when it was removed are still accepted);
// - no entry's data starts inside another entry's block (its data by either
//   length, rounded up to a multiple of 32), which removal relies on when it
//   moves the later blocks down.
std::string Fault_Of(const Plan& source, Container& c) {
  const uint64_t size = source.Size();
  if (size < kHeaderSize) {
    return "it is " + std::to_string(size) + " bytes long, too short for the header";
  }
  if (source.Read(0, sizeof kMagic) != std::string(kMagic, sizeof kMagic)) {
    return "it does not start with \"BSGIAB3\"";
  }
  const uint32_t count = Load_U32(&source.Read(kCountOffset, 4)[0]);
  const uint64_t data_start = uint64_t{kEntrySize} * (uint64_t{count} + 1);
  if (data_start > size) {
    return "its directory of " + std::to_string(count) + " entries runs beyond the file";
  }
  if (!Parse(source, c)) return "its directory cannot be read";
  if (c.data_end > size) {
    return "its data end " + std::to_string(c.data_end) + " lies beyond the end of the file";
  }
  if (c.data_end + uint64_t{kEntrySize} <= data_start) {
    return "its data end " + std::to_string(c.data_end) + " lies inside its directory";
  }
  const uint64_t area_end = Round_Up_32(c.data_end);
  // One pass checks every entry and whether the blocks already lie in the
  // order of the directory; the reasons are only made for a fault.
  bool in_order = true;
  for (size_t i = 0; i < c.entries.size(); ++i) {
    const Entry& entry = c.entries[i];
    const uint64_t offset = entry.Offset();
    const uint64_t end = offset + Reach(entry);
    if (offset < data_start || offset % 32 != 0 || end > size || end > area_end) {
      const std::string named = "entry " + platform::Quoted(entry.Name());
      if (offset < data_start) return named + " starts inside the directory";
      if (offset % 32 != 0) return named + " does not start at a multiple of 32";
      if (end > size) return named + " ends beyond the file";
      return named + " ends beyond the data end";
    }
    if (i > 0 && !Block_Before(c.entries[i - 1], entry)) in_order = false;
  }
  if (in_order) {
    for (size_t i = 1; i < c.entries.size(); ++i) {
      if (Overlap(c.entries[i - 1], c.entries[i])) {
        return Overlap_Fault(c.entries[i - 1], c.entries[i]);
      }
    }
    return std::string();
  }
  if (!Blocks_Apart(c, size)) {
    // The blocks in the order of their offsets (equal ones by their reach,
    // then by their place in the directory): the first that starts inside
    // the one before names the fault.
    std::vector<uint32_t> by_offset(c.entries.size());
    for (uint32_t i = 0; i < by_offset.size(); ++i) by_offset[i] = i;
    std::sort(by_offset.begin(), by_offset.end(), [&](uint32_t a, uint32_t b) {
      const Entry& x = c.entries[a];
      const Entry& y = c.entries[b];
      if (x.Offset() != y.Offset()) return x.Offset() < y.Offset();
      return Reach(x) != Reach(y) ? Reach(x) < Reach(y) : a < b;
    });
    for (size_t i = 1; i < by_offset.size(); ++i) {
      const Entry& before = c.entries[by_offset[i - 1]];
      const Entry& after = c.entries[by_offset[i]];
      if (Overlap(before, after)) return Overlap_Fault(before, after);
    }
  }
  return std::string();
}

// Why a container is no one-entry gob: one entry, its data at offset 64, its
// two lengths equal and the data end just past its data.
std::string One_Entry_Fault_Of(const Plan& source, Container& c) {
  std::string fault = Fault_Of(source, c);
  if (!fault.empty()) return fault;
  if (c.count != 1) return "it holds " + std::to_string(c.count) + " entries, not one";
  const Entry& entry = c.entries[0];
  if (entry.Offset() != kOneEntryDataOffset) return "its entry's data does not start at offset 64";
  if (entry.Length() != entry.Length2()) return "its entry's two lengths differ";
  if (c.data_end != uint64_t{kOneEntryDataOffset} + entry.Length()) {
    return "its data end is not the end of its entry's data";
  }
  return std::string();
}

bool Refuse(const std::string& path, const char* what, const std::string& fault) {
  return platform::Fail(platform::Quoted(path) + " is not " + what + ": " + fault);
}

std::string Header_With(const std::string& header, uint32_t count, uint32_t data_end) {
  std::string out = header;
  Store_U32(&out[kCountOffset], count);
  Store_U32(&out[kDataEndOffset], data_end);
  return out;
}

std::string One_Entry_Header(uint32_t data_end) {
  std::string out(kMagic, sizeof kMagic);
  Append_U32(out, kField8);
  Append_U32(out, 1);
  Append_U32(out, data_end);
  Append_U32(out, kField20);
  return out;
}

bool Opened::Open(const std::string& path, bool one_entry_gob) {
  file = platform::File::Open_Read(path);
  if (!file.Is_Open()) return false;
  source = Plan::Of_File(file);
  if (one_entry_gob) {
    const std::string fault = One_Entry_Fault_Of(source, container);
    return fault.empty() || Refuse(path, kOneEntryGob, fault);
  }
  const std::string fault = Fault_Of(source, container);
  return fault.empty() || Refuse(path, kValidContainer, fault);
}
}  // namespace gob_file

using namespace gob_file;

bool Valid_Entry_Name(const char* name) {
  if (name != nullptr && strnlen(name, kNameField) < kNameField) return true;
  return platform::Fail(platform::Error_Kind::Invalid_Value,
                        "an entry name has at most 19 characters");
}

const std::string& Empty_Tile_Data() {
  // Placeholder record: tag 2, zero position and heading, facility name
  // "bridge", empty facility ID, altitude -9999; then the end marker.
  static const std::string data = [] {
    std::string d;
    Append_U16(d, 2);
    d.append(26, '\0');
    Append_U16(d, 6);
    d += "bridge";
    Append_U16(d, 0);
    d.append(6, '\0');
    Append_U32(d, static_cast<uint32_t>(-9999));
    Append_U16(d, 0);
    return d;
  }();
  return data;
}

std::string Empty_Tile_Gob(const std::string& name) {
  const std::string& data = Empty_Tile_Data();
  std::string bytes = One_Entry_Header(kOneEntryDataOffset + kEmptyTileDataSize);
  Append_U32(bytes, kOneEntryDataOffset);
  Append_U32(bytes, kEmptyTileDataSize);
  Append_U32(bytes, kEmptyTileDataSize);
  std::string field(kNameField, '\0');
  memcpy(&field[0], name.data(), name.size() < kNameField ? name.size() : kNameField - 1);
  bytes += field;
  bytes.append(kGapSize, '\0');
  bytes += data;
  return bytes;
}

int Write_Empty_Gob(const std::string& name, const std::string& output) {
  if (!Valid_Entry_Name(name.c_str())) return 0;
  return Write_Output(output, Empty_Tile_Gob(name));
}

bool Check_Container(const std::string& path) {
  Opened opened;
  return opened.Open(path);
}

bool Check_One_Entry_Gob(const std::string& path) {
  Opened opened;
  return opened.Open(path, true);
}

bool Check_One_Entry_Gob_Bytes(const std::string& path, const std::string& bytes) {
  const std::string fault = One_Entry_Gob_Fault(bytes);
  return fault.empty() || Refuse(path, kOneEntryGob, fault);
}

std::string Container_Fault(const std::string& bytes) {
  Plan plan;
  plan.Add_Bytes(bytes);
  Container c;
  return Fault_Of(plan, c);
}

std::string One_Entry_Gob_Fault(const std::string& bytes) {
  Plan plan;
  plan.Add_Bytes(bytes);
  Container c;
  return One_Entry_Fault_Of(plan, c);
}

bool Lacks_Entry(const std::string& container, const std::string& name) {
  Opened opened;
  return opened.Open(container) && opened.container.Find(name) < 0;
}

int32_t Read_Entry_Count(const std::string& container) {
  platform::InStream in = platform::InStream::Open(container);
  if (!in.Is_Open()) return 0;
  in.Seek(kCountOffset);
  return Read_U32_LE(in);
}

std::string Read_Entry_Name(uint32_t i, const std::string& container) {
  platform::File file = platform::File::Open_Read(container);
  if (!file.Is_Open()) return std::string();
  char field[kNameField] = {};
  file.Read_At(kHeaderSize + 12 + int64_t{kEntrySize} * i, field, kNameField);
  return std::string(field, strnlen(field, kNameField));
}

std::string Read_First_Entry_Name(const std::string& container) {
  return Read_Entry_Name(0, container);
}

}  // namespace gsl
