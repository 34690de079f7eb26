// APT text to facility XML document: POLY3D blocks become units or the
// ground plane, ROUTE blocks routes with their points. Unit and route lines
// are collected in ScratchGob0 and ScratchGob1 while the APT file is read;
// the document is then assembled in its fixed section order and put in
// place only when every part of it was written.
#include <string>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/apt.h"
#include "gsl/internal/arguments.h"
#include "gsl/internal/conversions.h"
#include "gsl/internal/facility_xml.h"
#include "gsl/internal/line_edit.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/file.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace gsl {

namespace {

// A held line, ending in exactly one line end.
std::string Held_Line(const char* line) {
  std::string held = line;
  Strip_Line_End(held);
  return held + "\n";
}

// The companion file, when there is one: its last facility opening line and
// its last ground plane line replace the defaults. False, with the reason,
// when something stands at its path that cannot be read as a file (a
// folder, a FIFO, a device): taking it as absent would drop what it says.
bool Read_Companion(const std::string& path, std::string& facility, std::string& plane) {
  if (!platform::Path_Exists(path)) return true;
  platform::InStream in = platform::InStream::Open(path);
  if (!Check_Text_Stream(in, path)) return false;
  platform::TextReader reader(in);
  char line[kLineBuffer];
  while (reader.Read_Line(line, kLineReadSize)) {
    if (Line_Starts_With(line, "<Facility")) facility = Held_Line(line);
    if (Line_Starts_With(line, "<Plane Pos")) plane = Held_Line(line);
  }
  return true;
}

enum class Block { Read, Cut_Short, Name_Too_Long };

class Apt_To_Xml_Run {
 public:
  Apt_To_Xml_Run(platform::TextReader& apt, platform::TextWriter& units,
                 platform::TextWriter& routes, std::string& plane)
      : apt_(apt), units_(units), routes_(routes), plane_(plane) {}

  // False when an object name is too long for the document's buffers.
  bool Run() {
    char line[kLineBuffer];
    while (apt_.Read_Line(line, kLineReadSize)) {
      if (Line_Starts_With(line, "FIN")) break;
      Block block = Block::Read;
      if (Line_Starts_With(line, "POLY3D")) {
        block = Poly3d();
      } else if (Line_Starts_With(line, "ROUTE")) {
        block = Route();
      }
      if (block == Block::Name_Too_Long) return false;
      if (block == Block::Cut_Short) break;  // the file ended inside the block
    }
    return true;
  }

 private:
  // Reads the next `n` lines into `lines`; false when the file ends first.
  bool Next_Lines(std::string* lines, int n) {
    char line[kLineBuffer];
    for (int i = 0; i < n; ++i) {
      if (!apt_.Read_Line(line, kLineReadSize)) return false;
      lines[i] = line;
    }
    return true;
  }

  // The eight lines after "POLY3D", taken by count. A block cut short by the
  // end of the file is left out.
  Block Poly3d() {
    std::string lines[8];
    if (!Next_Lines(lines, 8)) return Block::Cut_Short;
    const double x = apt::Number_At(lines[0].c_str(), 9);
    const double y = apt::Number_At(lines[1].c_str(), 9);
    std::string name;
    if (!apt::Object_Name(lines[2].c_str(), name)) {
      platform::Fail("a POLY3D block of the APT text names an object of more than " +
                     std::to_string(facility_xml::kMaxValue) + " characters");
      return Block::Name_Too_Long;
    }
    if (!Value_Fits(name, kNotInXmlAttribute, "the object name " + name,
                    "an attribute of the facility document")) {
      return Block::Name_Too_Long;
    }
    const double scale = apt::Number_At(lines[6].c_str(), 11);
    double angle = apt::Number_At(lines[7].c_str(), 16);
    if (angle > 180) angle -= 360;
    if (apt::Is_Ground_Plane(name)) {
      plane_ = facility_xml::Plane_Line(x, y, angle, apt::Truncate_To_Int(scale * 100));
    } else {
      units_.Write(facility_xml::Unit_Line(name, x, y, angle));
    }
    return Block::Read;
  }

  // Twelve lines after "ROUTE" up to the "-MAX =" line, then one line per
  // point. A route of no known type is left out whole; one cut short before
  // its points is left out, one cut short among them keeps those read.
  Block Route() {
    std::string lines[12];
    if (!Next_Lines(lines, 12)) return Block::Cut_Short;
    const int type = apt::Route_Type_Of_Line(lines[2].c_str());
    const int count = apt::Point_Count(lines[11].c_str());
    std::string route;
    if (type >= 0) route = apt::kRouteTypeTable[type].opening_line;
    Block result = Block::Read;
    char line[kLineBuffer];
    for (int i = 0; i < count; ++i) {
      if (!apt_.Read_Line(line, kLineReadSize)) {
        result = Block::Cut_Short;
        break;
      }
      const facility_xml::Point point = apt::Read_Point(line);
      route += facility_xml::Point_Line(point.x, point.y);
    }
    route += facility_xml::kRouteClose;
    if (type >= 0) routes_.Write(route);
    return result;
  }

  platform::TextReader& apt_;
  platform::TextWriter& units_;
  platform::TextWriter& routes_;
  std::string& plane_;
};

// Appends the whole scratch file to `out`, its bytes unchanged.
bool Copy_Whole(const platform::File& file, platform::OutStream& out) {
  const int64_t size = file.Size();
  if (size < 0) return false;
  out.Copy_From(file, 0, static_cast<uint64_t>(size));
  return true;
}

}  // namespace

int Apt_To_Xml(const std::string& apt_path, const std::string& xml_path) {
  std::string facility = facility_xml::kDefaultFacility;
  std::string plane = facility_xml::kDefaultPlane;
  if (!Read_Companion(apt_path + "X", facility, plane)) return 0;

  platform::InStream in = platform::InStream::Open(apt_path);
  if (!Check_Text_Stream(in, apt_path)) return 0;
  const Scratch_Paths& scratch = Scratch();
  {
    auto units = Open_Output(scratch.gob0);
    if (!units->Ok()) return 0;
    auto routes = Open_Output(scratch.gob1);
    if (!routes->Ok()) return 0;
    platform::TextReader apt(in);
    platform::TextWriter unit_text(units->Out());
    platform::TextWriter route_text(routes->Out());
    if (!Apt_To_Xml_Run(apt, unit_text, route_text, plane).Run()) return 0;
    if (!routes->Commit() || !units->Commit()) return 0;
  }
  in = platform::InStream();  // closed before the rename, which may replace it

  auto document = Open_Output(xml_path);
  if (!document->Ok()) return 0;
  platform::File unit_lines = platform::File::Open_Read(scratch.gob0);
  platform::File route_lines = platform::File::Open_Read(scratch.gob1);
  if (!unit_lines.Is_Open() || !route_lines.Is_Open()) return 0;
  platform::OutStream& out = document->Out();
  platform::TextWriter text(out);
  text.Write(facility);
  text.Write(facility_xml::kUnitsOpen);
  if (!Copy_Whole(unit_lines, out)) return 0;
  text.Write(facility_xml::kUnitsClose);
  text.Write(facility_xml::kGroundPlanesOpen);
  text.Write(plane);
  text.Write(facility_xml::kGroundPlanesClose);
  text.Write(facility_xml::kRoutesOpen);
  if (!Copy_Whole(route_lines, out)) return 0;
  text.Write(facility_xml::kRoutesClose);
  text.Write(facility_xml::kFacilityClose);
  unit_lines.Close();
  route_lines.Close();
  return document->Commit() ? 1 : 0;
}

}  // namespace gsl

extern "C" {

GSL_API int GSL_APT_XML(const char* apt_path, const char* xml_path) {
  if (!gsl::All_Given(apt_path, xml_path)) return gsl::Null_Argument("GSL_APT_XML");
  return gsl::Exported("GSL_APT_XML", [&] {
    gsl::Scratch_Session scratch;
    if (!scratch.Ok()) return 0;
    const std::string apt = gsl::Caller_Path(apt_path), xml = gsl::Caller_Path(xml_path);
    if (!gsl::Output_Is_Not_Input(xml, {apt, apt + "X"})) return 0;
    return gsl::Apt_To_Xml(apt, xml);
  });
}

}  // extern "C"
