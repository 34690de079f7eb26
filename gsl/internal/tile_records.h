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

// True when `bytes` holds, at `start`, a whole placement record whose ID of
// `id_length` bytes follows a name of `name_length` bytes: the tag 2 at the
// start, that name length stored at start + 28 and a zero byte after the ID.
bool Is_Facility_Record_At(const std::string& bytes, size_t start, size_t name_length,
                           size_t id_length);

}  // namespace gsl
