// Gob container entry operations. An edit never patches the container in
// place: it describes the new container as a plan (literal bytes, zero runs
// and ranges of existing files), writes the plan once to a temporary file
// beside the container and renames that over it.
#include "gsl/internal/container.h"

#include <algorithm>
#include <cstring>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/bytes.h"
#include "gsl/internal/scratch.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/stream.h"

namespace gsl {

using namespace gob;

namespace {
constexpr char kMagic[8] = {'B', 'S', 'G', 'I', 'A', 'B', '3', '\0'};
constexpr uint32_t kField8 = 100;    // never interpreted; written into new containers
constexpr uint32_t kField20 = 2560;  // likewise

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

// The first directory entry of a one-entry gob file; false when the file is
// too short or the entry's name does not fit its field.
bool Read_Gob_Entry(const platform::File& gob, Entry& entry) {
  if (gob.Read_At(kHeaderSize, entry.raw, kEntrySize) != kEntrySize) return false;
  return strnlen(&entry.raw[12], kNameField) < kNameField;
}
}  // namespace

// --- Plan ---

Plan Plan::Of_File(const platform::File& file) {
  Plan plan;
  const int64_t size = file.Size();
  if (size > 0) plan.Add_File_Range(file, 0, static_cast<uint64_t>(size));
  return plan;
}

void Plan::Add_Bytes(const std::string& bytes) {
  if (!bytes.empty()) Push({nullptr, 0, bytes.size(), bytes});
}

void Plan::Add_Zeros(uint64_t n) {
  if (n == 0) return;
  // Runs of zeros side by side are one run, so that plans stay short.
  if (!pieces_.empty() && pieces_.back().file == nullptr && pieces_.back().bytes.empty()) {
    Grow_Last(n);
  } else {
    Push({nullptr, 0, n, std::string()});
  }
}

void Plan::Add_File_Range(const platform::File& file, uint64_t offset, uint64_t n) {
  const int64_t file_size = file.Size();
  const uint64_t size = file_size > 0 ? static_cast<uint64_t>(file_size) : 0;
  const uint64_t present = offset >= size ? 0 : (size - offset < n ? size - offset : n);
  Add_Present_Range(file, offset, present);
  Add_Zeros(n - present);
}

void Plan::Add_Present_Range(const platform::File& file, uint64_t offset, uint64_t n) {
  if (n == 0) return;
  if (!pieces_.empty() && pieces_.back().file == &file &&
      pieces_.back().offset + pieces_.back().length == offset) {
    Grow_Last(n);  // the next bytes of the same file
  } else {
    Push({&file, offset, n, std::string()});
  }
}

void Plan::Add_Slice(const Plan& from, uint64_t offset, uint64_t n) {
  // The first piece that reaches past `offset`, by bisection over the
  // pieces' end offsets.
  size_t i = 0;
  uint64_t start = 0;
  if (!from.ends_.empty()) {
    i = static_cast<size_t>(std::upper_bound(from.ends_.begin(), from.ends_.end(), offset) -
                            from.ends_.begin());
    start = i == 0 ? 0 : from.ends_[i - 1];
  }
  for (; i < from.pieces_.size() && n > 0; ++i) {
    const Piece& piece = from.pieces_[i];
    const uint64_t skip = offset - start;
    const uint64_t take = piece.length - skip < n ? piece.length - skip : n;
    if (piece.file != nullptr) {
      Add_Present_Range(*piece.file, piece.offset + skip, take);
    } else if (!piece.bytes.empty()) {
      Add_Bytes(piece.bytes.substr(static_cast<size_t>(skip), static_cast<size_t>(take)));
    } else {
      Add_Zeros(take);
    }
    offset += take;
    n -= take;
    start += piece.length;
  }
  Add_Zeros(n);
}

std::string Plan::Read(uint64_t offset, size_t n) const {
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
    } else if (!piece.bytes.empty()) {
      out += piece.bytes;
    } else {
      out.append(static_cast<size_t>(piece.length), '\0');
    }
  }
  return out;
}

bool Plan::Write_To(platform::OutStream& out) const {
  for (const Piece& piece : pieces_) {
    if (!out.Ok()) break;
    if (piece.file != nullptr) {
      out.Copy_From(*piece.file, static_cast<int64_t>(piece.offset), piece.length);
    } else if (!piece.bytes.empty()) {
      out.Write(piece.bytes);
    } else {
      out.Zeros(piece.length);
    }
  }
  return out.Ok();
}

void Plan::Push(Piece piece) {
  size_ += piece.length;
  pieces_.push_back(std::move(piece));
  ends_.push_back(size_);
}

void Plan::Grow_Last(uint64_t n) {
  pieces_.back().length += n;
  size_ += n;
  ends_.back() = size_;
}

// --- Entries ---

uint32_t Entry::Offset() const {
  return Load_U32(&raw[0]);
}
uint32_t Entry::Length() const {
  return Load_U32(&raw[4]);
}
uint32_t Entry::Length2() const {
  return Load_U32(&raw[8]);
}
void Entry::Set_Offset(uint32_t offset) {
  Store_U32(&raw[0], offset);
}
std::string_view Entry::Name() const {
  return std::string_view(&raw[12], strnlen(&raw[12], kNameField));
}

// --- A container under edit ---

bool Edited_Container::Read(const platform::File& file) {
  const int64_t file_size = file.Size();
  const uint64_t size = file_size > 0 ? static_cast<uint64_t>(file_size) : 0;
  if (size < kHeaderSize) return false;
  path_ = file.Path();
  header_.assign(kHeaderSize, '\0');
  file.Read_At(0, &header_[0], kHeaderSize);
  const uint32_t count = Load_U32(&header_[kCountOffset]);
  const uint64_t dir_end = kHeaderSize + uint64_t{kEntrySize} * count;
  if (dir_end > size) return false;
  entries_.resize(count);
  const size_t dir_bytes = static_cast<size_t>(kEntrySize) * count;
  const size_t got = file.Read_At(kHeaderSize, entries_.data(), dir_bytes);
  if (got < dir_bytes) memset(reinterpret_cast<char*>(entries_.data()) + got, 0, dir_bytes - got);
  rest_ = Plan();
  rest_.Add_File_Range(file, dir_end, size - dir_end);
  sorted_ = true;
  for (size_t i = 1; i < entries_.size() && sorted_; ++i) {
    sorted_ = entries_[i - 1].Name() < entries_[i].Name();
  }
  return true;
}

Edited_Container Edited_Container::Extracted(const Entry& entry, const platform::File& source) {
  Edited_Container gob;
  const uint32_t length = entry.Length2();
  gob.header_ = One_Entry_Header(kOneEntryDataOffset + length);
  Entry written = entry;
  written.Set_Offset(kOneEntryDataOffset);
  gob.entries_.assign(1, written);
  gob.rest_.Add_Zeros(kGapSize);
  gob.rest_.Add_File_Range(source, entry.Offset(), length);
  gob.sorted_ = true;
  return gob;
}

int Edited_Container::Find(std::string_view name) const {
  if (sorted_) {
    const auto at =
        std::lower_bound(entries_.begin(), entries_.end(), name,
                         [](const Entry& e, std::string_view n) { return e.Name() < n; });
    return at != entries_.end() && at->Name() == name ? static_cast<int>(at - entries_.begin())
                                                      : -1;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Name() == name) return static_cast<int>(i);
  }
  return -1;
}

uint32_t Edited_Container::Data_End() const {
  return Load_U32(&header_[kDataEndOffset]);
}

uint64_t Edited_Container::Directory_End() const {
  return kHeaderSize + uint64_t{kEntrySize} * entries_.size();
}

uint64_t Edited_Container::Size() const {
  return Directory_End() + rest_.Size();
}

std::string Edited_Container::Header_And_Directory() const {
  std::string out = header_;
  out.append(reinterpret_cast<const char*>(entries_.data()), entries_.size() * kEntrySize);
  return out;
}

Plan Edited_Container::As_Plan() const {
  Plan plan;
  plan.Add_Bytes(Header_And_Directory());
  plan.Add_Slice(rest_, 0, rest_.Size());
  return plan;
}

bool Edited_Container::Write_To(platform::OutStream& out) const {
  out.Write(Header_And_Directory());
  return rest_.Write_To(out);
}

void Edited_Container::Slice_Into(Plan& out, uint64_t offset, uint64_t n) const {
  const uint64_t dir_end = Directory_End();
  if (offset < dir_end && n > 0) {
    // Only a malformed entry points into the header or the directory.
    const uint64_t take = std::min(n, dir_end - offset);
    out.Add_Bytes(
        Header_And_Directory().substr(static_cast<size_t>(offset), static_cast<size_t>(take)));
    offset += take;
    n -= take;
  }
  out.Add_Slice(rest_, offset - dir_end, n);
}

int Edited_Container::Insertion_Place(std::string_view name, int skip) const {
  if (sorted_) {
    const auto after =
        std::upper_bound(entries_.begin(), entries_.end(), name,
                         [](std::string_view n, const Entry& e) { return n < e.Name(); });
    const int place = static_cast<int>(after - entries_.begin());
    if (place > 0 && place - 1 != skip && entries_[place - 1].Name() == name) return -1;
    return place;
  }
  // Names out of order: the first greater name decides, as a sorted
  // insertion would; an equal name after it goes unnoticed.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (static_cast<int>(i) == skip) continue;
    const std::string_view existing = entries_[i].Name();
    if (existing == name) return -1;
    if (existing > name) return static_cast<int>(i);
  }
  return static_cast<int>(entries_.size());
}

namespace {
// The data end after removing an entry: the removed block is the last of
// the data area when it ends at the data end, which then drops by its
// unpadded length.
uint32_t End_After_Removal(const Entry& removed, uint32_t data_end) {
  const uint32_t length = removed.Length();
  const uint32_t block = (length + 31) & ~31u;
  const bool last_block = uint64_t{removed.Offset()} + length == data_end;
  return data_end - (last_block ? length : block) - kEntrySize;
}

// Where added data starts: the data end rounded up to 32, after the
// directory has grown by one entry.
uint32_t Added_Data_Offset(uint32_t data_end) {
  return (data_end + 63) & ~31u;
}

bool Room_For_Addition(uint32_t data_end, uint64_t dir_end) {
  return uint64_t{Added_Data_Offset(data_end)} >= dir_end + kEntrySize;
}
}  // namespace

void Edited_Container::Remove_At(int k) {
  const Entry removed = entries_[static_cast<size_t>(k)];
  const uint32_t removed_offset = removed.Offset();
  const uint32_t block = (removed.Length() + 31) & ~31u;
  const uint32_t data_end = Data_End();
  const uint64_t dir_end = Directory_End();
  Plan rest;
  if (removed_offset > dir_end) Slice_Into(rest, dir_end, removed_offset - dir_end);
  const uint64_t after = uint64_t{removed_offset} + block;
  if (data_end > after) Slice_Into(rest, after, data_end - after);
  entries_.erase(entries_.begin() + k);
  for (Entry& entry : entries_) {
    uint32_t offset = entry.Offset();
    if (offset > removed_offset) offset -= block;
    entry.Set_Offset(offset - kEntrySize);
  }
  header_ = Header_With(header_, Count(), End_After_Removal(removed, data_end));
  rest_ = std::move(rest);
}

void Edited_Container::Add_At(int place, const Entry& added, const Plan& gob) {
  const uint32_t data_offset = Added_Data_Offset(Data_End());
  const uint64_t dir_end = Directory_End();
  Plan rest;
  rest.Add_Slice(rest_, 0, (data_offset - kEntrySize) - dir_end);
  rest.Add_Slice(gob, kOneEntryDataOffset, added.Length());
  for (Entry& entry : entries_) entry.Set_Offset(entry.Offset() + kEntrySize);
  Entry placed = added;
  placed.Set_Offset(data_offset);
  entries_.insert(entries_.begin() + place, placed);
  header_ = Header_With(header_, Count(), data_offset + added.Length());
  rest_ = std::move(rest);
}

bool Edited_Container::Data_End_Inside() const {
  // An edit of a container that claims data beyond its bytes would fill the
  // difference with zeros, up to gigabytes of them.
  if (Data_End() <= Size()) return true;
  return platform::Fail(platform::Quoted(path_) +
                        " is damaged: its data end lies beyond the end of the file");
}

bool Edited_Container::Remove(std::string_view name) {
  if (!Data_End_Inside()) return false;
  const int k = Find(name);
  if (k < 0) return false;
  Remove_At(k);
  return true;
}

bool Edited_Container::Add(const Entry& added, const Plan& gob) {
  if (!Data_End_Inside()) return false;
  if (!Room_For_Addition(Data_End(), Directory_End())) return false;
  const int place = Insertion_Place(added.Name(), -1);
  if (place < 0) return false;
  Add_At(place, added, gob);
  return true;
}

bool Edited_Container::Replace(std::string_view old_name, const Entry& added, const Plan& gob) {
  if (!Data_End_Inside()) return false;
  const int k = Valid_Entry_Name(old_name) ? Find(old_name) : -1;
  // Whether the addition fits the container as the removal leaves it,
  // decided before anything changes.
  const uint32_t data_end = k < 0 ? Data_End() : End_After_Removal(entries_[k], Data_End());
  const uint64_t dir_end = Directory_End() - (k < 0 ? 0 : kEntrySize);
  if (!Room_For_Addition(data_end, dir_end)) return false;
  int place = Insertion_Place(added.Name(), k);
  if (place < 0) return false;
  if (k >= 0) {
    Remove_At(k);
    if (k < place) --place;
  }
  Add_At(place, added, gob);
  return true;
}

// --- The routines ---

bool Valid_Entry_Name(const char* name) {
  return name != nullptr && strnlen(name, kNameField) < kNameField;
}

bool Valid_Entry_Name(std::string_view name) {
  return name.size() < kNameField && name.find('\0') == std::string_view::npos;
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

int Write_Container(const Edited_Container& container, const std::string& path,
                    std::initializer_list<platform::File*> sources) {
  auto output = Open_Output(path);
  if (!output->Ok()) return 0;
  if (!container.Write_To(output->Out())) return 0;
  for (platform::File* source : sources) source->Close();
  return output->Commit() ? 1 : 0;
}

int Write_Empty_Gob(const std::string& name, const std::string& output) {
  if (!Valid_Entry_Name(name.c_str())) return 0;
  const std::string& data = Empty_Tile_Data();
  std::string bytes = One_Entry_Header(kOneEntryDataOffset + kEmptyTileDataSize);
  Append_U32(bytes, kOneEntryDataOffset);
  Append_U32(bytes, kEmptyTileDataSize);
  Append_U32(bytes, kEmptyTileDataSize);
  std::string field(kNameField, '\0');
  memcpy(&field[0], name.data(), name.size());
  bytes += field;
  bytes.append(kGapSize, '\0');
  bytes += data;
  return Write_Output(output, bytes);
}

namespace {
// A container opened for an edit: the file and its header and directory.
// Filled in place, since the container's plan points at the file.
struct Opened {
  platform::File file;
  Edited_Container container;
  bool Open(const std::string& path) {
    file = platform::File::Open_Read(path);
    return file.Is_Open() && container.Read(file);
  }
};

// What an addition reads: the gob file and its entry, and the container.
struct Addition : Opened {
  platform::File gob;
  Plan gob_bytes;
  Entry added;
  bool Open(const std::string& gob_path, const std::string& container_path) {
    if (!Prepare_Scratch()) return false;
    gob = platform::File::Open_Read(gob_path);
    if (!gob.Is_Open() || !Read_Gob_Entry(gob, added)) return false;
    gob_bytes = Plan::Of_File(gob);
    return Opened::Open(container_path);
  }
};
}  // namespace

int Get_Gob(const std::string& name, const std::string& container, const std::string& output) {
  if (!Valid_Entry_Name(name.c_str())) return 0;
  Opened opened;
  if (!opened.Open(container)) return 0;
  auto out = Open_Output(output);
  if (!out->Ok()) return 0;
  const int k = opened.container.Find(name);
  if (k < 0) {
    out->Commit();  // the output is left as an empty file
    return 0;
  }
  const Edited_Container gob =
      Edited_Container::Extracted(opened.container.At(static_cast<uint32_t>(k)), opened.file);
  if (!gob.Write_To(out->Out())) return 0;
  opened.file.Close();
  return out->Commit() ? 1 : 0;
}

int Add_Gob(const std::string& gob_path, const std::string& container) {
  Addition a;
  if (!a.Open(gob_path, container)) return 0;
  if (!a.container.Add(a.added, a.gob_bytes)) return 0;
  return Write_Container(a.container, container, {&a.gob, &a.file});
}

int Rem_Gob(const std::string& name, const std::string& container) {
  if (!Prepare_Scratch() || !Valid_Entry_Name(name.c_str())) return 0;
  Opened opened;
  if (!opened.Open(container)) return 0;
  if (!opened.container.Remove(name)) return 0;
  return Write_Container(opened.container, container, {&opened.file});
}

int Replace_Entry(const std::string& old_name, const std::string& gob_path,
                  const std::string& container) {
  Addition a;
  if (!a.Open(gob_path, container)) return 0;
  if (!a.container.Replace(old_name, a.added, a.gob_bytes)) return 0;
  return Write_Container(a.container, container, {&a.gob, &a.file});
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
    return gsl::Write_Empty_Gob(name, output_path);
  });
}

GSL_API int GSL_GetGob(const char* name, const char* container_path, const char* output_path) {
  if (!gsl::All_Given(name, container_path, output_path)) return gsl::Null_Argument("GSL_GetGob");
  return gsl::Exported("GSL_GetGob",
                       [&] { return gsl::Get_Gob(name, container_path, output_path); });
}

GSL_API int GSL_AddGob(const char* gob_path, const char* container_path) {
  if (!gsl::All_Given(gob_path, container_path)) return gsl::Null_Argument("GSL_AddGob");
  return gsl::Exported("GSL_AddGob", [&] { return gsl::Add_Gob(gob_path, container_path); });
}

GSL_API int GSL_RemGob(const char* name, const char* container_path) {
  if (!gsl::All_Given(name, container_path)) return gsl::Null_Argument("GSL_RemGob");
  return gsl::Exported("GSL_RemGob", [&] { return gsl::Rem_Gob(name, container_path); });
}

}  // extern "C"
