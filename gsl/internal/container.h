// Gob containers: a 24-byte header, a directory of 32-byte entries sorted by
// name, an 8-byte gap and the data area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/stream.h"

namespace gsl {

namespace gob {
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kEntrySize = 32;
constexpr uint32_t kGapSize = 8;
constexpr uint32_t kCountOffset = 12;
constexpr uint32_t kDataEndOffset = 16;
constexpr uint32_t kOneEntryDataOffset = 64;  // header, one entry, gap
constexpr uint32_t kNameField = 20;           // at most 19 characters and a zero
constexpr uint32_t kEmptyTileDataSize = 50;
}  // namespace gob

// The bytes of a file to be written, as a list of pieces: literal bytes,
// zero runs and ranges of open files (which must stay open until written).
class Plan {
 public:
  static Plan Of_File(const platform::File& file);

  void Add_Bytes(const std::string& bytes);
  void Add_Zeros(uint64_t n);
  // `n` bytes of `file` from `offset`; zeros beyond the file's end.
  void Add_File_Range(const platform::File& file, uint64_t offset, uint64_t n);
  // `n` bytes of `from` at `offset`; zeros beyond its end.
  void Add_Slice(const Plan& from, uint64_t offset, uint64_t n);

  uint64_t Size() const { return size_; }
  // `n` bytes at `offset`, zeros beyond the end.
  std::string Read(uint64_t offset, size_t n) const;
  bool Write_To(platform::OutStream& out) const;

 private:
  struct Piece {
    const platform::File* file;  // null: literal bytes, or zeros when `bytes` is empty
    uint64_t offset;
    uint64_t length;
    std::string bytes;
  };
  // A range known to lie inside the file.
  void Add_Present_Range(const platform::File& file, uint64_t offset, uint64_t n);
  void Push(Piece piece);
  void Grow_Last(uint64_t n);
  std::vector<Piece> pieces_;
  std::vector<uint64_t> ends_;  // the offset just past each piece
  uint64_t size_ = 0;
};

// A directory entry: the 32 bytes as stored.
struct Entry {
  char raw[gob::kEntrySize];
  uint32_t Offset() const;
  uint32_t Length() const;   // the first length copy, which edits go by
  uint32_t Length2() const;  // the second, which extraction copies
  void Set_Offset(uint32_t offset);
  // The name field cut at its first zero byte (all 20 bytes when it has none).
  std::string_view Name() const;
};

// A container held for a sequence of edits: its header and directory in
// memory, the bytes after the directory as a plan over the files it came
// from. Each edit gives the bytes that writing the container after every
// single edit and reading it back would give, so a batch of edits can be
// written once.
class Edited_Container {
 public:
  // Takes the header and directory of `file`, which must stay open while
  // the container is in use. False for a file too short to hold them.
  bool Read(const platform::File& file);
  // The one-entry gob that extraction of `entry` of the container file
  // `source` writes: the entry at offset 64 and as many bytes as its second
  // length says.
  static Edited_Container Extracted(const Entry& entry, const platform::File& source);

  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  const Entry& At(uint32_t i) const { return entries_[i]; }
  // The first entry named `name`; -1 when there is none.
  int Find(std::string_view name) const;
  uint64_t Size() const;
  // The whole container; the plan points into this container's pieces.
  Plan As_Plan() const;
  bool Write_To(platform::OutStream& out) const;

  // The edits refuse a container whose data end lies beyond its bytes.
  // Removes the entry `name`; false, unchanged, when there is none.
  bool Remove(std::string_view name);
  // Adds the entry of a one-entry gob, its data taken from `gob` at offset
  // 64 as long as the entry's first length says; the data goes to the end
  // of the data area. False, unchanged, when the name is already present or
  // the data end lies inside the directory.
  bool Add(const Entry& added, const Plan& gob);
  // Removes `old_name` when present, then adds; false, unchanged, when the
  // addition fails.
  bool Replace(std::string_view old_name, const Entry& added, const Plan& gob);

 private:
  uint32_t Data_End() const;
  // False, with the reason set, for a data end beyond the container's bytes.
  bool Data_End_Inside() const;
  uint64_t Directory_End() const;
  std::string Header_And_Directory() const;
  // `n` bytes of the container from `offset`, zeros beyond its end.
  void Slice_Into(Plan& out, uint64_t offset, uint64_t n) const;
  // Where an addition of `name` goes when the entry `skip` (or none, for -1)
  // is left out; -1 when the name is present before that place.
  int Insertion_Place(std::string_view name, int skip) const;
  void Removal_Figures(int k, uint32_t& new_end) const;
  void Remove_At(int k);
  void Add_At(int place, const Entry& added, const Plan& gob);

  std::string path_;    // of the file it was read from, for failure reasons
  std::string header_;  // the 24 header bytes as stored, count and data end kept current
  std::vector<Entry> entries_;
  Plan rest_;            // the bytes after the directory
  bool sorted_ = false;  // names strictly ascending: searches may bisect
};

// True for a name that fits the 20-byte name field with its terminator.
bool Valid_Entry_Name(const char* name);
bool Valid_Entry_Name(std::string_view name);

// The 50 data bytes of an empty tile gob: the placeholder record and the end marker.
const std::string& Empty_Tile_Data();

// Writes `container` over `path` in one safe replacement; the files in
// `sources` are closed before the rename, so that no open handle keeps the
// old file in use.
int Write_Container(const Edited_Container& container, const std::string& path,
                    std::initializer_list<platform::File*> sources);

// The work of GSL_Create_Empty_Gob, without touching the scratch workspace.
int Write_Empty_Gob(const std::string& name, const std::string& output);
// GSL_GetGob, GSL_AddGob and GSL_RemGob, for use inside other routines.
int Get_Gob(const std::string& name, const std::string& container, const std::string& output);
int Add_Gob(const std::string& gob, const std::string& container);
int Rem_Gob(const std::string& name, const std::string& container);
// Removes the entry `old_name` when present, then adds the entry of `gob`,
// writing the bytes that GSL_RemGob followed by GSL_AddGob would write, in
// one safe replacement. 0, with the container unchanged, when the addition
// fails.
int Replace_Entry(const std::string& old_name, const std::string& gob,
                  const std::string& container);

// True when `container` is a readable, well-formed container whose directory
// has no entry `name`; a container that cannot be read does not lack it.
bool Lacks_Entry(const std::string& container, const std::string& name);

// The entry count at offset 12; 0 when the file cannot be opened.
int32_t Read_Entry_Count(const std::string& container);
// The name in the 20-byte name field of entry i (0 = first), cut at its
// first zero byte; empty when the file cannot be opened.
std::string Read_Entry_Name(uint32_t i, const std::string& container);
std::string Read_First_Entry_Name(const std::string& container);

}  // namespace gsl
