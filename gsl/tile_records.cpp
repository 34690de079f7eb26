/*
 * Builds the binary facility records of a tile and walks a run of them to find one by its ID. Both
 * directions share one layout: fixed fields, the name behind its 16-bit length, the ID behind its
 * own, and a fixed tail. A change to the field order in Facility_Record must be matched by the
 * offsets in Find_Facility_Record.
 */
#include "gsl/toolkit/tile_records.h"

#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/geo.h"

namespace gsl {

using namespace tile;

size_t Facility_Record_Length(const std::string& name, const std::string& id) {
  return kFixedRecordBytes + name.size() + id.size();
}

std::string Facility_Record(const std::string& name, const std::string& id, double lat, double lon,
                            int32_t altitude, double heading) {
  std::string r;
  r.reserve(Facility_Record_Length(name, id));
  Append_U16(r, kFacilityTag);
  Append_U16(r, 0);
  Append_U32(r, static_cast<uint32_t>(Lat_To_Metres128(lat)));
  Append_U32(r, static_cast<uint32_t>(Degrees_To_Angle_Units(lon)));
  Append_U16(r, 0);
  Append_U32(r, static_cast<uint32_t>(Degrees_To_Angle_Units(heading)));
  Append_U32(r, 0);
  Append_U32(r, 0);
  Append_U16(r, 0);
  // 28 bytes stand before this length and the fixed fields come to 42, so "bridge" without an ID
  // makes 48 bytes.
  Append_U16(r, static_cast<uint32_t>(name.size()));
  r += name;
  r += static_cast<char>(id.size() & 0xFF);  // one length byte, the high byte stays 0
  r += '\0';
  r += id;
  r.append(6, '\0');
  Append_U32(r, static_cast<uint32_t>(altitude));
  return r;
}

std::string Placeholder_Record() {
  return Facility_Record("bridge", "", 0, 0, -9999, 0);
}

std::string End_Marker() {
  return std::string(kEndMarkerSize, '\0');
}

Record_Walk Find_Facility_Record(const std::string& bytes, size_t begin, size_t end,
                                 size_t name_length, const std::string& id) {
  Record_Walk walk;
  end = end < bytes.size() ? end : bytes.size();
  size_t at = begin;
  while (at < end) {
    walk.stopped = at;
    const size_t left = end - at;
    if (left < 2) return walk;
    const char* r = bytes.data() + at;
    const uint16_t tag = Load_U16(r);
    // A zero tag counts as the end marker only when exactly the marker's size is left.
    if (tag == 0 && left == kEndMarkerSize) {
      walk.complete = walk.end_marker = true;
      return walk;
    }
    if (tag != kFacilityTag || left < kNameLengthOffset + 2) return walk;
    const size_t n = Load_U16(r + kNameLengthOffset);
    // The ID's length sits behind the name, so both must lie inside the range before m is read.
    if (left < kNameLengthOffset + 4 + n) return walk;
    const size_t m = Load_U16(r + kNameLengthOffset + 2 + n);
    const size_t length = kFixedRecordBytes + n + m;
    if (left < length) return walk;
    // Only the name's length is compared, not its text. An empty ID matches nothing, so the walk
    // then just checks the run.
    if (!id.empty() && n == name_length && m == id.size() &&
        bytes.compare(at + kNameLengthOffset + 4 + n, m, id) == 0) {
      walk.found = at;
      return walk;
    }
    at += length;
  }
  walk.stopped = at;
  walk.complete = true;
  return walk;
}

}  // namespace gsl
