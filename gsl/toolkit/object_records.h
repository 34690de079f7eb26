// Object records: the records of a layout gob, one per placed object. A
// record is the name with its length, the latitude in metres and the
// longitude in angle units (each a whole part and a 16-bit fraction), a block
// of zero fields and the heading in angle units.
#pragma once

#include <cstdint>
#include <string>

#include "platform/stream.h"

namespace gsl {

namespace object_record {
constexpr uint32_t kFixedSize = 38;  // every byte but the name
constexpr uint32_t kMaxName = 255;   // one length byte is written
}  // namespace object_record

struct Object_Record {
  std::string name;
  double lat = 0;      // degrees, north positive
  double lon = 0;      // degrees, east positive
  double heading = 0;  // degrees
};

// The length of the record of an object named `name`.
inline uint32_t Object_Record_Size(const std::string& name) {
  return object_record::kFixedSize + static_cast<uint32_t>(name.size());
}

// Appends the record of `object` to `out`. The name must have at most
// kMaxName bytes; false, with nothing appended, otherwise.
bool Append_Object_Record(std::string& out, const Object_Record& object);

// Reads one record at the stream's position: its name length and, unless
// that is zero, the rest of it. False when the file ends inside the record
// (nothing is stored then). A zero name length gives an empty name, read no
// further.
bool Read_Object_Record(platform::InStream& in, Object_Record& object);

}  // namespace gsl
