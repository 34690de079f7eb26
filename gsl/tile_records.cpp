/*
 * Builds and recognises binary facility records, in which two strings of variable length sit
 * between fixed fields. Everything after the name moves with both lengths, so the field order in
 * Facility_Record, the length calculation and the offsets in Is_Facility_Record_At must change
 * together.
 */
#include "gsl/internal/tile_records.h"

#include "gsl/internal/bytes.h"
#include "gsl/internal/geo.h"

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
  Append_U16(r, static_cast<uint32_t>(name.size()));
  r += name;
  r += static_cast<char>(id.size() & 0xFF);  // one length byte, the high byte stays 0
  r += '\0';
  r += id;
  r.append(6, '\0');
  // The cast keeps the two's complement bits, so -9999 is stored as 0xFFFFD8F1.
  Append_U32(r, static_cast<uint32_t>(altitude));
  return r;
}

std::string Placeholder_Record() {
  return Facility_Record("bridge", "", 0, 0, -9999, 0);
}

std::string End_Marker() {
  return std::string(kEndMarkerSize, '\0');
}

bool Is_Facility_Record_At(const std::string& bytes, size_t start, size_t name_length,
                           size_t id_length) {
  const size_t length = kFixedRecordBytes + name_length + id_length;
  // Testing start first keeps the subtraction from wrapping, and subtracting avoids an overflow in
  // start + length.
  if (start > bytes.size() || bytes.size() - start < length) return false;
  const char* r = bytes.data() + start;
  // The last test reads the first zero after the id: 30 bytes precede the name and 2 the id, so
  // lengths 6 and 0 give offset 38.
  return Load_U16(r) == kFacilityTag && Load_U16(r + kNameLengthOffset) == name_length &&
         r[32 + name_length + id_length] == '\0';
}

}  // namespace gsl
