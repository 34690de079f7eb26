// Inspection of gob containers, for the command line: the facilities of
// every tile, the bytes no entry uses and the container's invariants
// checked. Nothing here writes a file; every number taken from the file is
// held against the file's size before it is used.
#include "cli/inspect.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/format.h"

namespace cli {
namespace inspect {

using gsl::inspect::Container;
using gsl::inspect::Container_File;
using gsl::inspect::Decode_Tile;
using gsl::inspect::Entry;
using gsl::inspect::Facility;
using gsl::inspect::Is_Tile_Name;
using gsl::inspect::Tile_Fault;
using gsl::inspect::Tile_Records;

namespace {

constexpr uint64_t kBlock = 32;  // data blocks start at and are padded to multiples of 32

// Integer division drops the remainder, so adding 31 first rounds up: 33 gives 64 / 32 * 32 = 64,
// while 32 stays 32. Zero stays zero, so an empty entry takes up no block.
uint64_t Round_Up(uint64_t n) {
  return (n + kBlock - 1) / kBlock * kBlock;
}

// The cast matches the argument to %llu on platforms where uint64_t is a different type, such as
// unsigned long.
std::string Decimal(uint64_t n) {
  return platform::Format("%llu", static_cast<unsigned long long>(n));
}

}  // namespace

std::vector<Facility> Read_Facilities(const Container_File& file,
                                      std::vector<std::string>& faults) {
  std::vector<Facility> all;
  for (const Entry& e : file.container().entries) {
    if (!Is_Tile_Name(e.name)) continue;
    Tile_Records records = Decode_Tile(e.name, file.Data(e), e.offset);
    // A fault adds a line but does not skip the tile: the facilities that were decoded along with
    // it are still appended below.
    if (records.fault != Tile_Fault::None) {
      faults.push_back(e.name + ": " + records.fault_text + " at offset " +
                       Decimal(records.fault_offset));
    }
    for (Facility& f : records.facilities) all.push_back(std::move(f));
  }
  return all;
}

// Clips each entry to the area after the directory, sorts the ranges and sweeps over them,
// collecting the holes. With the directory ending at 64, a file of 200 bytes and entries at 64 to
// 100 and 128 to 160, the result is 100 to 128 and 160 to 200.
std::vector<Span> Unused_Spans(const Container& c) {
  // A directory that claims to end past the file is cut to the file size; every range below then
  // clips to nothing and the result is empty.
  const uint64_t start = std::min(c.Directory_End(), c.file_size);
  std::vector<Span> used;
  for (const Entry& e : c.entries) {
    const uint64_t a = std::max<uint64_t>(e.offset, start);
    // Widened to 64 bits before the addition, so that a large offset plus length cannot wrap
    // around in a narrower type and look like a small end.
    const uint64_t b = std::min<uint64_t>(uint64_t{e.offset} + e.length, c.file_size);
    // Drops entries of length zero and entries that lie wholly before the start or past the end of
    // the file.
    if (a < b) used.push_back({a, b});
  }
  std::sort(used.begin(), used.end(),
            [](const Span& x, const Span& y) { return x.start < y.start; });
  std::vector<Span> unused;
  uint64_t at = start;
  for (const Span& s : used) {
    if (s.start > at) unused.push_back({at, s.start});
    // The maximum matters when one entry lies inside another: after 64 to 200, an entry at 96 to
    // 128 must not pull the position back to 128, or bytes in use would be listed as unused.
    at = std::max(at, s.end);
  }
  if (at < c.file_size) unused.push_back({at, c.file_size});
  return unused;
}

// These strings go out as "kind" in the JSON of the check verb, so changing one changes what
// scripts match on.
const char* Problem_Name(Problem_Kind kind) {
  switch (kind) {
    case Problem_Kind::Unreadable:
      return "unreadable";
    case Problem_Kind::Short_Header:
      return "short_header";
    case Problem_Kind::Bad_Magic:
      return "bad_magic";
    case Problem_Kind::Directory_Past_File:
      return "directory_past_file";
    case Problem_Kind::Directory_Past_Data_Start:
      return "directory_past_data_start";
    case Problem_Kind::Name_Unterminated:
      return "name_unterminated";
    case Problem_Kind::Unsorted_Names:
      return "unsorted_names";
    case Problem_Kind::Duplicate_Name:
      return "duplicate_name";
    case Problem_Kind::Misaligned_Data:
      return "misaligned_data";
    case Problem_Kind::Entry_Past_Data_End:
      return "entry_past_data_end";
    case Problem_Kind::Entry_Past_File:
      return "entry_past_file";
    case Problem_Kind::Lengths_Differ:
      return "lengths_differ";
    case Problem_Kind::Overlapping_Data:
      return "overlapping_data";
    case Problem_Kind::Data_End_Past_File:
      return "data_end_past_file";
    case Problem_Kind::Bad_Record:
      return "bad_record";
    case Problem_Kind::No_End_Marker:
      return "no_end_marker";
    case Problem_Kind::Data_After_End_Marker:
      return "data_after_end_marker";
    case Problem_Kind::Duplicate_Facility_Id:
      return "duplicate_facility_id";
  }
  // Reached only by a value that is no enumerator. Leaving out a default label lets compilers that
  // check switches point at a kind added without a name.
  return "unknown";
}

namespace {

// The tests do not exclude one another, so one header can yield several problems. Each has an
// empty entry name, which marks it as concerning the whole container.
void Check_Header(const Container& c, std::vector<Problem>& problems) {
  auto add = [&](Problem_Kind kind, std::string message) {
    problems.push_back({kind, std::string(), std::move(message)});
  };
  // Printable writes a zero byte as \x00, so the expected magic is spelled that way too and the
  // two can be compared by eye.
  if (!c.Magic_Ok()) {
    add(Problem_Kind::Bad_Magic,
        "the magic is \"" + Printable(c.magic) + "\", not \"BSGIAB3\\x00\"");
  }
  if (c.Directory_End() > c.file_size) {
    add(Problem_Kind::Directory_Past_File,
        "the directory of " + Decimal(c.count) + " entries ends at byte " +
            Decimal(c.Directory_End()) + ", past the end of the file at " + Decimal(c.file_size));
  }
  if (c.data_end > c.file_size) {
    add(Problem_Kind::Data_End_Past_File, "the data end " + Decimal(c.data_end) +
                                              " lies past the end of the file at " +
                                              Decimal(c.file_size));
  }
  // An empty container ends at its gap; any other holds its data after it.
  if (c.count > 0 && c.data_end < c.Data_Start()) {
    add(Problem_Kind::Directory_Past_Data_Start, "the directory and its gap end at byte " +
                                                     Decimal(c.Data_Start()) +
                                                     ", past the data end " + Decimal(c.data_end));
  }
}

// Walks the directory in file order. A problem keeps the raw name in its entry field, while the
// message carries the printable form.
void Check_Names(const Container& c, std::vector<Problem>& problems) {
  std::map<std::string, int> seen;
  for (size_t i = 0; i < c.entries.size(); ++i) {
    const Entry& e = c.entries[i];
    const std::string shown = Printable(e.name);
    if (!e.name_terminated) {
      problems.push_back({Problem_Kind::Name_Unterminated, e.name,
                          "the name field of entry " + Decimal(i) + " (" + shown +
                              ") has no terminating zero byte"});
    }
    // Testing for exactly 2 reports a repeated name once, at its second appearance; a third entry
    // of that name adds nothing.
    if (++seen[e.name] == 2) {
      problems.push_back({Problem_Kind::Duplicate_Name, e.name,
                          "the name " + shown + " is in the directory twice"});
    }
    // Each name is held against its direct predecessor only, so a, c, b, d gives one problem, at
    // b. Equal neighbours compare as 0 and are left to the duplicate test above.
    if (i > 0 && strcmp(c.entries[i - 1].name.c_str(), e.name.c_str()) > 0) {
      problems.push_back(
          {Problem_Kind::Unsorted_Names, e.name,
           shown + " follows " + Printable(c.entries[i - 1].name) + ", out of order by name"});
    }
  }
}

// Works in two passes: first each entry by itself against the header's limits, then neighbours by
// offset against each other.
void Check_Data_Ranges(const Container& c, std::vector<Problem>& problems) {
  for (const Entry& e : c.entries) {
    const std::string shown = Printable(e.name);
    auto add = [&](Problem_Kind kind, std::string message) {
      problems.push_back({kind, e.name, shown + ": " + message});
    };
    // Takes the longer of the two lengths, so the limits below hold whichever one a reader uses:
    // offset 64 with lengths 10 and 100 ends at 164.
    const uint64_t end = uint64_t{e.offset} + std::max(e.length, e.length2);
    if (e.length != e.length2) {
      add(Problem_Kind::Lengths_Differ,
          "its two lengths differ (" + Decimal(e.length) + " and " + Decimal(e.length2) + ")");
    }
    if (e.offset % kBlock != 0) {
      add(Problem_Kind::Misaligned_Data,
          "its data starts at " + Decimal(e.offset) + ", not a multiple of 32");
    }
    if (e.offset < c.Data_Start()) {
      add(Problem_Kind::Directory_Past_Data_Start,
          "its data starts at " + Decimal(e.offset) + ", inside the directory and its gap, " +
              "which end at byte " + Decimal(c.Data_Start()));
    }
    // Only the wider breach is reported. With a data end of 160 and a file of 200 bytes, an end of
    // 180 is past the data end and an end of 220 is past the file, but not both.
    if (end > c.file_size) {
      add(Problem_Kind::Entry_Past_File, "its data (" + Decimal(e.offset) + " to " + Decimal(end) +
                                             ") reaches past the end of the file at " +
                                             Decimal(c.file_size));
    } else if (end > c.data_end) {
      add(Problem_Kind::Entry_Past_Data_End, "its data (" + Decimal(e.offset) + " to " +
                                                 Decimal(end) + ") reaches past the data end " +
                                                 Decimal(c.data_end));
    }
  }
  // No entry's data may begin inside another entry's block: removal moves
  // whole blocks.
  std::vector<const Entry*> by_offset;
  // Sorts pointers, because the entries belong to a const container and must stay in directory
  // order.
  for (const Entry& e : c.entries) by_offset.push_back(&e);
  // A stable sort keeps entries with equal offsets in directory order, so the report is the same
  // on every run and names the later one.
  std::stable_sort(by_offset.begin(), by_offset.end(),
                   [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
  for (size_t i = 1; i < by_offset.size(); ++i) {
    const Entry& a = *by_offset[i - 1];
    const Entry& b = *by_offset[i];
    // The whole padded block counts, not just the data: 40 bytes at 64 occupy 64 to 128, so a
    // neighbour at 112 is reported although the data ends at 104, and one at 128 is not.
    if (b.offset < a.offset + Round_Up(a.length)) {
      problems.push_back({Problem_Kind::Overlapping_Data, b.name,
                          Printable(b.name) + ": its data at " + Decimal(b.offset) +
                              " begins inside the data block of " + Printable(a.name) + " (" +
                              Decimal(a.offset) + " to " + Decimal(a.offset + Round_Up(a.length)) +
                              ")"});
    }
  }
}

// Decodes each tile once, reporting its fault and gathering its IDs; duplicates can be judged only
// after the last tile, since the same ID may sit in two different tiles.
void Check_Tiles(const Container_File& file, std::vector<Problem>& problems) {
  struct Place {
    std::string tile;
    uint64_t offset;
  };
  std::map<std::string, std::vector<Place>> ids;
  for (const Entry& e : file.container().entries) {
    if (!Is_Tile_Name(e.name)) continue;
    const Tile_Records records = Decode_Tile(e.name, file.Data(e), e.offset);
    // Comes before the switch, whose None case leaves the iteration, so that IDs are gathered from
    // tiles with and without a fault.
    for (const Facility& f : records.facilities) ids[f.id].push_back({f.tile, f.offset});
    Problem_Kind kind = Problem_Kind::Bad_Record;
    switch (records.fault) {
      case Tile_Fault::None:
        // Continues the loop over entries, not the switch, and so skips the report below.
        continue;
      case Tile_Fault::Bad_Record:
        kind = Problem_Kind::Bad_Record;
        break;
      case Tile_Fault::No_End_Marker:
        kind = Problem_Kind::No_End_Marker;
        break;
      case Tile_Fault::Data_After_End_Marker:
        kind = Problem_Kind::Data_After_End_Marker;
        break;
    }
    problems.push_back(
        {kind, e.name,
         e.name + ": " + records.fault_text + " at offset " + Decimal(records.fault_offset)});
  }
  for (const auto& [id, places] : ids) {
    if (places.size() < 2) continue;
    std::string where;
    for (const Place& p : places) {
      where += (where.empty() ? "" : ", ") + p.tile + " at offset " + Decimal(p.offset);
    }
    // Index 1 exists because shorter lists were skipped above. The problem is filed under the tile
    // of the second placement, and the message lists them all.
    problems.push_back({Problem_Kind::Duplicate_Facility_Id, places[1].tile,
                        "the facility ID " + Printable(id) + " is placed " +
                            Decimal(places.size()) + " times: " + where});
  }
}

}  // namespace

// A container that does not open yields that single problem, since the other checks need its
// header and entries. Otherwise problems come in a fixed order: header, names, data ranges, tiles.
std::vector<Problem> Check(const std::string& path) {
  std::vector<Problem> problems;
  Container_File file;
  std::string reason;
  if (!file.Open(path, reason)) {
    problems.push_back({file.Too_Short() ? Problem_Kind::Short_Header : Problem_Kind::Unreadable,
                        std::string(), reason});
    return problems;
  }
  const Container& c = file.container();
  Check_Header(c, problems);
  Check_Names(c, problems);
  Check_Data_Ranges(c, problems);
  Check_Tiles(file, problems);
  return problems;
}

// The lead byte gives the length and the first payload bits, and each following byte adds six
// more. E2 82 AC starts with 0x2, grows to 0x82 and then 0x20AC, and returns 3.
size_t Utf8_Sequence_Length(const std::string& text, size_t at) {
  if (at >= text.size()) return 0;
  // Plain char may be signed, and a byte above 0x7F would then be negative and pass for ASCII.
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  size_t length;
  uint32_t code;
  // C0 and C1 are left out because they could only start overlong forms of ASCII. They end in the
  // last branch with stray continuation bytes and leads above F4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // The subtraction cannot wrap, since `at` is below the size here.
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[at + i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = code << 6 | (c & 0x3F);
  }
  // Indexed by length, which is 2 to 4 here. E0 80 80 decodes to 0, below 0x800, and is refused as
  // overlong; ED A0 80 decodes to 0xD800, a surrogate.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  // The loop header has no increment: each branch must advance i itself, by one byte or by a whole
  // sequence.
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const size_t n = Utf8_Sequence_Length(bytes, i);
    // Doubling the backslash keeps the output unambiguous: a zero byte prints as \x00, and those
    // four characters in a name print as \\x00.
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (n == 0 || c < 0x20 || c == 0x7F) {
      // Only one byte is consumed, so a broken sequence does not swallow what follows it: C3 41
      // prints as \xc3A.
      out += platform::Format("\\x%02x", c);
      ++i;
    } else {
      out.append(bytes, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace inspect
}  // namespace cli
