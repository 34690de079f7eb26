// Object records of layout gobs.
#include "gsl/toolkit/object_records.h"

#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/geo.h"

namespace gsl {

namespace {
// Converts an Object_Record to and from its byte form in a layout gob. Writer and reader go
// through the same fields in the same order, so a change to one needs the same change in the
// other. Both work on a local copy and leave the caller's record or buffer as it was when they
// return false.
constexpr char kFiller[] = "\xCD\xCD";
}  // namespace

bool Append_Object_Record(std::string& out, const Object_Record& object) {
  const std::string& name = object.name;
  if (name.size() > object_record::kMaxName) return false;
  std::string record;
  record.reserve(Object_Record_Size(name));
  Append_U16(record, static_cast<uint32_t>(name.size()));
  record += name;
  record.append(kFiller, 2);
  Append_U16(record, Lat_Metre_Fraction16(object.lat));
  Append_U32(record, static_cast<uint32_t>(Lat_Whole_Metres(object.lat)));
  record.append(kFiller, 2);
  Append_U16(record, Angle_Fraction16(object.lon));
  Append_U32(record, Angle_Units_Rounded(object.lon));
  record.append(kFiller, 2);
  record.append(14, '\0');  // a 16-bit and three 32-bit zero fields
  Append_U32(record, Angle_Units_Rounded(object.heading));
  out += record;
  return true;
}

bool Read_Object_Record(platform::InStream& in, Object_Record& object) {
  const int64_t size = in.Size();
  if (in.Tell() + 2 > size) return false;
  const uint32_t name_size = static_cast<uint32_t>(Read_U16_LE(in));
  // A zero length stands for a record of these two bytes alone: the object is reset and nothing
  // more is read.
  if (name_size == 0) {
    object = Object_Record();
    return true;
  }
  // The 2 is the length field, already read. The reads after the name take 36 bytes, so a 5-byte
  // name needs 41 bytes left.
  if (in.Tell() + name_size + (object_record::kFixedSize - 2) > size) return false;
  std::string name(name_size, '\0');
  in.Read(&name[0], name_size);
  Object_Record read;
  read.name = std::move(name);
  Read_U16_LE(in);  // filler
  read.lat = Read_Lat48(in);
  Read_U16_LE(in);  // filler
  read.lon = Read_Angle48(in);
  Read_U16_LE(in);  // filler
  Read_U16_LE(in);  // the zero fields
  Read_U32_LE(in);
  Read_U32_LE(in);
  Read_U32_LE(in);
  read.heading = Read_Angle32(in);
  object = std::move(read);
  return true;
}

}  // namespace gsl
