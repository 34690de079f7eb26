// Facility XML document to APT text: units and the ground plane become
// POLY3D blocks, routes ROUTE blocks, and the facility opening line goes to
// the companion file. Both outputs are written beside their targets and put
// in place only when the whole document has been converted.
#include <string>
#include <vector>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/apt.h"
#include "gsl/internal/arguments.h"
#include "gsl/internal/conversions.h"
#include "gsl/internal/facility_xml.h"
#include "gsl/internal/line_edit.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace gsl {

namespace {

using facility_xml::Attribute;
using facility_xml::Point;
using facility_xml::Read_Position;

constexpr size_t kMaxPoints = 64;

// A negative angle is raised by 360 once.
double Apt_Angle(const std::string& value) {
  const double angle = platform::Parse_Double(value.c_str());
  return angle < 0 ? angle + 360 : angle;
}

class Xml_To_Apt_Run {
 public:
  Xml_To_Apt_Run(platform::TextReader& xml, platform::TextWriter& apt,
                 platform::TextWriter& companion)
      : xml_(xml), apt_(apt), companion_(companion) {}

  // False when a value is too long for the document's buffers.
  bool Run() {
    apt_.Write(apt::kHeader);
    char line[kLineBuffer];
    while (xml_.Read_Line(line, kLineReadSize)) {
      bool ok = true;
      if (Line_Starts_With(line, "<Facility")) {
        companion_.Write("FACILITY\n");
        companion_.Write(line);
        companion_.Write("\n");
      } else if (Line_Starts_With(line, "<Unit Type=")) {
        ok = Unit(line);
      } else if (Line_Starts_With(line, "<Route Name=")) {
        ok = Route(line);
      } else if (Line_Starts_With(line, "<Plane Position=")) {
        ok = Plane(line);
      }
      if (!ok) return false;
    }
    apt_.Write(apt::kEnd);
    return true;
  }

 private:
  bool Unit(const char* line) {
    std::string type, position, angle;
    if (!Attribute(line, 1, type) || !Attribute(line, 2, position) || !Attribute(line, 3, angle)) {
      return false;
    }
    const Point at = Read_Position(position);
    apt_.Write(apt::Poly3d_Comment(line));
    apt_.Write(apt::Unit_Block(poly3d_++, at.x, at.y, type, Apt_Angle(angle)));
    return true;
  }

  bool Plane(const char* line) {
    std::string position, angle, size;
    if (!Attribute(line, 1, position) || !Attribute(line, 2, angle) || !Attribute(line, 3, size)) {
      return false;
    }
    const Point at = Read_Position(position);
    const double scale = platform::Parse_Double(size.c_str()) * 0.01;
    apt_.Write(apt::Poly3d_Comment(line));
    apt_.Write(apt::Plane_Block(poly3d_++, at.x, at.y, scale, Apt_Angle(angle)));
    return true;
  }

  // The points follow the route line up to the first line that is no point
  // (the route's closing line, usually), which is used up, or up to 64.
  bool Route(const char* line) {
    std::string name;
    if (!Attribute(line, 1, name)) return false;
    apt_.Write(apt::Route_Head(line, route_++, apt::Route_Word_For_Name(name.c_str())));
    std::vector<Point> points;
    char point_line[kLineBuffer];
    while (points.size() < kMaxPoints && xml_.Read_Line(point_line, kLineReadSize)) {
      if (Line_Starts_With(point_line, "</Route>") || !Line_Starts_With(point_line, "<Point")) {
        break;
      }
      std::string position;
      if (!Attribute(point_line, 1, position)) return false;
      points.push_back(Read_Position(position));
    }
    apt_.Write(apt::Route_Points(points));
    return true;
  }

  platform::TextReader& xml_;
  platform::TextWriter& apt_;
  platform::TextWriter& companion_;
  int poly3d_ = 1;
  int route_ = 1;
};

}  // namespace

int Xml_To_Apt(const std::string& xml_path, const std::string& apt_path) {
  platform::InStream in = platform::InStream::Open(xml_path);
  if (!Check_Text_Stream(in, xml_path)) return 0;
  auto apt = Open_Output(apt_path);
  if (!apt->Ok()) return 0;
  auto companion = Open_Output(apt_path + "X");
  if (!companion->Ok()) return 0;
  platform::TextReader xml(in);
  platform::TextWriter apt_text(apt->Out());
  platform::TextWriter companion_text(companion->Out());
  if (!Xml_To_Apt_Run(xml, apt_text, companion_text).Run()) return 0;
  in = platform::InStream();  // closed before the renames, which may replace it
  if (!companion->Commit()) return 0;
  return apt->Commit() ? 1 : 0;
}

}  // namespace gsl

extern "C" {

GSL_API int GSL_XML_APT(const char* xml_path, const char* apt_path) {
  if (!gsl::All_Given(xml_path, apt_path)) return gsl::Null_Argument("GSL_XML_APT");
  return gsl::Exported("GSL_XML_APT", [&] {
    const std::string xml = gsl::Caller_Path(xml_path), apt = gsl::Caller_Path(apt_path);
    if (!gsl::Output_Is_Not_Input(apt, {xml}) || !gsl::Output_Is_Not_Input(apt + "X", {xml})) {
      return 0;
    }
    return gsl::Xml_To_Apt(xml, apt);
  });
}

}  // extern "C"
