// Read-only access to gob containers: nothing here writes a file. The
// header and directory are read with the container format's constants and
// the records with the tile record layout; every number taken from the file
// is held against the file's size before it is used.
#include "gsl/toolkit/container_reader.h"

#include <algorithm>
#include <cstring>

#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/geo.h"
#include "gsl/toolkit/tile_records.h"
#include "platform/error.h"
#include "platform/format.h"

namespace gsl {
namespace inspect {

namespace {

// Loads a container's header and directory into memory, then turns the bytes of its tile entries
// into facility placements. Container_File::Open must succeed before Data can fetch an entry, and
// Decode_Tile takes such bytes and builds a full list with the position and reason of the first
// fault. Walk_Tile applies the same record checks but hands each placement to a callback without
// copying its strings. Walk_Library joins these parts: it opens a container, picks the entries
// with tile names and walks them in file order through one reused buffer.
constexpr char kMagic[8] = {'B', 'S', 'G', 'I', 'A', 'B', '3', '\0'};
constexpr uint64_t kField8Offset = 8;
constexpr uint64_t kField20Offset = 20;

// Offsets inside a facility placement record.
constexpr size_t kLatOffset = 4;
constexpr size_t kLonOffset = 8;
constexpr size_t kHeadingOffset = 14;
// The name's bytes follow its 16-bit length. After the name come a 16-bit ID length, the ID, and
// the fields placed relative to the ID's end.
constexpr size_t kNameOffset = tile::kNameLengthOffset + 2;
// Distance from the end of the ID to the altitude. Only the first of these bytes is checked to be
// zero.
constexpr size_t kZerosAfterId = 6;

// Coordinates, headings and altitudes are loaded as unsigned words but hold signed values:
// 0xFFFFFFFF becomes -1.
int32_t Signed(uint32_t value) {
  return static_cast<int32_t>(value);
}

std::string Decimal(uint64_t n) {
  return platform::Format("%llu", static_cast<unsigned long long>(n));
}

}  // namespace

bool Container::Magic_Ok() const {
  // The size is compared first so that memcmp never reads past a shorter magic. Open does not make
  // this test, so a container with another magic still opens and the caller has to ask.
  return magic.size() == sizeof kMagic && memcmp(magic.data(), kMagic, sizeof kMagic) == 0;
}

// Starts from an empty container each time, so nothing of an earlier file survives. After a
// failure the container may be partly filled, for example with a file size but no entries; reason
// says why.
bool Container_File::Open(const std::string& path, std::string& reason) {
  container_ = Container();
  too_short_ = false;
  file_ = platform::File::Open_Read(path);
  if (!file_.Is_Open()) {
    reason =
        platform::Error().empty() ? "cannot open " + platform::Quoted(path) : platform::Error();
    return false;
  }
  const int64_t size = file_.Size();
  if (size < 0) {
    reason = "cannot read the size of " + path;
    return false;
  }
  Container& c = container_;
  c.file_size = static_cast<uint64_t>(size);
  // This also keeps the subtraction of the header size below from wrapping around.
  if (c.file_size < gob::kHeaderSize) {
    too_short_ = true;
    reason = path + " is " + Decimal(c.file_size) + " bytes long, too short for the " +
             Decimal(gob::kHeaderSize) + "-byte header of a container";
    return false;
  }
  std::string header(gob::kHeaderSize, '\0');
  if (file_.Read_At(0, &header[0], header.size()) != header.size()) {
    reason = "cannot read the header of " + path;
    return false;
  }
  c.magic = header.substr(0, sizeof kMagic);
  c.field8 = Load_U32(&header[kField8Offset]);
  c.count = Load_U32(&header[gob::kCountOffset]);
  c.data_end = Load_U32(&header[gob::kDataEndOffset]);
  c.field20 = Load_U32(&header[kField20Offset]);
  // Only the entries the file holds are read, whatever the count claims.
  const uint64_t room = (c.file_size - gob::kHeaderSize) / gob::kEntrySize;
  // If the count claims 1000 entries and the file has room for 3, then 3 are read. The count field
  // keeps 1000, so a caller can see the mismatch.
  const uint64_t held = std::min<uint64_t>(c.count, room);
  std::string directory(static_cast<size_t>(held * gob::kEntrySize), '\0');
  if (file_.Read_At(gob::kHeaderSize, &directory[0], directory.size()) != directory.size()) {
    reason = "cannot read the directory of " + path;
    return false;
  }
  c.entries.resize(static_cast<size_t>(held));
  for (size_t i = 0; i < c.entries.size(); ++i) {
    const char* raw = &directory[i * gob::kEntrySize];
    Entry& e = c.entries[i];
    e.offset = Load_U32(raw);
    e.length = Load_U32(raw + 4);
    e.length2 = Load_U32(raw + 8);
    // A name that fills the whole field has no zero byte after it, so the search must stop at the
    // field's width. name_terminated records which case it was.
    const size_t n = strnlen(raw + 12, gob::kNameField);
    e.name.assign(raw + 12, n);
    e.name_terminated = n < gob::kNameField;
  }
  return true;
}

std::string Container_File::Data(const Entry& entry) const {
  const uint64_t size = container_.file_size;
  // Must come before the subtraction below, which would wrap for an offset past the end. In a file
  // of 1000 bytes, an entry at 900 with length 300 yields 100 bytes, and a short read shrinks the
  // result further.
  if (entry.offset >= size) return std::string();
  const uint64_t n = std::min<uint64_t>(entry.length, size - entry.offset);
  std::string data(static_cast<size_t>(n), '\0');
  data.resize(file_.Read_At(entry.offset, &data[0], data.size()));
  return data;
}

bool Is_Tile_Name(const std::string& name) {
  Tile_Box box;
  return Tile_Gob_Box(name, box);
}

// Stops at the first fault but keeps the facilities and placeholders gathered before it.
// data_offset is where the data starts in the file, so the offsets reported are file positions.
Tile_Records Decode_Tile(const std::string& tile_name, const std::string& data,
                         uint64_t data_offset) {
  Tile_Records out;
  auto fail = [&](Tile_Fault fault, size_t at, std::string text) {
    out.fault = fault;
    out.fault_offset = data_offset + at;
    out.fault_text = std::move(text);
    return out;
  };
  size_t at = 0;
  while (true) {
    // Cannot wrap: each record is checked to fit in what is left before the position moves past
    // it.
    const size_t left = data.size() - at;
    if (left == 0)
      return fail(Tile_Fault::No_End_Marker, at, "the data ends without the end marker");
    if (left < tile::kEndMarkerSize) {
      return fail(Tile_Fault::No_End_Marker, at, "the data ends inside the end marker");
    }
    const char* r = data.data() + at;
    const uint16_t tag = Load_U16(r);
    if (tag == 0) {
      if (left == tile::kEndMarkerSize) return out;
      return fail(Tile_Fault::Data_After_End_Marker, at,
                  Decimal(left - tile::kEndMarkerSize) + " bytes follow the end marker");
    }
    if (tag != tile::kFacilityTag) {
      return fail(Tile_Fault::Bad_Record, at, platform::Format("a record of unknown tag %u", tag));
    }
    // The bounds are checked in three stages, because each length can be read only once the bytes
    // before it are known to be there: the fixed start, then the name with the ID length, then the
    // whole record.
    if (left < kNameOffset) {
      return fail(Tile_Fault::Bad_Record, at, "a placement record runs past the end of the data");
    }
    const size_t name_length = Load_U16(r + tile::kNameLengthOffset);
    if (left < kNameOffset + name_length + 2) {
      return fail(Tile_Fault::Bad_Record, at, "a placement record runs past the end of the data");
    }
    const size_t id_length = Load_U16(r + kNameOffset + name_length);
    const size_t length = tile::kFixedRecordBytes + name_length + id_length;
    if (left < length) {
      return fail(Tile_Fault::Bad_Record, at, "a placement record runs past the end of the data");
    }
    const size_t id_at = kNameOffset + name_length + 2;
    // Lookups find a facility by its ID followed by a zero byte.
    if (r[id_at + id_length] != '\0') {
      return fail(Tile_Fault::Bad_Record, at, "a placement record has no zero byte after its ID");
    }
    // A record with an empty ID is counted but not listed; its length still moves the position on.
    if (id_length == 0) {
      ++out.placeholders;
    } else {
      Facility f;
      f.tile = tile_name;
      f.name.assign(r + kNameOffset, name_length);
      f.id.assign(r + id_at, id_length);
      f.latitude = Metres128_To_Lat(Signed(Load_U32(r + kLatOffset)));
      f.longitude = Angle_Units_To_Degrees(Signed(Load_U32(r + kLonOffset)));
      f.heading = Angle_Units_To_Degrees(Signed(Load_U32(r + kHeadingOffset)));
      // Brings negative headings into the range from 0 up to 360: -90 becomes 270.
      if (f.heading < 0) f.heading += 360;
      f.altitude = Signed(Load_U32(r + id_at + id_length + kZerosAfterId));
      f.offset = data_offset + at;
      out.facilities.push_back(std::move(f));
    }
    at += length;
  }
}

double Placement_View::Latitude() const {
  return Metres128_To_Lat(latitude_field);
}
double Placement_View::Longitude() const {
  return Angle_Units_To_Degrees(longitude_field);
}

// Keep these checks in step with Decode_Tile. False means malformed data, but visit may already
// have been called for the records before the fault. The name and ID in a view point into data and
// last only as long as that buffer.
bool Walk_Tile(const char* data, size_t size,
               const std::function<void(const Placement_View&)>& visit) {
  size_t at = 0;
  for (;;) {
    const size_t left = size - at;
    if (left < tile::kEndMarkerSize) return false;
    const char* r = data + at;
    const uint16_t tag = Load_U16(r);
    if (tag == 0) return left == tile::kEndMarkerSize;
    if (tag != tile::kFacilityTag || left < kNameOffset) return false;
    const size_t name_length = Load_U16(r + tile::kNameLengthOffset);
    if (left < kNameOffset + name_length + 2) return false;
    const size_t id_length = Load_U16(r + kNameOffset + name_length);
    const size_t length = tile::kFixedRecordBytes + name_length + id_length;
    const size_t id_at = kNameOffset + name_length + 2;
    if (left < length || r[id_at + id_length] != '\0') return false;
    if (id_length != 0) {
      Placement_View v;
      v.name = std::string_view(r + kNameOffset, name_length);
      v.id = std::string_view(r + id_at, id_length);
      v.latitude_field = Signed(Load_U32(r + kLatOffset));
      v.longitude_field = Signed(Load_U32(r + kLonOffset));
      visit(v);
    }
    at += length;
  }
}

bool Walk_Library(const std::string& path,
                  const std::function<void(const std::string& tile, const Placement_View&)>& visit,
                  std::string& reason) {
  Container_File file;
  if (!file.Open(path, reason)) return false;
  const Container& c = file.container();
  std::vector<const Entry*> tiles;
  for (const Entry& e : c.entries) {
    // The offset test keeps the length calculation below from wrapping. The pointers stay good
    // because the container is not changed during the walk.
    if (Is_Tile_Name(e.name) && e.offset < c.file_size) tiles.push_back(&e);
  }
  // Rising offsets let the window move forward through the file, so neighbouring tiles share one
  // read.
  std::sort(tiles.begin(), tiles.end(),
            [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
  platform::File in = platform::File::Open_Read(path);
  if (!in.Is_Open()) {
    reason = platform::Error();
    return false;
  }
  constexpr size_t kWindow = size_t{4} << 20;
  std::string window;
  uint64_t base = 0;
  for (const Entry* e : tiles) {
    const uint64_t length = std::min<uint64_t>(e->length, c.file_size - e->offset);
    // Reads again only when the tile is not wholly inside the window. With a window from 1000000
    // to 5194304, a tile at 5190000 of 10000 bytes ends at 5200000, so the window restarts at
    // 5190000.
    if (e->offset < base || e->offset + length > base + window.size()) {
      base = e->offset;
      // A tile longer than the usual window gets a window of its own length.
      window.resize(static_cast<size_t>(std::max<uint64_t>(kWindow, length)));
      // Near the end of the file a short read is normal; it is an error only if the tile itself is
      // not covered.
      window.resize(in.Read_At(static_cast<int64_t>(base), &window[0], window.size()));
      if (e->offset + length > base + window.size()) {
        reason = "cannot read " + platform::Quoted(path) + " to its end";
        return false;
      }
    }
    // A malformed tile does not end the walk: its records before the fault are visited and the
    // next tile follows. Visitors must copy any text they keep, since the next read overwrites the
    // window.
    Walk_Tile(window.data() + (e->offset - base), static_cast<size_t>(length),
              [&](const Placement_View& v) { visit(e->name, v); });
  }
  return true;
}

}  // namespace inspect
}  // namespace gsl
