// Gob container entry operations. An edit never patches the container in
// place: it describes the new container as a plan (literal bytes, zero runs
// and ranges of existing files), writes the plan once to a temporary file
// beside the container and renames that over it.
#include "gsl/internal/container.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/arguments.h"
#include "gsl/internal/bytes.h"
#include "gsl/internal/scratch.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/stream.h"

namespace gsl {

namespace {

using namespace gob;

constexpr char kMagic[8] = {'B', 'S', 'G', 'I', 'A', 'B', '3', '\0'};
constexpr uint32_t kField8 = 100;    // never interpreted; written into new containers
constexpr uint32_t kField20 = 2560;  // likewise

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

  // `n` bytes at `offset`, zeros beyond the end.
  std::string Read(uint64_t offset, size_t n) const {
    Plan slice;
    slice.Add_Slice(*this, offset, n);
    std::string out;
    out.reserve(n);
    for (const Piece& piece : slice.pieces_) {
      if (piece.file != nullptr) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(piece.length));
        const size_t got = piece.file->Read_At(static_cast<int64_t>(piece.offset), &out[at],
                                               static_cast<size_t>(piece.length));
        if (got < piece.length) memset(&out[at + got], 0, static_cast<size_t>(piece.length) - got);
      } else if (piece.bytes) {
        out.append(piece.bytes->data() + piece.offset, static_cast<size_t>(piece.length));
      } else {
        out.append(static_cast<size_t>(piece.length), '\0');
      }
    }
    return out;
  }

  bool Write_To(platform::OutStream& out) const {
    for (const Piece& piece : pieces_) {
      if (piece.file != nullptr) {
        out.Copy_From(*piece.file, static_cast<int64_t>(piece.offset), piece.length);
      } else if (piece.bytes) {
        out.Write(piece.bytes->data() + piece.offset, static_cast<size_t>(piece.length));
      } else {
        out.Zeros(piece.length);
      }
    }
    return out.Ok();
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
  std::array<char, kEntrySize> raw{};  // the 32 bytes as stored
  std::string Bytes() const { return std::string(raw.data(), raw.size()); }
  void Set_Bytes(const char* bytes) { memcpy(raw.data(), bytes, raw.size()); }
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
  const std::string directory =
      source.Read(kHeaderSize, static_cast<size_t>(kEntrySize) * container.count);
  container.entries.resize(container.count);
  for (uint32_t i = 0; i < container.count; ++i) {
    container.entries[i].Set_Bytes(&directory[static_cast<size_t>(i) * kEntrySize]);
  }
  return true;
}

uint64_t Round_Up_32(uint64_t n) {
  return (n + 31) & ~uint64_t{31};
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
  std::vector<const Entry*> by_offset;
  by_offset.reserve(c.entries.size());
  for (const Entry& entry : c.entries) {
    const std::string named = "entry " + platform::Quoted(entry.Name());
    const uint64_t offset = entry.Offset();
    const uint64_t end = offset + std::max(entry.Length(), entry.Length2());
    if (offset < data_start) return named + " starts inside the directory";
    if (offset % 32 != 0) return named + " does not start at a multiple of 32";
    if (end > size) return named + " ends beyond the file";
    if (end > area_end) return named + " ends beyond the data end";
    by_offset.push_back(&entry);
  }
  // A block here reaches as far as either length does: the bytes that the
  // second length reads must not belong to another entry either, or removing
  // that entry would leave them pointing past the end.
  const auto reach = [](const Entry* e) { return std::max(e->Length(), e->Length2()); };
  std::sort(by_offset.begin(), by_offset.end(), [&](const Entry* a, const Entry* b) {
    return a->Offset() != b->Offset() ? a->Offset() < b->Offset() : reach(a) < reach(b);
  });
  for (size_t i = 1; i < by_offset.size(); ++i) {
    const Entry& before = *by_offset[i - 1];
    if (by_offset[i]->Offset() < before.Offset() + Round_Up_32(reach(&before))) {
      return "entries " + platform::Quoted(before.Name()) + " and " +
             platform::Quoted(by_offset[i]->Name()) + " overlap";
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

// The directory bytes of `entries`.
std::string Directory_Of(const std::vector<Entry>& entries) {
  std::string directory;
  directory.reserve(static_cast<size_t>(kEntrySize) * entries.size());
  for (const Entry& entry : entries) directory.append(entry.raw.data(), kEntrySize);
  return directory;
}

// Where an edit builds the directory of the container it plans: in `after`
// when the caller keeps the new header and directory there (reusing its
// room: a batch edits a large directory again and again), else in `local`.
std::vector<Entry>& Directory_Room(Container* after, std::vector<Entry>& local, size_t count) {
  std::vector<Entry>& entries = after != nullptr ? after->entries : local;
  entries.clear();
  entries.reserve(count);
  return entries;
}

// Puts the directory of `entries` into `plan`. With `after` given, the
// caller keeps the header and directory there instead, as Parse would read
// them back, and the plan holds zeros in the directory's place: a batch of
// edits writes the directory once, from the container it kept, and never
// reads back the directory of a plan it makes.
void Add_Directory(Plan& plan, Container* after, std::string header,
                   const std::vector<Entry>& entries) {
  if (after == nullptr) {
    plan.Add_Bytes(Directory_Of(entries));
    return;
  }
  plan.Add_Zeros(uint64_t{kEntrySize} * entries.size());
  after->header = std::move(header);
  after->count = Load_U32(&after->header[kCountOffset]);
  after->data_end = Load_U32(&after->header[kDataEndOffset]);
}

// The data end after removing the entry `k`: the removed block is the last
// of the data area when it ends at the data end, which then drops by its
// unpadded length.
uint32_t Data_End_After_Removal(const Container& c, int k) {
  const uint32_t length = c.entries[k].Length();
  const uint32_t block = (length + 31) & ~31u;
  const bool last_block = uint64_t{c.entries[k].Offset()} + length == c.data_end;
  return c.data_end - (last_block ? length : block) - kEntrySize;
}

// The container without the entry `name`; nothing when it has no such entry.
//
// With `body` given, the container is held as `c` and the bytes after its
// directory, in `body`; the removal then edits `body` in place (and puts the
// header and directory into `after_removal`) instead of making a plan.
std::optional<Plan> Plan_Remove(const Plan& source, const Container& c, const std::string& name,
                                Container* after_removal = nullptr, Plan* body = nullptr) {
  const int k = c.Find(name);
  if (k < 0) return std::nullopt;
  const uint32_t removed_offset = c.entries[k].Offset();
  const uint32_t length = c.entries[k].Length();
  const uint32_t block = (length + 31) & ~31u;
  Plan plan;
  const uint32_t new_end = Data_End_After_Removal(c, k);
  const std::string header = Header_With(c.header, c.count - 1, new_end);
  plan.Add_Bytes(header);
  std::vector<Entry> local;
  std::vector<Entry>& entries = Directory_Room(after_removal, local, c.count);
  for (uint32_t i = 0; i < c.count; ++i) {
    if (static_cast<int>(i) == k) continue;
    Entry entry = c.entries[i];
    uint32_t offset = entry.Offset();
    if (offset > removed_offset) offset -= block;
    entry.Set_Offset(offset - kEntrySize);
    entries.push_back(entry);
  }
  const uint64_t dir_end = c.Directory_End();
  // Up to the data end, and further where a later entry's data reaches
  // beyond it (a data end lowered by a whole block in an earlier removal).
  uint64_t copy_end = c.data_end;
  for (const Entry& entry : c.entries) {
    const uint32_t length = std::max(entry.Length(), entry.Length2());
    copy_end = std::max<uint64_t>(copy_end, uint64_t{entry.Offset()} + length);
  }
  const uint64_t after = uint64_t{removed_offset} + block;
  if (body != nullptr && removed_offset > dir_end) {
    // The bytes before the block, then those after it up to the copy end.
    if (copy_end > after) {
      body->Keep(copy_end - dir_end);
      body->Erase(removed_offset - dir_end, block);
    } else {
      body->Keep(removed_offset - dir_end);
    }
    Add_Directory(plan, after_removal, header, entries);
    return plan;
  }
  Plan whole;  // a body given, the container as one plan, for the general case
  if (body != nullptr) {
    whole.Add_Bytes(c.header);
    whole.Add_Bytes(Directory_Of(c.entries));
    whole.Add_Slice(*body, 0, body->Size());
  }
  const Plan& from = body != nullptr ? whole : source;
  Add_Directory(plan, after_removal, header, entries);
  if (removed_offset > dir_end) plan.Add_Slice(from, dir_end, removed_offset - dir_end);
  if (copy_end > after) plan.Add_Slice(from, after, copy_end - after);
  if (body != nullptr) {
    Plan rest;
    rest.Add_Slice(plan, dir_end - kEntrySize, plan.Size() - (dir_end - kEntrySize));
    *body = std::move(rest);
  }
  return plan;
}

// The container with the entry of a one-entry gob added; nothing when the
// container already holds its name or its data end lies inside its directory.
// Why an addition of `added` to `c` fails, with the reason set; false when
// it does not. The container is taken as its removal of entry `skip` (-1:
// none) leaves it: `data_end` and `dir_end` are its figures then.
bool Addition_Refused(const Container& c, int skip, uint32_t data_end, uint64_t dir_end,
                      const Entry& added, const std::string& path) {
  const uint32_t data_offset = (data_end + 63) & ~31u;
  if (uint64_t{data_offset} < dir_end + kEntrySize) {
    return !platform::Fail(platform::Quoted(path) + ": its data end lies inside its directory");
  }
  const std::string name = added.Name();
  for (size_t i = 0; i < c.entries.size(); ++i) {
    if (static_cast<int>(i) == skip) continue;
    const int order = c.entries[i].Compare_Name(name);
    if (order == 0) {
      return !platform::Fail(
          platform::Error_Kind::Conflict,
          platform::Quoted(path) + " already holds an entry " + platform::Quoted(name));
    }
    if (order > 0) break;
  }
  return false;
}

// With `body` given, as for Plan_Remove.
std::optional<Plan> Plan_Add(const Plan& source, const Container& c, const Entry& added,
                             const Plan& gob, const std::string& path,
                             Container* after_addition = nullptr, Plan* body = nullptr) {
  const std::string name = added.Name();
  const uint32_t data_offset = (c.data_end + 63) & ~31u;
  const uint64_t dir_end = c.Directory_End();
  if (Addition_Refused(c, -1, c.data_end, dir_end, added, path)) return std::nullopt;
  Entry placed = added;
  placed.Set_Offset(data_offset);
  std::vector<Entry> local;
  std::vector<Entry>& entries = Directory_Room(after_addition, local, c.entries.size() + 1);
  bool inserted = false;
  for (const Entry& existing : c.entries) {
    if (!inserted) {
      if (existing.Compare_Name(name) > 0) {
        entries.push_back(placed);
        inserted = true;
      }
    }
    Entry moved = existing;
    moved.Set_Offset(existing.Offset() + kEntrySize);
    entries.push_back(moved);
  }
  if (!inserted) entries.push_back(placed);
  Plan plan;
  const std::string header = Header_With(c.header, c.count + 1, data_offset + added.Length());
  plan.Add_Bytes(header);
  Add_Directory(plan, after_addition, header, entries);
  if (body != nullptr) {
    body->Keep(data_offset - kEntrySize - dir_end);
    body->Add_Slice(gob, kOneEntryDataOffset, added.Length());
    return plan;
  }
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
  Entry added;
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
                 std::vector<int>& results) {
  results.assign(edits.size(), 0);
  Opened opened;
  if (!opened.Open(container)) return 0;
  // Every edit works on the container as the edits before it left it, held
  // as a plan over the file and the header and directory kept beside it;
  // the container is written once at the end. Each edit is refused where
  // Get_Gob or Replace_Entry would refuse it, and then changes nothing.
  Plan current = opened.source;
  Container c = opened.container;
  Container after_removal, after_addition;  // kept across edits for their room
  bool changed = false;
  for (size_t i = 0; i < edits.size(); ++i) {
    const Entry_Edit& edit = edits[i];
    if (!Valid_Entry_Name(edit.name.c_str())) continue;
    const int k = c.Find(edit.name);
    std::string gob;
    if (k >= 0) {
      // The entry as Get_Gob writes it. The container is a valid one, so
      // its data lies inside what the plan holds.
      const Entry& found = c.entries[k];
      if (found.Length() != found.Length2()) {
        Refuse(container, kValidContainer,
               "the two lengths of entry " + platform::Quoted(edit.name) + " differ");
        continue;
      }
      Entry written = found;
      written.Set_Offset(kOneEntryDataOffset);
      gob = One_Entry_Header(kOneEntryDataOffset + found.Length2()) + written.Bytes();
      gob.append(kGapSize, '\0');
      gob += current.Read(found.Offset(), found.Length2());
    }
    std::string edited;
    if (!edit.edit(k >= 0 ? &gob : nullptr, edited)) continue;
    // Then as Replace_Entry: the edited gob checked, the old entry out and
    // the edited one in.
    Plan edited_plan;
    edited_plan.Add_Bytes(edited);
    Container edited_container;
    const std::string fault = One_Entry_Fault_Of(edited_plan, edited_container);
    if (!fault.empty()) {
      Refuse("the edited entry " + edit.name, kOneEntryGob, fault);
      continue;
    }
    const Entry added = edited_container.entries[0];
    if (strnlen(&added.raw[12], kNameField) == kNameField) continue;
    std::optional<Plan> removed = Plan_Remove(current, c, edit.name, &after_removal);
    const Plan& base = removed ? *removed : current;
    std::optional<Plan> plan =
        Plan_Add(base, removed ? after_removal : c, added, edited_plan, container, &after_addition);
    if (!plan) continue;
    current = std::move(*plan);
    std::swap(c, after_addition);
    changed = true;
    results[i] = 1;
  }
  if (!changed) return 1;
  Plan final_plan;
  final_plan.Add_Bytes(c.header);
  final_plan.Add_Bytes(Directory_Of(c.entries));
  final_plan.Add_Slice(current, c.Directory_End(), current.Size() - c.Directory_End());
  if (Write_Plan(final_plan, container, {&opened.file})) return 1;
  results.assign(edits.size(), 0);
  return 0;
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
  bool tried = false, ok = false;
  platform::Saved_Error reason;
};

struct Batch_Gob::Held {
  Plan plan;  // the one-entry gob, as Get_Gob writes it
  Entry entry;
};

struct Batch_Destination::Held {
  std::string path;
  Opened opened;
  Container c;  // the container as the steps so far leave it: its header
  Plan body;    // and directory, and the bytes after the directory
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
  const int k = c.Find(name);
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
  g.plan = Plan();
  g.plan.Add_Bytes(One_Entry_Header(kOneEntryDataOffset + found.Length2()));
  g.plan.Add_Bytes(g.entry.Bytes());
  g.plan.Add_Zeros(kGapSize);
  g.plan.Add_File_Range(held_->opened.file, found.Offset(), found.Length2());
  return Taken::Done;
}

bool Batch_Destination::Open(const std::string& path) {
  Held& h = *held_;
  h.path = path;
  return Open_Cached(h.tried, h.ok, h.reason, [&] {
    if (!platform::Lock_For_Edit(path) || !h.opened.Open(path)) return false;
    h.c = h.opened.container;
    const uint64_t dir_end = h.c.Directory_End();
    h.body.Add_Slice(h.opened.source, dir_end, h.opened.source.Size() - dir_end);
    return true;
  });
}

void Batch_Destination::Start_With(const std::string& path, const Batch_Gob& gob) {
  Held& h = *held_;
  h.path = path;
  h.tried = h.ok = h.changed = true;
  const Plan& plan = gob.held_->plan;
  Parse(plan, h.c);
  const uint64_t dir_end = h.c.Directory_End();
  h.body.Add_Slice(plan, dir_end, plan.Size() - dir_end);
}

int Batch_Destination::Replace(const std::string& name, const Batch_Gob& gob) {
  Held& h = *held_;
  const Plan none;  // the body stands for the container's bytes
  // An old name that cannot be an entry's is simply not there to remove.
  const int k = name.size() < kNameField ? h.c.Find(name) : -1;
  // The addition is checked against the container as the removal would
  // leave it before anything changes, so that a refused one changes nothing.
  const uint32_t data_end = k < 0 ? h.c.data_end : Data_End_After_Removal(h.c, k);
  const uint64_t dir_end = h.c.Directory_End() - (k < 0 ? 0 : kEntrySize);
  if (Addition_Refused(h.c, k, data_end, dir_end, gob.held_->entry, h.path)) return 0;
  if (k >= 0) {
    Container after;
    Plan_Remove(none, h.c, name, &after, &h.body);
    h.c = std::move(after);
  }
  Container after;
  Plan_Add(none, h.c, gob.held_->entry, gob.held_->plan, h.path, &after, &h.body);
  h.c = std::move(after);
  h.changed = true;
  return 1;
}

int Batch_Destination::Remove(const std::string& name) {
  Held& h = *held_;
  const Plan none;
  Container after;
  if (!Plan_Remove(none, h.c, name, &after, &h.body)) {
    return platform::Fail(platform::Error_Kind::Not_Found,
                          platform::Quoted(h.path) + " has no entry " + platform::Quoted(name));
  }
  h.c = std::move(after);
  h.changed = true;
  return 1;
}

int Batch_Destination::Add(const Batch_Gob& gob) {
  Held& h = *held_;
  const Plan none;
  Container after;
  if (!Plan_Add(none, h.c, gob.held_->entry, gob.held_->plan, h.path, &after, &h.body)) return 0;
  h.c = std::move(after);
  h.changed = true;
  return 1;
}

bool Batch_Destination::Changed() const {
  return held_->changed;
}

bool Batch_Destination::Write(Batch_Source& source) {
  Held& h = *held_;
  if (!h.changed) return true;
  Plan final_plan;
  final_plan.Add_Bytes(h.c.header);
  final_plan.Add_Bytes(Directory_Of(h.c.entries));
  final_plan.Add_Slice(h.body, 0, h.body.Size());
  return Write_Plan(final_plan, h.path, {&source.held_->opened.file, &h.opened.file}) == 1;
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
