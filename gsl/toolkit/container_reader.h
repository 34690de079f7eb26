// Read-only access to gob containers, for the toolkit's programs: the header
// and directory as they are stored, and the facility placement records of
// tile gobs decoded or walked. No field of the file is trusted: every
// offset, length and count is held against the file before anything is
// read by it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace gsl {
namespace inspect {

struct Entry {
  std::string name;             // the name field up to its first zero byte
  bool name_terminated = true;  // the 20-byte field holds a zero byte
  uint32_t offset = 0;
  uint32_t length = 0;   // the first copy, which additions and removals go by
  uint32_t length2 = 0;  // the second copy, which extraction copies
};

struct Container {
  uint64_t file_size = 0;
  std::string magic;  // the 8 bytes at offset 0, as stored
  uint32_t field8 = 0;
  uint32_t count = 0;
  uint32_t data_end = 0;
  uint32_t field20 = 0;
  // The directory entries that lie inside the file, in directory order;
  // fewer than `count` when the file ends inside the directory.
  std::vector<Entry> entries;

  bool Magic_Ok() const;
  uint64_t Directory_End() const { return 24 + uint64_t{32} * count; }
  // Where the data area starts: after the directory and its 8-byte gap.
  uint64_t Data_Start() const { return uint64_t{32} * (uint64_t{count} + 1); }
};

// A container file opened for inspection.
class Container_File {
 public:
  // Opens the file and reads its header and directory; false, with
  // `reason`, when it cannot be opened or is shorter than a header.
  bool Open(const std::string& path, std::string& reason);
  // After a failed Open: the file was read but is too short for a header.
  bool Too_Short() const { return too_short_; }
  const Container& container() const { return container_; }
  // The entry's data by its first length, as far as the file holds it.
  std::string Data(const Entry& entry) const;

 private:
  platform::File file_;
  Container container_;
  bool too_short_ = false;
};

// A placed facility as a placement record of a tile gob holds it.
struct Facility {
  std::string tile;  // the entry name of the tile gob
  std::string name;
  std::string id;
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive, in [-180, 180)
  double heading = 0;    // degrees, in [0, 360)
  int32_t altitude = 0;  // whole metres
  uint64_t offset = 0;   // of the record in the file
};

enum class Tile_Fault { None, Bad_Record, No_End_Marker, Data_After_End_Marker };

// The records of a tile gob's data: placement records, then the end marker.
struct Tile_Records {
  // The records with a facility ID, in order. A record without one (the
  // placeholder of an empty tile) places no facility and is only counted.
  std::vector<Facility> facilities;
  uint32_t placeholders = 0;
  Tile_Fault fault = Tile_Fault::None;
  uint64_t fault_offset = 0;  // file offset where reading stopped
  std::string fault_text;
};

// True for the entry name of a scenery library tile ("%5.5x.gob").
bool Is_Tile_Name(const std::string& name);

// Decodes the data of the tile gob `tile`, found at `data_offset` in its file.
Tile_Records Decode_Tile(const std::string& tile, const std::string& data, uint64_t data_offset);

// A placement record with an ID as it stands in a tile's data, without a
// copy of its texts (they point into the data).
struct Placement_View {
  std::string_view name, id;
  int32_t latitude_field = 0, longitude_field = 0;  // as stored
  double Latitude() const;                          // degrees
  double Longitude() const;
};
// Calls visit(record) for each placement record with an ID in a tile's
// data, in order, as far as the records decode (as Decode_Tile reads them);
// false when they do not decode to the end marker.
bool Walk_Tile(const char* data, size_t size,
               const std::function<void(const Placement_View&)>& visit);
// Walks every tile gob of the container at `path` in the order of their
// data, reading the file in large blocks: visit(tile name, record), the
// records of one tile with the same string for its name. False,
// with `reason`, when the file cannot be read or is no container.
bool Walk_Library(const std::string& path,
                  const std::function<void(const std::string& tile, const Placement_View&)>& visit,
                  std::string& reason);

}  // namespace inspect
}  // namespace gsl
