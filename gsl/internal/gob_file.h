// The gob container as the entry operations see it: the bytes of a file to
// be written as a plan (literal bytes, zero runs and ranges of existing
// files), the directory entries as stored, and the checks that every edit
// makes before it writes. Private to the library's container sources
// (container_format.cpp, container_edit.cpp, container_batch.cpp,
// container_steps.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/container.h"
#include "platform/file.h"
#include "platform/stream.h"

namespace gsl {
namespace gob_file {

using namespace gob;

inline constexpr char kMagic[8] = {'B', 'S', 'G', 'I', 'A', 'B', '3', '\0'};
inline constexpr uint32_t kField8 = 100;    // never interpreted; written into new containers
inline constexpr uint32_t kField20 = 2560;  // likewise

// What a refusal says the file is not.
inline constexpr const char* kValidContainer = "a valid gob container";
inline constexpr const char* kOneEntryGob = "a one-entry gob";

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

// How far an entry's data reaches: as far as either length does. The bytes
// that the second length reads must not belong to another entry either, or
// removing that entry would leave them pointing past the end.
inline uint32_t Reach(const Entry& e) {
  return std::max(e.Length(), e.Length2());
}

// Reads the header and directory; false for a file too short to hold them.
bool Parse(const Plan& source, Container& container);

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
std::string Fault_Of(const Plan& source, Container& c);

// Why a container is no one-entry gob: one entry, its data at offset 64, its
// two lengths equal and the data end just past its data.
std::string One_Entry_Fault_Of(const Plan& source, Container& c);

// Fails with "<path> is not <what>: <fault>".
bool Refuse(const std::string& path, const char* what, const std::string& fault);

// The header with another entry count and data end.
std::string Header_With(const std::string& header, uint32_t count, uint32_t data_end);
// The header of a one-entry gob whose data ends at `data_end`.
std::string One_Entry_Header(uint32_t data_end);

// The data end after removing the entry `k`: the removed block is the last
// of the data area when it ends at the data end, which then drops by its
// unpadded length.
uint32_t Data_End_After_Removal(uint32_t data_end, uint64_t offset, uint32_t length);

// Why an addition of `added` to `c` fails, with the reason set; false when
// it does not: its data end lies inside its directory, or it holds the name
// already (`holds_name`).
bool Addition_Refused(uint32_t data_end, uint64_t dir_end, bool holds_name, const Entry& added,
                      const std::string& path);

// Writes `plan` over `path` in one safe replacement; `sources` are closed
// before the rename, so that no open handle keeps the old file in use.
int Write_Plan(const Plan& plan, const std::string& path,
               std::initializer_list<platform::File*> sources);

// A container opened for an edit: the file, its bytes as a plan and its
// header and directory. Filled in place, since the plan points at the file.
// Open() refuses a file that is no valid container, with the reason set.
struct Opened {
  platform::File file;
  Plan source;
  Container container;
  bool Open(const std::string& path, bool one_entry_gob = false);
};

}  // namespace gob_file
}  // namespace gsl
