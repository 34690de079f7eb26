// Layout text and layout gobs, and the exported routines that convert,
// extract, insert and merge layouts.
#include "gsl/toolkit/layout.h"

#include <cstring>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/arguments.h"
#include "gsl/internal/line_edit.h"
#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/geo.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/error.h"
#include "platform/format.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace gsl {

namespace {

constexpr size_t kMinRowLength = 8;  // line end included; a shorter line ends the rows
// The length is passed because the last of the five characters is a zero byte, which a plain
// literal would drop at its end.
const std::string kNotInLayoutName(", \r\n\0", 5);

// One coordinate of the header: a hemisphere letter with the whole degrees
// after it, then the minutes; `negative` is the letter of the southern or
// western hemisphere.
double Header_Angle(const std::string& degrees_field, const std::string& minutes_field,
                    char negative) {
  double degrees = 0;
  // The first character is the hemisphere letter, so the number starts at the second. An empty
  // field skips this and leaves 0 degrees.
  if (!degrees_field.empty()) degrees = platform::Parse_Double(degrees_field.c_str() + 1);
  const double minutes = platform::Parse_Double(minutes_field.c_str());
  const double angle = degrees + minutes / 60;
  // The sign comes from the letter and covers degrees and minutes together: S47 with 30 gives -(47
  // + 0.5) = -47.5, and S0 with 30 still gives -0.5. A letter other than `negative` counts as
  // positive.
  return !degrees_field.empty() && degrees_field[0] == negative ? -angle : angle;
}

// The layout gob holding `objects` under the entry name `name`, which fits
// the name field; empty when a name cannot be stored.
std::string Layout_Gob_Bytes(const std::string& name, const std::vector<Object_Record>& objects) {
  std::string data;
  for (const Object_Record& object : objects) {
    // An empty name would read back as the end of the list. The empty result can stand for failure
    // because a finished gob has at least its header.
    if (object.name.empty() || !Append_Object_Record(data, object)) return std::string();
  }
  const uint32_t size = static_cast<uint32_t>(data.size());
  // Eight bytes: the seven letters and the literal's own terminating zero.
  std::string bytes("BSGIAB3", 8);
  Append_U32(bytes, 100);
  Append_U32(bytes, 1);
  // The end of the only entry's data, and so the length of the whole file.
  Append_U32(bytes, gob::kOneEntryDataOffset + size);
  Append_U32(bytes, 2560);
  // The entry starts here: Read_Layout_Gob takes the offset and then the size from its first eight
  // bytes, so their order must stay.
  Append_U32(bytes, gob::kOneEntryDataOffset);
  Append_U32(bytes, size);
  Append_U32(bytes, size);
  std::string field(gob::kNameField, '\0');
  // The copy is not bounded here: a name longer than the field would run past its end. Bytes after
  // a shorter name stay zero.
  memcpy(&field[0], name.data(), name.size());
  bytes += field;
  // Everything in front of the data must add up to kOneEntryDataOffset, the offset recorded above,
  // or readers would seek to the wrong place.
  bytes.append(gob::kGapSize, '\0');
  return bytes + data;
}

// Builds the whole gob in memory before it calls Write_Output, so a bad entry name or an object
// that cannot be stored ends the call before the output is touched.
int Write_Layout_Gob(const std::string& path, const std::string& name,
                     const std::vector<Object_Record>& objects) {
  if (!Valid_Entry_Name(name.c_str())) return 0;
  const std::string bytes = Layout_Gob_Bytes(name, objects);
  if (bytes.empty()) {
    return platform::Fail(platform::Error_Kind::Invalid_Value,
                          "an object without a name, or with a name of more than 255 "
                          "characters, cannot be written to " +
                              platform::Quoted(path));
  }
  return Write_Output(path, bytes);
}

// Reads the object records of a layout gob: at most kMaxObjects, up to the
// end of the entry's data, a record with no name or the end of the file.
// False when the gob cannot be opened or names an object with more than
// kMaxName characters.
bool Read_Layout_Gob(const std::string& path, std::vector<Object_Record>& objects) {
  if (!Check_One_Entry_Gob(path)) return false;
  platform::InStream in = platform::InStream::Open(path);
  if (!in.Is_Open()) return false;
  unsigned char head[gob::kHeaderSize + gob::kEntrySize];
  // A file too short for a header and one entry counts as an empty list, not as a failure;
  // Gob_To_Lay then reports that there is no object.
  if (in.Read(head, sizeof head) != sizeof head) return true;  // no entry, no records
  const uint32_t offset = Load_U32(&head[gob::kHeaderSize]);
  const uint32_t size = Load_U32(&head[gob::kHeaderSize + 4]);
  // Widened before the addition, since two 32-bit values can wrap: offset 0xFFFFFFF0 with size
  // 0x20 would end at 0x10 and no record would be read.
  const int64_t data_end = int64_t{offset} + size;
  in.Seek(offset);
  while (objects.size() < layout::kMaxObjects && in.Tell() < data_end) {
    Object_Record object;
    // A record that cannot be read ends the list quietly, and the ones before it are kept.
    if (!Read_Object_Record(in, object) || object.name.empty()) break;
    // Records read before this failure stay in `objects`, so a caller must not use the list after
    // false. The message counts objects from 1.
    if (object.name.size() > layout::kMaxName) {
      return platform::Fail("object " + std::to_string(objects.size() + 1) + " of " +
                            platform::Quoted(path) + ": its name has more than " +
                            std::to_string(layout::kMaxName) + " characters");
    }
    // A row of layout text ends its name at a comma or blank.
    if (!Value_Fits(object.name, kNotInLayoutName, "an object name of " + platform::Quoted(path),
                    "a row of layout text")) {
      return false;
    }
    objects.push_back(std::move(object));
  }
  return true;
}

}  // namespace

namespace {
// The reason for a layout text without even its header line.
bool No_Header(const std::string& path) {
  return platform::Fail(platform::Quoted(path) +
                        " is empty: a layout text starts with its "
                        "header line \"V1.0,...\"");
}
}  // namespace

// Commas and blanks both separate fields: "V1.0,N47 30.0000,W122 15.0000" has N47 as field 1 and
// 15.0000 as field 4, and gives latitude 47.5 and longitude -122.25. Field 0, the version, is not
// checked.
Layout_Origin Parse_Layout_Header(const char* line) {
  Layout_Origin origin;
  origin.lat = Header_Angle(Nth_Field(line, 1), Nth_Field(line, 2), 'S');
  origin.lon = Header_Angle(Nth_Field(line, 3), Nth_Field(line, 4), 'W');
  return origin;
}

// Reads the header line alone and leaves the rows unexamined. `origin` is assigned only on
// success.
bool Read_Layout_Header(const std::string& path, Layout_Origin& origin) {
  platform::InStream in = platform::InStream::Open(path);
  if (!Check_Text_Stream(in, path)) return false;
  platform::TextReader reader(in);
  char line[kLineBuffer];
  if (!reader.Read_Line(line, kLineReadSize)) return No_Header(path);
  origin = Parse_Layout_Header(line);
  return true;
}

// Appends the rows to `objects` instead of replacing them, which lets Lays_To_Gob collect two
// layouts in one list. Rows gather in a local list first, so on failure `origin` and `objects` are
// as they were before the call.
bool Read_Layout_Text(const std::string& path, Layout_Origin& origin,
                      std::vector<Object_Record>& objects) {
  platform::InStream in = platform::InStream::Open(path);
  if (!Check_Text_Stream(in, path)) return false;
  platform::TextReader reader(in);
  char line[kLineBuffer];
  if (!reader.Read_Line(line, kLineReadSize)) return No_Header(path);
  const Layout_Origin read_origin = Parse_Layout_Header(line);
  // One scale, taken at the origin's latitude, serves the whole layout. Gob_To_Lay uses the
  // latitude it writes as the origin in the same way, so the two conversions undo each other apart
  // from rounding.
  const double lon_per_metre = Degrees_Lon_Per_Metre(read_origin.lat);
  std::vector<Object_Record> rows;
  // The limit counts objects the caller already had, so two merged layouts share it; rows beyond
  // it are left unread without an error. "A,0,0,0" with its line end has exactly 8 characters and
  // is still a row, while a blank line ends the rows.
  while (objects.size() + rows.size() < layout::kMaxObjects &&
         reader.Read_Line(line, kLineReadSize) && strlen(line) >= kMinRowLength) {
    Object_Record object;
    object.name = Nth_Field(line, 0);
    // An empty name would be written as the record that ends a layout gob,
    // and every row after it would be lost.
    if (object.name.empty()) {
      return platform::Fail("row " + std::to_string(rows.size() + 1) + " of " +
                            platform::Quoted(path) + " has no object name");
    }
    if (object.name.size() > layout::kMaxName) {
      return platform::Fail(platform::Error_Kind::Invalid_Value,
                            "row " + std::to_string(rows.size() + 1) + " of " +
                                platform::Quoted(path) + ": the object name has more than " +
                                std::to_string(layout::kMaxName) + " characters");
    }
    // Missing numbers of a short row read as 0.
    const double east = platform::Parse_Double(Nth_Field(line, 1).c_str());
    const double north = platform::Parse_Double(Nth_Field(line, 2).c_str());
    object.heading = platform::Parse_Double(Nth_Field(line, 3).c_str());
    // Rows hold metres north and east of the origin, objects hold degrees. Converting here makes
    // objects from layouts with different origins comparable.
    object.lat = read_origin.lat + north * Degrees_Lat_Per_Metre();
    object.lon = read_origin.lon + east * lon_per_metre;
    rows.push_back(std::move(object));
  }
  origin = read_origin;
  // Reached only when no row was refused.
  objects.insert(objects.end(), rows.begin(), rows.end());
  return true;
}

// Turns absolute positions into metre offsets from the objects' mean position, the reverse of what
// Read_Layout_Text does with a row.
int Gob_To_Lay(const std::string& gob, const std::string& layout_text) {
  std::vector<Object_Record> objects;
  if (!Read_Layout_Gob(gob, objects)) return 0;
  // Without objects the origin, their mean position, is undefined.
  if (objects.empty()) {
    return platform::Fail(platform::Quoted(gob) +
                          " holds no object, and a layout text takes its origin from them");
  }
  double lat_sum = 0, lon_sum = 0;
  for (const Object_Record& object : objects) {
    lat_sum += object.lat;
    lon_sum += object.lon;
  }
  const double count = static_cast<double>(objects.size());
  // For two objects at latitudes 47.0 and 47.5 the origin is 47.25, so the first gets a negative
  // north offset and the second a positive one.
  const double lat0 = lat_sum / count;
  const double lon0 = lon_sum / count;
  const double metres_per_lon = Metres_Per_Degree_Lon(lat0);

  auto out = Open_Output(layout_text);
  if (!out->Ok()) return 0;
  platform::TextWriter text(out->Out());
  // The hemisphere letter must carry the sign, because Parse_Layout_Header takes it from there.
  text.Printf("V1.0,%c%d %0.4f,%c%d %0.4f\n", Lat_Hemisphere_Char(lat0), Whole_Degrees(lat0),
              Minutes_Of(lat0), Lon_Hemisphere_Char(lon0), Whole_Degrees(lon0), Minutes_Of(lon0));
  for (const Object_Record& object : objects) {
    const double east = (object.lon - lon0) * metres_per_lon;
    const double north = (object.lat - lat0) * Metres_Per_Degree_Lat();
    // One decimal rounds an offset by up to 0.05 metres. The name can be printed as it stands,
    // since Read_Layout_Gob refuses names holding a comma, blank or line end. Even the shortest
    // row, "A,0.0,0.0,0.0" with its line end, has 14 characters and so is not taken for the end of
    // the rows.
    text.Printf("%s,%0.1f,%0.1f,%0.1f\n", object.name.c_str(), east, north, object.heading);
  }
  return out->Commit() ? 1 : 0;
}

// A text with a header and no rows is accepted and gives a gob whose one entry has no records.
int Lay_To_Gob(const std::string& layout_text, const std::string& gob) {
  Layout_Origin origin;
  std::vector<Object_Record> objects;
  if (!Read_Layout_Text(layout_text, origin, objects)) return 0;
  // The entry is named after the first object's tile, or the origin's when
  // there is none.
  const std::string name = objects.empty() ? Tile_Gob_Name6(origin.lat, origin.lon)
                                           : Tile_Gob_Name6(objects[0].lat, objects[0].lon);
  return Write_Layout_Gob(gob, name, objects);
}

// Each text is converted with its own origin before the lists are joined, first layout first. The
// entry is named after the first layout's origin, not its first object as in Lay_To_Gob.
int Lays_To_Gob(const std::string& first_layout, const std::string& second_layout,
                const std::string& gob) {
  Layout_Origin first, second;
  std::vector<Object_Record> objects;
  if (!Read_Layout_Text(first_layout, first, objects)) return 0;
  if (!Read_Layout_Text(second_layout, second, objects)) return 0;
  return Write_Layout_Gob(gob, Tile_Gob_Name6(first.lat, first.lon), objects);
}

}  // namespace gsl

extern "C" {

GSL_API int GSL_Gob2Lay(const char* gob_path, const char* layout_path) {
  if (!gsl::All_Given(gob_path, layout_path)) return gsl::Null_Argument("GSL_Gob2Lay");
  return gsl::Exported("GSL_Gob2Lay", [&] {
    const std::string gob = gsl::Caller_Path(gob_path), layout = gsl::Caller_Path(layout_path);
    // Checked before the conversion opens its output, so a call naming one file twice cannot
    // overwrite its own source.
    if (!gsl::Output_Is_Not_Input(layout, {gob})) return 0;
    return gsl::Gob_To_Lay(gob, layout);
  });
}

GSL_API int GSL_Lay2Gob(const char* layout_path, const char* gob_path) {
  if (!gsl::All_Given(layout_path, gob_path)) return gsl::Null_Argument("GSL_Lay2Gob");
  return gsl::Exported("GSL_Lay2Gob", [&] {
    const std::string layout = gsl::Caller_Path(layout_path), gob = gsl::Caller_Path(gob_path);
    if (!gsl::Output_Is_Not_Input(gob, {layout})) return 0;
    return gsl::Lay_To_Gob(layout, gob);
  });
}

GSL_API int GSL_Lays2Gob(const char* first_layout_path, const char* second_layout_path,
                         const char* gob_path) {
  if (!gsl::All_Given(first_layout_path, second_layout_path, gob_path))
    return gsl::Null_Argument("GSL_Lays2Gob");
  return gsl::Exported("GSL_Lays2Gob", [&] {
    const std::string first = gsl::Caller_Path(first_layout_path),
                      second = gsl::Caller_Path(second_layout_path),
                      gob = gsl::Caller_Path(gob_path);
    if (!gsl::Output_Is_Not_Input(gob, {first, second})) return 0;
    return gsl::Lays_To_Gob(first, second, gob);
  });
}

GSL_API int GSL_Extract_Layout(const char* name, const char* container_path,
                               const char* layout_path) {
  if (!gsl::All_Given(name, container_path, layout_path))
    return gsl::Null_Argument("GSL_Extract_Layout");
  return gsl::Exported("GSL_Extract_Layout", [&] {
    // Declared first so that it outlives the use of the scratch paths below.
    gsl::Scratch_Session scratch;
    if (!scratch.Ok()) return 0;
    const std::string& gob = gsl::Scratch().gob0;
    const std::string container = gsl::Caller_Path(container_path);
    const std::string layout = gsl::Caller_Path(layout_path);
    if (!gsl::Output_Is_Not_Input(layout, {container})) return 0;
    // The named entry is copied to a scratch gob, because Gob_To_Lay reads a file with a single
    // entry.
    if (!gsl::Get_Gob(name, container, gob)) return 0;
    return gsl::Gob_To_Lay(gob, layout);
  });
}

GSL_API int GSL_Insert_Layout(const char* container_path, const char* layout_path) {
  if (!gsl::All_Given(container_path, layout_path)) return gsl::Null_Argument("GSL_Insert_Layout");
  return gsl::Exported("GSL_Insert_Layout", [&] {
    gsl::Scratch_Session scratch;
    if (!scratch.Ok()) return 0;
    const std::string& gob = gsl::Scratch().gob0;
    const std::string container = gsl::Caller_Path(container_path);
    const std::string layout = gsl::Caller_Path(layout_path);
    // Here the container is the output, though its other entries are input too.
    if (!gsl::Output_Is_Not_Input(container, {layout})) return 0;
    if (!gsl::Lay_To_Gob(layout, gob)) return 0;
    // Replaces the entry of that name in one step, or adds it when absent.
    const std::string name = gsl::Read_First_Entry_Name(gob);
    // The caller does not choose the name: Lay_To_Gob derived it from the layout's position, and
    // it is read back from the scratch gob.
    return gsl::Replace_Entry(name, gob, container);
  });
}

// Goes through a scratch gob, so the result gets a new origin, the mean of all merged objects. Two
// layouts without rows fail in Gob_To_Lay.
GSL_API int GSL_Merge_Layouts(const char* first_layout_path, const char* second_layout_path,
                              const char* result_layout_path) {
  if (!gsl::All_Given(first_layout_path, second_layout_path, result_layout_path))
    return gsl::Null_Argument("GSL_Merge_Layouts");
  return gsl::Exported("GSL_Merge_Layouts", [&] {
    gsl::Scratch_Session scratch;
    if (!scratch.Ok()) return 0;
    const std::string& gob = gsl::Scratch().gob0;
    const std::string first = gsl::Caller_Path(first_layout_path),
                      second = gsl::Caller_Path(second_layout_path),
                      result = gsl::Caller_Path(result_layout_path);
    if (!gsl::Output_Is_Not_Input(result, {first, second})) return 0;
    if (!gsl::Lays_To_Gob(first, second, gob)) return 0;
    return gsl::Gob_To_Lay(gob, result);
  });
}

}  // extern "C"

// The result comes first here, unlike in GSL_Lays2Gob. Both gobs pass through layout text, so
// offsets are rounded to 0.1 metres, and a gob without objects fails the merge.
GSL_API int GSL_Merge_Gobs(const char* result_gob_path, const char* first_gob_path,
                           const char* second_gob_path) {
  if (!gsl::All_Given(result_gob_path, first_gob_path, second_gob_path))
    return gsl::Null_Argument("GSL_Merge_Gobs");
  return gsl::Exported("GSL_Merge_Gobs", [&] {
    gsl::Scratch_Session scratch;
    if (!scratch.Ok()) return 0;
    const gsl::Scratch_Paths& paths = gsl::Scratch();
    const std::string first = gsl::Caller_Path(first_gob_path),
                      second = gsl::Caller_Path(second_gob_path),
                      result = gsl::Caller_Path(result_gob_path);
    if (!gsl::Output_Is_Not_Input(result, {first, second})) return 0;
    if (!gsl::Gob_To_Lay(first, paths.gob0)) return 0;
    if (!gsl::Gob_To_Lay(second, paths.gob1)) return 0;
    // The result's entry is named after the first text's origin, the mean position of the first
    // gob's objects.
    return gsl::Lays_To_Gob(paths.gob0, paths.gob1, result);
  });
}
