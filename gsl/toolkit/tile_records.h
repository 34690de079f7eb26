// Records of a tile gob: facility placement records, one per facility placed
// in the tile, followed by a two-byte end marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gsl {

namespace tile {
constexpr uint16_t kFacilityTag = 2;
constexpr size_t kFixedRecordBytes = 42;  // a record is 42 + name + ID bytes
constexpr size_t kNameLengthOffset = 28;  // 16-bit name length, the name from 30
constexpr size_t kEndMarkerSize = 2;
constexpr size_t kMaxTextLength = 255;  // names and IDs carry a one-byte length
}  // namespace tile

// Length of the placement record of a facility: 42 + name + ID bytes.
size_t Facility_Record_Length(const std::string& name, const std::string& id);

// The facility placement record: tag 2, latitude in 1/128 metres, longitude
// and heading as 32-bit angles, the name and the ID each with its length,
// six zero bytes and the altitude in whole metres. Name and ID must be
// shorter than 256 bytes.
std::string Facility_Record(const std::string& name, const std::string& id, double lat, double lon,
                            int32_t altitude, double heading);

// The record an empty tile gob holds: "bridge", no ID, position and heading
// 0, altitude -9999.
std::string Placeholder_Record();

// The two zero bytes that end a tile gob's data.
std::string End_Marker();

// The placement records of a tile gob's data, `bytes` from `begin` up to
// `end`, walked one whole record at a time by the lengths each one holds.
// The walk finds the first record whose ID is `id` and whose name has
// `name_length` bytes; it ends at the end marker, at `end`, or at bytes that
// are no whole placement record (another kind of record, whose length the
// walk cannot know). An empty ID is never found.
struct Record_Walk {
  size_t found = std::string::npos;  // start of the record found
  bool complete = false;             // the walk reached the end marker or `end`
  bool end_marker = false;           // it ended at the end marker
  size_t stopped = 0;                // where it ended
};
Record_Walk Find_Facility_Record(const std::string& bytes, size_t begin, size_t end,
                                 size_t name_length, const std::string& id);

}  // namespace gsl
