// Gob container entry operations. An edit never patches the container in
// place: it describes the new container as a plan (literal bytes, zero runs
// and ranges of existing files), writes the plan once to a temporary file
// beside the container and renames that over it.
#include "gsl/toolkit/container.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/arguments.h"
#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/scratch.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/stream.h"

namespace gsl {

namespace {

using namespace gob;

constexpr char kMagic[8] = {'B', 'S', 'G', 'I', 'A', 'B', '3', '\0'};
constexpr uint32_t kField8 = 100;    // never interpreted; written into new containers
constexpr uint32_t kField20 = 2560;  // likewise

// A piece of a file to be written: `length` bytes of `file` from `offset`,
// or of `bytes` from `offset`, or zeros when both are null.
struct Piece_View {
  const platform::File* file;
  const char* bytes;
  uint64_t offset;
  uint64_t length;
};

// Writes the pieces that `at(i)` gives for i from 0 to n - 1, in order.
// Ranges of one file that follow each other are copied as one; a long one by
// the system (Copy_From); short ones that lie close together in one file
// (the entries of a pack, each with its padding left out) are read a block
// at a time.
template <typename At>
bool Write_Pieces(size_t n, At at, platform::OutStream& out) {
  constexpr uint64_t kReadAhead = 1 << 18;
  const platform::File* cached = nullptr;
  uint64_t cache_start = 0, cache_size = 0;
  std::unique_ptr<char[]> cache;
  for (size_t i = 0; i < n && out.Ok();) {
    Piece_View piece = at(i++);
    if (piece.file == nullptr) {
      if (piece.bytes != nullptr) {
        out.Write(piece.bytes + piece.offset, static_cast<size_t>(piece.length));
      } else {
        out.Zeros(piece.length);
      }
      continue;
    }
    while (i < n) {
      const Piece_View next = at(i);
      if (next.file != piece.file || next.offset != piece.offset + piece.length) break;
      piece.length += next.length;
      ++i;
    }
    if (piece.length >= kReadAhead) {
      out.Copy_From(*piece.file, static_cast<int64_t>(piece.offset), piece.length);
      continue;
    }
    if (piece.file != cached || piece.offset < cache_start ||
        piece.offset + piece.length > cache_start + cache_size) {
      // The block reaches over the pieces of the file that follow in order
      // and close by, and no further.
      uint64_t end = piece.offset + piece.length;
      for (size_t j = i; j < n; ++j) {
        const Piece_View next = at(j);
        if (next.file == nullptr && next.bytes == nullptr) continue;  // zeros
        if (next.file != piece.file || next.offset < end ||
            next.offset + next.length - piece.offset > kReadAhead) {
          break;
        }
        end = next.offset + next.length;
      }
      if (!cache) cache.reset(new char[kReadAhead]);
      cached = piece.file;
      cache_start = piece.offset;
      cache_size =
          piece.file->Read_At(static_cast<int64_t>(piece.offset), cache.get(), end - piece.offset);
    }
    const uint64_t from = piece.offset - cache_start;
    if (from + piece.length > cache_size) {
      // Beyond what the file holds now: as Copy_From does.
      out.Copy_From(*piece.file, static_cast<int64_t>(piece.offset), piece.length);
    } else {
      out.Write(cache.get() + from, static_cast<size_t>(piece.length));
    }
  }
  return out.Ok();
}

// The bytes of a file to be written, as a list of pieces.
class Plan {
 public:
  static Plan Of_File(const platform::File& file) {
    Plan plan;
    const int64_t size = file.Size();
    if (size > 0) plan.Add_File_Range(file, 0, static_cast<uint64_t>(size));
    return plan;
  }

  void Add_Bytes(std::string bytes) {
    const size_t n = bytes.size();
    if (n > 0) Push({nullptr, 0, n, std::make_shared<const std::string>(std::move(bytes))});
  }
  void Add_Zeros(uint64_t n) {
    if (n > 0) Push({nullptr, 0, n, nullptr});
  }
  // `n` bytes of `file` from `offset`; zeros beyond the file's end.
  void Add_File_Range(const platform::File& file, uint64_t offset, uint64_t n) {
    const int64_t file_size = file.Size();
    const uint64_t size = file_size > 0 ? static_cast<uint64_t>(file_size) : 0;
    const uint64_t present = offset >= size ? 0 : (size - offset < n ? size - offset : n);
    if (present > 0) Push({&file, offset, present, nullptr});
    Add_Zeros(n - present);
  }
  // `n` bytes of `file` from `offset`, which the caller knows to lie inside it.
  void Add_Known_Range(const platform::File& file, uint64_t offset, uint64_t n) {
    if (n > 0) Push({&file, offset, n, nullptr});
  }
  // `n` of the shared `bytes` from `offset`.
  void Add_Shared(const std::shared_ptr<const std::string>& bytes, uint64_t offset, uint64_t n) {
    if (n > 0) Push({nullptr, offset, n, bytes});
  }
  // `n` bytes of `from` at `offset`; zeros beyond its end.
  void Add_Slice(const Plan& from, uint64_t offset, uint64_t n) {
    uint64_t start = 0;
    for (const Piece& piece : from.pieces_) {
      if (n == 0) break;
      const uint64_t end = start + piece.length;
      if (offset < end) {
        const uint64_t skip = offset - start;
        const uint64_t take = piece.length - skip < n ? piece.length - skip : n;
        if (piece.file != nullptr) {
          Push({piece.file, piece.offset + skip, take, nullptr});
        } else if (piece.bytes) {
          Push({nullptr, piece.offset + skip, take, piece.bytes});
        } else {
          Add_Zeros(take);
        }
        offset += take;
        n -= take;
      }
      start = end;
    }
    Add_Zeros(n);
  }

  uint64_t Size() const { return size_; }

  // Cuts the plan to its first `n` bytes, or extends it with zeros to `n`.
  void Keep(uint64_t n) {
    if (n >= size_) {
      Add_Zeros(n - size_);
      return;
    }
    while (!pieces_.empty() && size_ - pieces_.back().length >= n) {
      size_ -= pieces_.back().length;
      pieces_.pop_back();
    }
    if (size_ > n) {
      pieces_.back().length -= size_ - n;
      size_ = n;
    }
  }
  // Takes out the `n` bytes at `at`, which lie inside the plan.
  void Erase(uint64_t at, uint64_t n) {
    if (n == 0) return;
    size_t i = 0;
    uint64_t start = 0;
    while (start + pieces_[i].length <= at) start += pieces_[i++].length;
    const uint64_t end = at + n;
    size_t j = i;
    uint64_t j_start = start;
    while (j_start + pieces_[j].length < end) j_start += pieces_[j++].length;
    Piece head = pieces_[i];
    head.length = at - start;
    Piece tail = pieces_[j];
    const uint64_t cut = end - j_start;
    tail.offset += cut;
    tail.length -= cut;
    std::vector<Piece> kept;
    if (head.length > 0) kept.push_back(std::move(head));
    if (tail.length > 0) kept.push_back(std::move(tail));
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i),
                  pieces_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i), kept.begin(), kept.end());
    size_ -= n;
  }

  // `n` bytes at `offset` into `out`, zeros beyond the end.
  void Read_Into(uint64_t offset, size_t n, char* out) const {
    Plan slice;
    slice.Add_Slice(*this, offset, n);
    for (const Piece& piece : slice.pieces_) {
      const size_t length = static_cast<size_t>(piece.length);
      if (piece.file != nullptr) {
        const size_t got = piece.file->Read_At(static_cast<int64_t>(piece.offset), out, length);
        if (got < length) memset(out + got, 0, length - got);
      } else if (piece.bytes) {
        memcpy(out, piece.bytes->data() + piece.offset, length);
      } else {
        memset(out, 0, length);
      }
      out += length;
    }
  }
  std::string Read(uint64_t offset, size_t n) const {
    std::string out(n, '\0');
    if (n > 0) Read_Into(offset, n, &out[0]);
    return out;
  }

  bool Write_To(platform::OutStream& out) const {
    return Write_Pieces(
        pieces_.size(),
        [&](size_t i) {
          const Piece& piece = pieces_[i];
          return Piece_View{piece.file, piece.bytes ? piece.bytes->data() : nullptr, piece.offset,
                            piece.length};
        },
        out);
  }

 private:
  struct Piece {
    // Literal bytes are shared between the plans that slice them.
    const platform::File* file;  // null: literal bytes, or zeros when `bytes` is null
    uint64_t offset;
    uint64_t length;
    std::shared_ptr<const std::string> bytes;  // from `offset` on, for literal bytes
  };
  void Push(Piece piece) {
    size_ += piece.length;
    // Zero runs side by side, and ranges of one file that follow each
    // other, are one piece: a batch of edits slices the plan it made again
    // for every entry.
    if (!pieces_.empty() && !piece.bytes) {
      Piece& last = pieces_.back();
      const bool zeros = piece.file == nullptr && last.file == nullptr && !last.bytes;
      const bool adjacent = piece.file != nullptr && last.file == piece.file &&
                            last.offset + last.length == piece.offset;
      if (zeros || adjacent) {
        last.length += piece.length;
        return;
      }
    }
    if (pieces_.size() == pieces_.capacity()) pieces_.reserve(2 * pieces_.size() + 8);
    pieces_.push_back(std::move(piece));
  }
  std::vector<Piece> pieces_;
  uint64_t size_ = 0;
};

struct Entry {
  // The 32 bytes as stored. No initializer, so that a directory of them is
  // made with one fill and read in place.
  std::array<char, kEntrySize> raw;
  std::string Bytes() const { return std::string(raw.data(), raw.size()); }
  uint32_t Offset() const { return Load_U32(&raw[0]); }
  uint32_t Length() const { return Load_U32(&raw[4]); }
  uint32_t Length2() const { return Load_U32(&raw[8]); }
  void Set_Offset(uint32_t offset) { Store_U32(&raw[0], offset); }
  std::string Name() const {
    const char* field = &raw[12];
    return std::string(field, strnlen(field, kNameField));
  }
  // The stored name compared with `name` as strcmp compares Name() with it,
  // without making a string of it: the directory of a large library is
  // walked for every edit.
  int Compare_Name(const std::string& name) const {
    // A name of 8 characters or more holds no zero in its first 8 bytes, so
    // the first byte where a field differs from it decides as strcmp would.
    if (name.size() >= 8) {
      const int prefix = memcmp(&raw[12], name.data(), 8);
      if (prefix != 0) return prefix;
    }
    const int order = strncmp(&raw[12], name.c_str(), kNameField);
    return order == 0 && name.size() > kNameField ? -1 : order;
  }
};

struct Container {
  std::string header;  // the 24 header bytes as stored
  uint32_t count = 0;
  uint32_t data_end = 0;
  std::vector<Entry> entries;
  uint64_t Directory_End() const { return kHeaderSize + uint64_t{kEntrySize} * count; }
  int Find(const std::string& name) const {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].Compare_Name(name) == 0) return static_cast<int>(i);
    }
    return -1;
  }
};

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

uint64_t Round_Up_32(uint64_t n) {
  return (n + 31) & ~uint64_t{31};
}

// How far an entry's data reaches: as far as either length does. The bytes
// that the second length reads must not belong to another entry either, or
// removing that entry would leave them pointing past the end.
uint32_t Reach(const Entry& e) {
  return std::max(e.Length(), e.Length2());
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

constexpr const char* kValidContainer = "a valid gob container";
constexpr const char* kOneEntryGob = "a one-entry gob";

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

// The data end after removing the entry `k`: the removed block is the last
// of the data area when it ends at the data end, which then drops by its
// unpadded length.
uint32_t Data_End_After_Removal(uint32_t data_end, uint64_t offset, uint32_t length) {
  const uint32_t block = (length + 31) & ~31u;
  const bool last_block = offset + length == data_end;
  return data_end - (last_block ? length : block) - kEntrySize;
}

// The container without the entry `name`; nothing when it has no such entry.
std::optional<Plan> Plan_Remove(const Plan& source, const Container& c, const std::string& name) {
  const int k = c.Find(name);
  if (k < 0) return std::nullopt;
  const uint32_t removed_offset = c.entries[k].Offset();
  const uint32_t length = c.entries[k].Length();
  const uint32_t block = (length + 31) & ~31u;
  Plan plan;
  const uint32_t new_end = Data_End_After_Removal(c.data_end, removed_offset, length);
  plan.Add_Bytes(Header_With(c.header, c.count - 1, new_end));
  std::string directory;
  directory.reserve(static_cast<size_t>(kEntrySize) * c.count);
  for (uint32_t i = 0; i < c.count; ++i) {
    if (static_cast<int>(i) == k) continue;
    Entry entry = c.entries[i];
    uint32_t offset = entry.Offset();
    if (offset > removed_offset) offset -= block;
    entry.Set_Offset(offset - kEntrySize);
    directory.append(entry.raw.data(), kEntrySize);
  }
  plan.Add_Bytes(std::move(directory));
  const uint64_t dir_end = c.Directory_End();
  // Up to the data end, and further where a later entry's data reaches
  // beyond it (a data end lowered by a whole block in an earlier removal).
  uint64_t copy_end = c.data_end;
  for (const Entry& entry : c.entries) {
    copy_end = std::max<uint64_t>(copy_end, uint64_t{entry.Offset()} + Reach(entry));
  }
  const uint64_t after = uint64_t{removed_offset} + block;
  if (removed_offset > dir_end) plan.Add_Slice(source, dir_end, removed_offset - dir_end);
  if (copy_end > after) plan.Add_Slice(source, after, copy_end - after);
  return plan;
}

// Why an addition of `added` to `c` fails, with the reason set; false when
// it does not: its data end lies inside its directory, or it holds the name
// already (`holds_name`).
bool Addition_Refused(uint32_t data_end, uint64_t dir_end, bool holds_name, const Entry& added,
                      const std::string& path) {
  const uint32_t data_offset = (data_end + 63) & ~31u;
  if (uint64_t{data_offset} < dir_end + kEntrySize) {
    return !platform::Fail(platform::Quoted(path) + ": its data end lies inside its directory");
  }
  if (holds_name) {
    return !platform::Fail(
        platform::Error_Kind::Conflict,
        platform::Quoted(path) + " already holds an entry " + platform::Quoted(added.Name()));
  }
  return false;
}

// Whether the directory holds `name` before its first entry whose name
// compares greater: where an addition of the name would look for it.
bool Holds_Before_Greater(const Container& c, const std::string& name) {
  for (const Entry& entry : c.entries) {
    const int order = entry.Compare_Name(name);
    if (order == 0) return true;
    if (order > 0) break;
  }
  return false;
}

// The container with the entry of a one-entry gob added; nothing when the
// container already holds its name or its data end lies inside its directory.
std::optional<Plan> Plan_Add(const Plan& source, const Container& c, const Entry& added,
                             const Plan& gob, const std::string& path) {
  const std::string name = added.Name();
  const uint32_t data_offset = (c.data_end + 63) & ~31u;
  const uint64_t dir_end = c.Directory_End();
  if (Addition_Refused(c.data_end, dir_end, Holds_Before_Greater(c, name), added, path)) {
    return std::nullopt;
  }
  Entry placed = added;
  placed.Set_Offset(data_offset);
  std::string directory;
  directory.reserve(static_cast<size_t>(kEntrySize) * (c.entries.size() + 1));
  bool inserted = false;
  for (const Entry& existing : c.entries) {
    if (!inserted && existing.Compare_Name(name) > 0) {
      directory.append(placed.raw.data(), kEntrySize);
      inserted = true;
    }
    Entry moved = existing;
    moved.Set_Offset(existing.Offset() + kEntrySize);
    directory.append(moved.raw.data(), kEntrySize);
  }
  if (!inserted) directory.append(placed.raw.data(), kEntrySize);
  Plan plan;
  plan.Add_Bytes(Header_With(c.header, c.count + 1, data_offset + added.Length()));
  plan.Add_Bytes(std::move(directory));
  plan.Add_Slice(source, dir_end, data_offset - kEntrySize - dir_end);
  plan.Add_Slice(gob, kOneEntryDataOffset, added.Length());
  return plan;
}

// Writes `plan` over `path` in one safe replacement; `sources` are closed
// before the rename, so that no open handle keeps the old file in use.
int Write_Plan(const Plan& plan, const std::string& path,
               std::initializer_list<platform::File*> sources) {
  auto output = Open_Output(path);
  if (!output->Ok()) return 0;
  if (!plan.Write_To(output->Out())) return 0;
  for (platform::File* source : sources) source->Close();
  return output->Commit() ? 1 : 0;
}

}  // namespace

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

namespace {
// A container opened for an edit: the file, its bytes as a plan and its
// header and directory. Filled in place, since the plan points at the file.
// Open() refuses a file that is no valid container, with the reason set.
struct Opened {
  platform::File file;
  Plan source;
  Container container;
  bool Open(const std::string& path, bool one_entry_gob = false) {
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
};

// What an addition reads: the gob file and its entry, and the container.
struct Addition : Opened {
  Opened gob;
  Entry added{};
  bool Open(const std::string& gob_path, const std::string& container_path) {
    if (!Prepare_Scratch()) return false;
    if (!gob.Open(gob_path, true)) return false;
    added = gob.container.entries[0];
    if (strnlen(&added.raw[12], kNameField) == kNameField) {
      return Refuse(gob_path, kOneEntryGob, "its entry's name has no terminating zero");
    }
    return Opened::Open(container_path);
  }
};

// A name as a key of fixed size: its bytes up to its first zero, at most 20,
// then zeros. `head` holds its first 8 bytes as a number whose order is
// theirs, for a name of 8 characters or more; such a name has no zero in
// them, so that the first 8 bytes of a name field decide as strncmp would
// wherever they differ from them.
struct Name_Key {
  char bytes[kNameField] = {};
  uint32_t length = 0;
  uint64_t head = 0;
};

uint64_t Load_Big_Endian_64(const char* bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t value;
  memcpy(&value, bytes, 8);
  return __builtin_bswap64(value);
#else
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
#endif
}

// The key of a name field (20 bytes, with or without a terminator), or of a
// name as a C string reads it; a name longer than the field gets a length of
// 21, which no field holds.
Name_Key Key_Of_Field(const char* field) {
  Name_Key key;
  key.length = static_cast<uint32_t>(strnlen(field, kNameField));
  memcpy(key.bytes, field, key.length);
  if (key.length >= 8) key.head = Load_Big_Endian_64(key.bytes);
  return key;
}
Name_Key Key_Of(const std::string& name) {
  const size_t length = strnlen(name.c_str(), kNameField + 1);
  if (length > kNameField) {
    Name_Key key;
    key.length = kNameField + 1;
    return key;
  }
  return Key_Of_Field(name.c_str());
}
Name_Key Key_Of(const Entry& entry) {
  return Key_Of_Field(&entry.raw[12]);
}

// The stored name of `entry` compared with the key as strncmp compares them.
int Compare(const Entry& entry, const Name_Key& key) {
  const char* field = &entry.raw[12];
  if (key.length >= 8) {
    const uint64_t head = Load_Big_Endian_64(field);
    if (head != key.head) return head < key.head ? -1 : 1;
    return strncmp(field + 8, key.bytes + 8, kNameField - 8);
  }
  return strncmp(field, key.bytes, kNameField);
}

// Whether the names of `entries` are in ascending order, equal ones side by
// side, as every edit of this library leaves them. Other programs' files may
// hold them in any order; the entry operations then search the directory
// from its start.
bool Names_Sorted(const std::vector<Entry>& entries) {
  for (size_t i = 1; i < entries.size(); ++i) {
    if (strncmp(&entries[i - 1].raw[12], &entries[i].raw[12], kNameField) > 0) return false;
  }
  return true;
}

// Whether `a`'s name comes before `b`'s.
bool Name_Less(const Entry& a, const Entry& b) {
  return strncmp(&a.raw[12], &b.raw[12], kNameField) < 0;
}

// The first of the positions [low, high), in ascending order of their names,
// whose name does not compare below `key`; `at(i)` gives the entry at
// position i.
template <typename At>
size_t First_Not_Below(size_t low, size_t high, const Name_Key& key, At at) {
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (Compare(at(mid), key) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}
// The first whose name compares above `key`.
template <typename At>
size_t First_Above(size_t low, size_t high, const Name_Key& key, At at) {
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (Compare(at(mid), key) <= 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// Finds names in a directory as Container::Find does (the first entry of
// that name in directory order), by binary search: in the directory itself
// when it is sorted, else in an index of it sorted once at the first search.
class Name_Index {
 public:
  int Find(const Container& c, const std::string& name) {
    const Name_Key key = Key_Of(name);
    if (key.length > kNameField) return -1;
    if (!built_) {
      built_ = true;
      if (!Names_Sorted(c.entries)) {
        order_.resize(c.entries.size());
        for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
        // Stable: of equal names the first in the directory comes first.
        std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
          return Name_Less(c.entries[a], c.entries[b]);
        });
      }
    }
    if (order_.empty()) {
      const size_t i = First_Not_Below(0, c.entries.size(), key,
                                       [&](size_t k) -> const Entry& { return c.entries[k]; });
      return i < c.entries.size() && Compare(c.entries[i], key) == 0 ? static_cast<int>(i) : -1;
    }
    const size_t i = First_Not_Below(
        0, order_.size(), key, [&](size_t k) -> const Entry& { return c.entries[order_[k]]; });
    return i < order_.size() && Compare(c.entries[order_[i]], key) == 0
               ? static_cast<int>(order_[i])
               : -1;
  }

 private:
  bool built_ = false;
  std::vector<uint32_t> order_;  // empty while the directory is sorted
};

// Bytes of a file or of a literal text, or zeros: a stretch of bytes that an
// edit writes.
struct Range {
  const platform::File* file = nullptr;  // the bytes come from this file,
  int32_t literal = -1;                  // or from this literal text; else they are zeros
  uint64_t offset = 0;                   // where they start there
  uint64_t length = 0;
};

// A container under a batch of edits, each made as Plan_Remove and Plan_Add
// make it, in time independent of the container's size.
//
// The bytes after the directory (the body) are segments in file order, each
// starting where an entry's data starts (the first one at the gap): a
// removal cuts the entry's block from the front of its segment and an
// addition cuts or pads the end and appends a segment, so no edit moves the
// others; a tree of the segments' lengths gives the position of any of them.
// An entry's offset is the directory's end plus its segment's position, and
// is written only at the end. The directory is the container's as it was
// read (kept sorted where it was sorted) and the names the batch touched, so
// that a name is found by binary search; a directory that was not sorted is
// searched from its start, as Plan_Add and Plan_Remove do.
//
// Each entry costs its 32 bytes as stored, the 4 of its segment's number
// and the 44 of its segment: no allocation of its own.
class Batch_Container {
 public:
  // `entries` are the container's directory, taken over; `body` the bytes
  // after it.
  void Start(const std::string& header, std::vector<Entry> entries,
             const std::vector<Range>& body) {
    header_ = header;
    count_ = static_cast<uint32_t>(entries.size());
    data_end_ = Load_U32(&header_[kDataEndOffset]);
    base_ = count_;
    entries_ = std::move(entries);
    sorted_ = Names_Sorted(entries_);
    if (!sorted_) {
      order_.resize(base_);
      for (uint32_t i = 0; i < base_; ++i) order_[i] = static_cast<int32_t>(i);
    }
    // Room for the additions of a batch of half the entries, so that no
    // vector doubles at the size of a large library (untouched room costs
    // no memory).
    const size_t room = base_ + base_ / 2 + 64;
    segment_of_.reserve(room);
    segments_.reserve(room);
    tree_.reserve(room);
    link_.reserve(room);
    segment_of_.resize(base_);
    // Segments from each entry's data start to the next one's.
    std::vector<uint32_t> by_offset(base_);
    for (uint32_t i = 0; i < base_; ++i) by_offset[i] = i;
    bool in_order = true;
    for (size_t i = 1; i < base_ && in_order; ++i) {
      in_order = entries_[i - 1].Offset() <= entries_[i].Offset();
    }
    if (!in_order) {
      std::sort(by_offset.begin(), by_offset.end(), [&](uint32_t a, uint32_t b) {
        return entries_[a].Offset() < entries_[b].Offset();
      });
    }
    uint64_t body_length = 0;
    for (const Range& range : body) body_length += range.length;
    const uint64_t dir_end = Directory_End();
    uint64_t at = 0;   // where the segment being made starts
    size_t group = 0;  // by_offset[group...] are the entries that start there
    const auto close = [&](size_t group_end, uint64_t end) {
      const uint32_t first = static_cast<uint32_t>(segments_.size());
      Push_Body(body, at, end - at);
      for (; group < group_end; ++group) Join(by_offset[group], first);
      at = end;
    };
    for (size_t k = 0; k < base_; ++k) {
      const uint64_t offset = entries_[by_offset[k]].Offset();
      const uint64_t start = offset < dir_end ? 0 : std::min(offset - dir_end, body_length);
      if (start > at) close(k, start);
    }
    close(base_, body_length);
    // The tree of the segments' lengths, built in one pass.
    for (size_t i = 0; i < segments_.size(); ++i) tree_[i] += segments_[i].length;
    for (size_t i = 1; i <= tree_.size(); ++i) {
      const size_t parent = i + (i & (~i + 1));
      if (parent <= tree_.size()) tree_[parent - 1] += tree_[i - 1];
    }
  }

  int32_t Keep_Literal(std::string bytes) {
    literals_.push_back(std::move(bytes));
    return static_cast<int32_t>(literals_.size() - 1);
  }

  uint32_t Data_End() const { return data_end_; }
  uint64_t Directory_End() const { return kHeaderSize + uint64_t{kEntrySize} * count_; }
  const Entry& At(int slot) const {
    return static_cast<uint32_t>(slot) < base_ ? entries_[slot] : added_[slot - base_];
  }

  // The slot of the first entry named `name`; -1 when there is none.
  int Find(const std::string& name) {
    const Name_Key key = Key_Of(name);
    if (key.length > kNameField) return -1;
    if (!sorted_) {
      for (const int32_t slot : order_) {
        if (Compare(At(slot), key) == 0) return slot;
      }
      return -1;
    }
    const Name_State state = Touch(key);
    if (state.added >= 0) return state.added;
    return state.lo + state.removed < state.hi ? static_cast<int>(state.lo + state.removed) : -1;
  }

  // Whether an entry other than `skip` holds `name` where an addition of the
  // name looks for it (before the first entry whose name compares greater).
  bool Holds_Other(const std::string& name, int skip) {
    const Name_Key key = Key_Of(name);
    if (key.length > kNameField) return false;
    if (!sorted_) {
      for (const int32_t slot : order_) {
        if (slot == skip) continue;
        const int order = Compare(At(slot), key);
        if (order == 0) return true;
        if (order > 0) break;
      }
      return false;
    }
    const Name_State state = Touch(key);
    uint32_t holding = state.hi - state.lo - state.removed + (state.added >= 0 ? 1 : 0);
    if (skip >= 0 && Compare(At(skip), key) == 0) --holding;
    return holding > 0;
  }

  // The data end once the entry of `slot` is removed.
  uint32_t Data_End_Without(int slot) const {
    return Data_End_After_Removal(data_end_, Offset_Of(slot), At(slot).Length());
  }

  // The `n` bytes from the start of the entry's data, zeros beyond the body.
  std::string Read(int slot, uint64_t n) const {
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (size_t s = Segment_Of(slot); s < segments_.size() && n > 0; ++s) {
      const Segment& segment = segments_[s];
      const uint64_t take = std::min(n, segment.length);
      Append(out, segment, take);
      n -= take;
    }
    out.append(static_cast<size_t>(n), '\0');
    return out;
  }

  // Plan_Remove of the entry of `slot`.
  void Remove(int slot) {
    const Entry removed = At(slot);
    const uint32_t segment = Segment_Of(slot);
    const uint64_t dir_end = Directory_End();
    const uint64_t at = Position(segment);
    const uint32_t length = removed.Length();
    const uint32_t block = (length + 31) & ~31u;
    const uint32_t new_end = Data_End_Without(slot);
    // Up to the data end, and further where the last block reaches beyond it.
    uint64_t copy_end = data_end_;
    const int64_t last = Last_Live(static_cast<int64_t>(segments_.size()) - 1);
    if (last >= 0) {
      copy_end = std::max(copy_end, dir_end + Position(static_cast<size_t>(last)) +
                                        segments_[static_cast<size_t>(last)].reach);
    }
    if (copy_end > dir_end + at + block) {
      Keep(copy_end - dir_end);
      Erase_Front(segment, block);
    } else {
      // Nothing after the block stays but entries of no length right after
      // it, which move down by the block as every later entry does.
      Erase_Front(segment, block);
      Keep(at);
    }
    Leave(slot);
    if (sorted_) {
      Name_State& state = Touch(Key_Of(removed));
      if (static_cast<uint32_t>(slot) < base_) {
        ++state.removed;
      } else {
        state.added = -1;
      }
    } else {
      order_.erase(std::find(order_.begin(), order_.end(), slot));
    }
    --count_;
    data_end_ = new_end;
  }

  // Plan_Add of `added`, whose data, of its length, is `data`; the caller
  // has made sure that Addition_Refused lets it in.
  void Add(const Entry& added, const Range& data) {
    const uint32_t data_offset = (data_end_ + 63) & ~31u;
    Keep(data_offset - kEntrySize - Directory_End());
    const uint32_t length = added.Length();
    Range part = data;
    part.length = length;
    Push_Segment(part);
    const int32_t slot = static_cast<int32_t>(base_ + added_.size());
    added_.push_back(added);
    segment_of_.push_back(0);
    Join(static_cast<uint32_t>(slot), static_cast<uint32_t>(segments_.size() - 1));
    if (sorted_) {
      Touch(Key_Of(added)).added = slot;
    } else {
      const Name_Key key = Key_Of(added);
      auto at = std::find_if(order_.begin(), order_.end(),
                             [&](int32_t s) { return Compare(At(s), key) > 0; });
      order_.insert(at, slot);
    }
    ++count_;
    data_end_ = data_offset + length;
  }

  // Writes the container as the edits left it: header, directory and body.
  // This ends the batch: no edit may follow.
  bool Write_To(platform::OutStream& out) {
    out.Write(Header_With(header_, count_, data_end_));
    // The tree gives way to each segment's position.
    uint64_t position = 0;
    for (size_t s = 0; s < segments_.size(); ++s) {
      tree_[s] = position;
      position += segments_[s].length;
    }
    const uint64_t dir_end = Directory_End();
    const auto put = [&](int32_t slot) {
      Entry entry = At(slot);
      entry.Set_Offset(static_cast<uint32_t>(dir_end + tree_[Segment_Of(slot)]));
      out.Write(entry.raw.data(), kEntrySize);
    };
    if (!sorted_) {
      for (const int32_t slot : order_) put(slot);
    } else {
      std::vector<int32_t> added;
      for (const Touched& touched : touched_) {
        if (touched.state.added >= 0) added.push_back(touched.state.added);
      }
      std::sort(added.begin(), added.end(),
                [&](int32_t a, int32_t b) { return Name_Less(At(a), At(b)); });
      size_t j = 0;
      for (uint32_t i = 0; i < base_; ++i) {
        if (!Live(i)) continue;
        // An added name goes before the first entry whose name is greater.
        while (j < added.size() && Name_Less(At(added[j]), entries_[i])) put(added[j++]);
        put(static_cast<int32_t>(i));
      }
      while (j < added.size()) put(added[j++]);
    }
    return Write_Pieces(
        segments_.size(),
        [&](size_t s) {
          const Segment& segment = segments_[s];
          if (segment.source > 0) {
            return Piece_View{files_[segment.source - 1], nullptr, segment.offset, segment.length};
          }
          if (segment.source < 0) {
            return Piece_View{nullptr, literals_[-segment.source - 1].data(), segment.offset,
                              segment.length};
          }
          return Piece_View{nullptr, nullptr, 0, segment.length};
        },
        out);
  }

 private:
  // Bytes of a file (source > 0, files_[source - 1]), of a literal text
  // (source < 0, literals_[-source - 1]) or zeros (source 0), and the live
  // entries that start there.
  struct Segment {
    uint64_t offset;  // where the bytes start in their file or text
    uint64_t length;
    int32_t source;
    uint32_t live;   // live entries that start here
    uint32_t reach;  // the reach of the live one with a nonzero reach
  };
  // For a sorted directory: the container's entries of a name (slots lo to
  // hi, the first `removed` of them gone) and the one the batch added.
  struct Name_State {
    uint32_t lo = 0, hi = 0, removed = 0;
    int32_t added = -1;
  };
  struct Touched {
    char name[kNameField];  // as in a key
    Name_State state;
  };
  static constexpr uint32_t kGone = 0x80000000u;  // in segment_of_: the entry was removed

  uint32_t Segment_Of(int slot) const { return segment_of_[slot] & ~kGone; }
  bool Live(uint32_t slot) const { return (segment_of_[slot] & kGone) == 0; }
  uint64_t Offset_Of(int slot) const { return Directory_End() + Position(Segment_Of(slot)); }

  static uint64_t Hash(const char* name) {
    uint64_t a = 0, b = 0;
    uint32_t c = 0;
    memcpy(&a, name, 8);
    memcpy(&b, name + 8, 8);
    memcpy(&c, name + 16, 4);
    uint64_t h = (a * 0x9E3779B97F4A7C15u) ^ (b * 0xC2B2AE3D27D4EB4Fu) ^ (c * 0x165667B19E3779F9u);
    return h ^ (h >> 29);
  }
  // The place in table_ of the name `key`: its own, or the empty one where
  // it would go.
  size_t Place_Of(const Name_Key& key) const {
    const size_t mask = table_.size() - 1;
    for (size_t i = Hash(key.bytes) & mask;; i = (i + 1) & mask) {
      const uint32_t held = table_[i];
      if (held == 0 || memcmp(touched_[held - 1].name, key.bytes, kNameField) == 0) return i;
    }
  }
  // The state of a name the batch has not touched: the container's entries of it.
  Name_State Base_State_Of(const Name_Key& key) const {
    const auto at = [&](size_t k) -> const Entry& { return entries_[k]; };
    Name_State state;
    state.lo = static_cast<uint32_t>(First_Not_Below(0, base_, key, at));
    // Names are mostly unique: the entry after the first is looked at before
    // the rest is searched.
    uint32_t hi = state.lo;
    if (hi < base_ && Compare(entries_[hi], key) == 0) {
      ++hi;
      if (hi < base_ && Compare(entries_[hi], key) == 0) {
        hi = static_cast<uint32_t>(First_Above(hi + 1, base_, key, at));
      }
    }
    state.hi = hi;
    return state;
  }
  // The state of the name, kept from its first look-up on.
  Name_State& Touch(const Name_Key& key) {
    if (4 * (touched_.size() + 1) > 3 * table_.size()) {
      // Grown to twice the size, or made at the first touch.
      std::vector<uint32_t> table(table_.empty() ? 64 : 2 * table_.size(), 0);
      table_.swap(table);
      const size_t mask = table_.size() - 1;
      for (uint32_t t = 0; t < touched_.size(); ++t) {
        size_t i = Hash(touched_[t].name) & mask;
        while (table_[i] != 0) i = (i + 1) & mask;
        table_[i] = t + 1;
      }
    }
    const size_t place = Place_Of(key);
    if (table_[place] != 0) return touched_[table_[place] - 1].state;
    Touched touched;
    memcpy(touched.name, key.bytes, kNameField);
    touched.state = Base_State_Of(key);
    touched_.push_back(touched);
    table_[place] = static_cast<uint32_t>(touched_.size());
    return touched_.back().state;
  }

  // The position of segment `s` in the body.
  uint64_t Position(size_t s) const {
    uint64_t sum = 0;
    for (size_t i = s; i > 0; i -= i & (~i + 1)) sum += tree_[i - 1];
    return sum;
  }
  void Grow(size_t s, uint64_t delta) {  // delta may wrap: a decrease
    for (size_t i = s + 1; i <= tree_.size(); i += i & (~i + 1)) tree_[i - 1] += delta;
    body_length_ += delta;
  }

  int32_t Source_Of(const Range& range) {
    if (range.file != nullptr) {
      for (size_t i = 0; i < files_.size(); ++i) {
        if (files_[i] == range.file) return static_cast<int32_t>(i + 1);
      }
      files_.push_back(range.file);
      return static_cast<int32_t>(files_.size());
    }
    return range.literal >= 0 ? -(range.literal + 1) : 0;
  }
  // A segment of the bytes of `range`; made during Start, where the tree is
  // built at the end, or appended to the tree.
  void Push_Segment(const Range& range, bool starting = false) {
    segments_.push_back(Segment{range.offset, range.length, Source_Of(range), 0, 0});
    const size_t i = segments_.size();  // its place in the tree, from 1
    if (starting) {
      tree_.push_back(0);
    } else {
      tree_.push_back(range.length + Position(i - 1) - Position(i - (i & (~i + 1))));
    }
    link_.push_back(static_cast<int32_t>(i) - 2);
    body_length_ += range.length;
  }
  void Pop_Segment() {
    body_length_ -= segments_.back().length;
    segments_.pop_back();
    tree_.pop_back();
    link_.pop_back();
  }

  // Adds the bytes [at, at + n) of `body` as segments, one per range of
  // `body` they touch, and at least one.
  void Push_Body(const std::vector<Range>& body, uint64_t at, uint64_t n) {
    const size_t before = segments_.size();
    uint64_t start = 0;
    for (const Range& range : body) {
      if (n == 0) break;
      const uint64_t end = start + range.length;
      if (at < end) {
        const uint64_t take = std::min(end - at, n);
        Range part = range;
        if (part.file != nullptr || part.literal >= 0) part.offset += at - start;
        part.length = take;
        Push_Segment(part, true);
        at += take;
        n -= take;
      }
      start = end;
    }
    if (segments_.size() == before) Push_Segment(Range{}, true);
  }

  void Join(uint32_t slot, uint32_t segment) {
    segment_of_[slot] = segment;
    Segment& s = segments_[segment];
    ++s.live;
    const uint32_t reach = Reach(At(static_cast<int>(slot)));
    if (reach > 0) s.reach = reach;
  }
  void Leave(int slot) {
    Segment& segment = segments_[Segment_Of(slot)];
    segment_of_[slot] |= kGone;
    --segment.live;
    if (Reach(At(slot)) > 0) segment.reach = 0;
  }

  // The last segment at or before `s` where a live entry starts; -1 when
  // none. Segments without one never get one again, so they are skipped
  // for good.
  int64_t Last_Live(int64_t s) {
    int64_t found = s;
    while (found >= 0 && segments_[static_cast<size_t>(found)].live == 0) {
      found = link_[static_cast<size_t>(found)];
    }
    while (s >= 0 && segments_[static_cast<size_t>(s)].live == 0 &&
           link_[static_cast<size_t>(s)] != found) {
      const int64_t next = link_[static_cast<size_t>(s)];
      link_[static_cast<size_t>(s)] = static_cast<int32_t>(found);
      s = next;
    }
    return found;
  }

  // Cuts the body to its first `n` bytes, or pads it with zeros to `n`. An
  // entry of no length that starts beyond `n` then starts at `n`: where the
  // edits that cut the body leave it.
  void Keep(uint64_t n) {
    if (n > body_length_) {
      Range zeros;
      zeros.length = n - body_length_;
      Push_Segment(zeros);
      return;
    }
    uint64_t excess = body_length_ - n;
    for (size_t s = segments_.size(); excess > 0 && s-- > 0;) {
      const uint64_t cut = std::min(excess, segments_[s].length);
      segments_[s].length -= cut;
      Grow(s, ~cut + 1);
      excess -= cut;
    }
    while (segments_.size() > 1 && segments_.back().live == 0 && segments_.back().length == 0) {
      Pop_Segment();
    }
  }
  // Takes `n` bytes out of the body from the start of segment `s` on.
  void Erase_Front(size_t s, uint64_t n) {
    for (; n > 0 && s < segments_.size(); ++s) {
      const uint64_t cut = std::min(n, segments_[s].length);
      segments_[s].length -= cut;
      if (segments_[s].source != 0) segments_[s].offset += cut;
      Grow(s, ~cut + 1);
      n -= cut;
    }
  }

  // The first `n` bytes of `segment`.
  void Append(std::string& out, const Segment& segment, uint64_t n) const {
    const size_t at = out.size();
    if (segment.source > 0) {
      out.resize(at + static_cast<size_t>(n));
      const size_t got =
          files_[segment.source - 1]->Read_At(static_cast<int64_t>(segment.offset), &out[at], n);
      if (got < n) memset(&out[at + got], 0, static_cast<size_t>(n) - got);
    } else if (segment.source < 0) {
      out.append(literals_[-segment.source - 1].data() + segment.offset, static_cast<size_t>(n));
    } else {
      out.append(static_cast<size_t>(n), '\0');
    }
  }

  std::string header_;
  uint32_t count_ = 0;
  uint32_t data_end_ = 0;
  std::vector<Entry> entries_;        // the container's, in directory order
  std::vector<Entry> added_;          // the batch's additions, slots from base_ on
  std::vector<uint32_t> segment_of_;  // each slot's segment, and kGone
  uint32_t base_ = 0;
  bool sorted_ = true;
  std::vector<Touched> touched_;  // sorted: the names the batch looked up,
  std::vector<uint32_t> table_;   // found through this table (0 free, else 1 + index)
  std::vector<int32_t> order_;    // not sorted: live slots in order
  std::vector<Segment> segments_;
  std::vector<uint64_t> tree_;  // a Fenwick tree of the segments' lengths
  std::vector<int32_t> link_;   // for Last_Live
  uint64_t body_length_ = 0;
  std::vector<const platform::File*> files_;
  std::vector<std::string> literals_;
};

// Replace_Entry in a batch: the entry `name` out when the container has it
// (and the name can be an entry's), then `added` with `data` in. The
// addition is checked against the container as the removal would leave it
// before anything changes, so that a refused one changes nothing; 0 then,
// with the reason set.
int Batch_Replace(Batch_Container& b, const std::string& name, const Entry& added,
                  const Range& data, const std::string& path) {
  const int k = name.size() < kNameField ? b.Find(name) : -1;
  const uint32_t data_end = k < 0 ? b.Data_End() : b.Data_End_Without(k);
  const uint64_t dir_end = b.Directory_End() - (k < 0 ? 0 : kEntrySize);
  if (Addition_Refused(data_end, dir_end, b.Holds_Other(added.Name(), k), added, path)) return 0;
  if (k >= 0) b.Remove(k);
  b.Add(added, data);
  return 1;
}

// The body of an opened container: the file after its directory.
std::vector<Range> Body_Of(const Opened& opened) {
  Range body;
  body.file = &opened.file;
  body.offset = opened.container.Directory_End();
  body.length = opened.source.Size() - body.offset;
  return {body};
}

// Writes the batch's container over `path` in one safe replacement, as
// Write_Plan does.
int Write_Batch(Batch_Container& b, const std::string& path,
                std::initializer_list<platform::File*> sources) {
  auto output = Open_Output(path);
  if (!output->Ok()) return 0;
  if (!b.Write_To(output->Out())) return 0;
  for (platform::File* source : sources) source->Close();
  return output->Commit() ? 1 : 0;
}
}  // namespace

int Get_Gob(const std::string& name, const std::string& container, const std::string& output) {
  if (!Valid_Entry_Name(name.c_str())) return 0;
  Opened opened;
  if (!opened.Open(container)) return 0;
  const Container& c = opened.container;
  platform::File& file = opened.file;
  const int k = c.Find(name);
  // An entry whose lengths differ would give a gob that no addition takes.
  if (k >= 0 && c.entries[k].Length() != c.entries[k].Length2()) {
    return Refuse(container, kValidContainer,
                  "the two lengths of entry " + platform::Quoted(name) + " differ");
  }
  auto out = Open_Output(output);
  if (!out->Ok()) return 0;
  if (k < 0) {
    out->Commit();  // the output is left as an empty file
    return platform::Fail(platform::Error_Kind::Not_Found,
                          platform::Quoted(container) + " has no entry " + platform::Quoted(name));
  }
  const Entry& found = c.entries[k];
  const uint32_t length = found.Length2();
  Entry written = found;
  written.Set_Offset(kOneEntryDataOffset);
  Plan plan;
  plan.Add_Bytes(One_Entry_Header(kOneEntryDataOffset + length));
  plan.Add_Bytes(written.Bytes());
  plan.Add_Zeros(kGapSize);
  plan.Add_File_Range(file, found.Offset(), length);
  if (!plan.Write_To(out->Out())) return 0;
  file.Close();
  return out->Commit() ? 1 : 0;
}

int Add_Gob(const std::string& gob_path, const std::string& container) {
  if (!platform::Lock_For_Edit(container)) return 0;
  Addition a;
  if (!a.Open(gob_path, container)) return 0;
  const std::optional<Plan> plan =
      Plan_Add(a.source, a.container, a.added, a.gob.source, container);
  if (!plan) return 0;
  return Write_Plan(*plan, container, {&a.gob.file, &a.file});
}

int Rem_Gob(const std::string& name, const std::string& container) {
  if (!Prepare_Scratch() || !Valid_Entry_Name(name.c_str())) return 0;
  if (!platform::Lock_For_Edit(container)) return 0;
  Opened opened;
  if (!opened.Open(container)) return 0;
  const std::optional<Plan> plan = Plan_Remove(opened.source, opened.container, name);
  if (!plan) {
    return platform::Fail(platform::Error_Kind::Not_Found,
                          platform::Quoted(container) + " has no entry " + platform::Quoted(name));
  }
  return Write_Plan(*plan, container, {&opened.file});
}

int Replace_Entry(const std::string& old_name, const std::string& gob_path,
                  const std::string& container) {
  if (!platform::Lock_For_Edit(container)) return 0;
  Addition a;
  if (!a.Open(gob_path, container)) return 0;
  std::optional<Plan> removed;
  // An old name that cannot be an entry's is simply not there to remove.
  if (old_name.size() < kNameField) removed = Plan_Remove(a.source, a.container, old_name);
  const Plan& base = removed ? *removed : a.source;
  Container after_removal;
  if (!Parse(base, after_removal)) return 0;
  const std::optional<Plan> plan = Plan_Add(base, after_removal, a.added, a.gob.source, container);
  if (!plan) return 0;
  return Write_Plan(*plan, container, {&a.gob.file, &a.file});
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

int Edit_Entries(const std::string& container, const std::vector<Entry_Edit>& edits,
                 std::vector<int>& results, const std::string& spill) {
  return Edit_Entries(container, container, edits, results, spill);
}

int Edit_Entries(const std::string& source, const std::string& destination,
                 const std::vector<Entry_Edit>& edits, std::vector<int>& results,
                 const std::string& spill, std::vector<platform::Saved_Error>* reasons) {
  results.assign(edits.size(), 0);
  if (reasons != nullptr) reasons->assign(edits.size(), platform::Saved_Error());
  const auto fail_all = [&] {
    if (reasons != nullptr) reasons->assign(edits.size(), platform::Save_Error());
    return 0;
  };
  // The destination's edit lock, and what the file is, are taken before
  // anything is read: a container that another program puts there
  // meanwhile is then seen before the rename and not overwritten.
  if (!platform::Lock_For_Edit(destination)) return fail_all();
  Opened opened;
  if (!opened.Open(source)) return fail_all();
  // Every edit works on the container as the edits before it left it; the
  // destination is written once at the end. Each edit is refused where
  // Get_Gob or Replace_Entry would refuse it, and then changes nothing.
  Batch_Container b;
  b.Start(opened.container.header, std::move(opened.container.entries), Body_Of(opened));
  opened.container = Container();
  // The edited entries wait in the spill file rather than in memory.
  platform::File spill_out, spill_in;
  if (!spill.empty() && platform::Delete_File(spill)) {
    spill_out = platform::File::Create_Exclusive(spill);
    if (spill_out.Is_Open()) spill_in = platform::File::Open_Read(spill);
  }
  platform::Clear_Error();
  uint64_t spilled = 0;
  bool changed = false;
  const auto edit_one = [&](const Entry_Edit& edit) {
    if (!Valid_Entry_Name(edit.name.c_str())) return false;
    const int k = b.Find(edit.name);
    std::string gob;
    if (k >= 0) {
      // The entry as Get_Gob writes it.
      const Entry& found = b.At(k);
      if (found.Length() != found.Length2()) {
        return Refuse(source, kValidContainer,
                      "the two lengths of entry " + platform::Quoted(edit.name) + " differ");
      }
      Entry written = found;
      written.Set_Offset(kOneEntryDataOffset);
      gob = One_Entry_Header(kOneEntryDataOffset + found.Length2()) + written.Bytes();
      gob.append(kGapSize, '\0');
      gob += b.Read(k, found.Length2());
    }
    std::string edited;
    if (!edit.edit(k >= 0 ? &gob : nullptr, edited)) return false;
    // Then as Replace_Entry: the edited gob checked, the old entry out and
    // the edited one in.
    Plan edited_plan;
    edited_plan.Add_Bytes(edited);
    Container edited_container;
    const std::string fault = One_Entry_Fault_Of(edited_plan, edited_container);
    if (!fault.empty()) return Refuse("the edited entry " + edit.name, kOneEntryGob, fault);
    const Entry added = edited_container.entries[0];
    if (strnlen(&added.raw[12], kNameField) == kNameField) return false;
    Range data;
    data.length = added.Length();  // inside the gob: it is a valid one
    if (spill_in.Is_Open() &&
        spill_out.Write(edited.data() + kOneEntryDataOffset, static_cast<size_t>(data.length))) {
      data.file = &spill_in;
      data.offset = spilled;
      spilled += data.length;
    } else {
      platform::Clear_Error();
      data.offset = kOneEntryDataOffset;
      data.literal = b.Keep_Literal(std::move(edited));
    }
    return Batch_Replace(b, edit.name, added, data, destination) != 0;
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    if (edit_one(edits[i])) {
      changed = true;
      results[i] = 1;
    } else if (reasons != nullptr) {
      (*reasons)[i] = platform::Save_Error();
    }
    platform::Clear_Error();
  }
  // A destination of its own gets the container even when no edit changed it.
  if (!changed && source == destination) return 1;
  if (Write_Batch(b, destination, {&opened.file, &spill_in})) return 1;
  results.assign(edits.size(), 0);
  return fail_all();
}

// --- Batches ---

namespace {
// Opens `opened` once; later calls give the same answer and, for a failure,
// set the same reason again. A success leaves the thread's reason as it was.
template <typename Open_Once>
bool Open_Cached(bool& tried, bool& ok, platform::Saved_Error& reason, Open_Once&& open) {
  if (!tried) {
    tried = true;
    const platform::Saved_Error before = platform::Save_Error();
    platform::Clear_Error();
    ok = open();
    reason = platform::Save_Error();
    platform::Restore_Error(before);
  }
  if (!ok && !reason.text.empty()) platform::Restore_Error(reason);
  return ok;
}
}  // namespace

struct Batch_Source::Held {
  Opened opened;
  Name_Index index;
  bool tried = false, ok = false;
  platform::Saved_Error reason;
};

struct Batch_Gob::Held {
  Entry entry{};  // as Get_Gob writes it: its data at offset 64
  Range data;     // the entry's data in the source
};

struct Batch_Destination::Held {
  std::string path;
  Opened opened;
  Batch_Container c;  // the container as the steps so far leave it
  bool tried = false, ok = false, changed = false;
  platform::Saved_Error reason;
};

Batch_Source::Batch_Source() : held_(new Held) {}
Batch_Source::~Batch_Source() = default;
Batch_Gob::Batch_Gob() : held_(new Held) {}
Batch_Gob::~Batch_Gob() = default;
Batch_Destination::Batch_Destination() : held_(new Held) {}
Batch_Destination::~Batch_Destination() = default;

bool Batch_Source::Open(const std::string& path) {
  Held& h = *held_;
  return Open_Cached(h.tried, h.ok, h.reason, [&] { return h.opened.Open(path); });
}

std::string Batch_Source::Name(const std::string& path, uint32_t i) {
  const platform::Saved_Error before = platform::Save_Error();
  const bool ok = Open(path);
  platform::Restore_Error(before);
  const Container& c = held_->opened.container;
  if (ok && i < c.entries.size()) return c.entries[i].Name();
  return Read_Entry_Name(i, path);
}

int32_t Batch_Source::Count(const std::string& path) {
  const platform::Saved_Error before = platform::Save_Error();
  const bool ok = Open(path);
  platform::Restore_Error(before);
  return ok ? static_cast<int32_t>(held_->opened.container.entries.size()) : -1;
}

Batch_Source::Taken Batch_Source::Take(const std::string& path, const std::string& name,
                                       Batch_Gob& gob) {
  if (!Valid_Entry_Name(name.c_str()) || !Open(path)) return Taken::Refused;
  const Container& c = held_->opened.container;
  const int k = held_->index.Find(c, name);
  if (k >= 0 && c.entries[k].Length() != c.entries[k].Length2()) {
    Refuse(path, kValidContainer, "the two lengths of entry " + platform::Quoted(name) + " differ");
    return Taken::Refused;
  }
  if (k < 0) {
    platform::Fail(platform::Error_Kind::Not_Found,
                   platform::Quoted(path) + " has no entry " + platform::Quoted(name));
    return Taken::Missing;
  }
  const Entry& found = c.entries[k];
  Batch_Gob::Held& g = *gob.held_;
  g.entry = found;
  g.entry.Set_Offset(kOneEntryDataOffset);
  // The container is a valid one: the entry's data lies inside the file.
  g.data = Range();
  g.data.file = &held_->opened.file;
  g.data.offset = found.Offset();
  g.data.length = found.Length2();
  return Taken::Done;
}

bool Batch_Source::Lacks(const std::string& path, const std::string& name) {
  return Open(path) && held_->index.Find(held_->opened.container, name) < 0;
}

bool Batch_Destination::Open(const std::string& path) {
  Held& h = *held_;
  h.path = path;
  return Open_Cached(h.tried, h.ok, h.reason, [&] {
    if (!platform::Lock_For_Edit(path) || !h.opened.Open(path)) return false;
    h.c.Start(h.opened.container.header, std::move(h.opened.container.entries), Body_Of(h.opened));
    h.opened.container = Container();
    return true;
  });
}

void Batch_Destination::Start_With(const std::string& path, const Batch_Gob& gob) {
  Held& h = *held_;
  h.path = path;
  h.tried = h.ok = h.changed = true;
  const Batch_Gob::Held& g = *gob.held_;
  // The one-entry gob as Get_Gob writes it: header, entry, gap and data.
  Range gap;
  gap.length = kGapSize;
  h.c.Start(One_Entry_Header(kOneEntryDataOffset + g.entry.Length2()), {g.entry}, {gap, g.data});
}

int Batch_Destination::Replace(const std::string& name, const Batch_Gob& gob) {
  Held& h = *held_;
  if (!Batch_Replace(h.c, name, gob.held_->entry, gob.held_->data, h.path)) return 0;
  h.changed = true;
  return 1;
}

int Batch_Destination::Remove(const std::string& name) {
  Held& h = *held_;
  const int k = h.c.Find(name);
  if (k < 0) {
    return platform::Fail(platform::Error_Kind::Not_Found,
                          platform::Quoted(h.path) + " has no entry " + platform::Quoted(name));
  }
  h.c.Remove(k);
  h.changed = true;
  return 1;
}

int Batch_Destination::Add(const Batch_Gob& gob) {
  Held& h = *held_;
  const Entry& added = gob.held_->entry;
  if (Addition_Refused(h.c.Data_End(), h.c.Directory_End(), h.c.Holds_Other(added.Name(), -1),
                       added, h.path)) {
    return 0;
  }
  h.c.Add(added, gob.held_->data);
  h.changed = true;
  return 1;
}

bool Batch_Destination::Changed() const {
  return held_->changed;
}

bool Batch_Destination::Write(Batch_Source& source) {
  Held& h = *held_;
  if (!h.changed) return true;
  return Write_Batch(h.c, h.path, {&source.held_->opened.file, &h.opened.file}) == 1;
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

extern "C" {

GSL_API int GSL_Create_Empty_Gob(const char* name, const char* output_path) {
  if (!gsl::All_Given(name, output_path)) return gsl::Null_Argument("GSL_Create_Empty_Gob");
  return gsl::Exported("GSL_Create_Empty_Gob", [&] {
    gsl::Scratch_Session scratch;
    if (!scratch.Ok()) return 0;
    return gsl::Write_Empty_Gob(name, gsl::Caller_Path(output_path));
  });
}

GSL_API int GSL_GetGob(const char* name, const char* container_path, const char* output_path) {
  if (!gsl::All_Given(name, container_path, output_path)) return gsl::Null_Argument("GSL_GetGob");
  return gsl::Exported("GSL_GetGob", [&] {
    const std::string container = gsl::Caller_Path(container_path);
    const std::string output = gsl::Caller_Path(output_path);
    if (!gsl::Output_Is_Not_Input(output, {container})) return 0;
    return gsl::Get_Gob(name, container, output);
  });
}

GSL_API int GSL_AddGob(const char* gob_path, const char* container_path) {
  if (!gsl::All_Given(gob_path, container_path)) return gsl::Null_Argument("GSL_AddGob");
  return gsl::Exported("GSL_AddGob", [&] {
    const std::string gob = gsl::Caller_Path(gob_path);
    const std::string container = gsl::Caller_Path(container_path);
    if (!gsl::Output_Is_Not_Input(container, {gob})) return 0;
    return gsl::Add_Gob(gob, container);
  });
}

GSL_API int GSL_RemGob(const char* name, const char* container_path) {
  if (!gsl::All_Given(name, container_path)) return gsl::Null_Argument("GSL_RemGob");
  return gsl::Exported("GSL_RemGob",
                       [&] { return gsl::Rem_Gob(name, gsl::Caller_Path(container_path)); });
}

}  // extern "C"
