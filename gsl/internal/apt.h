// The APT scenery text: a fixed header, numbered POLY3D and ROUTE blocks and
// the end marker, and the companion file that carries the facility opening
// line. Writers give the lines as they are written (LF line ends, for a
// TextWriter); readers take values from the positions the blocks put them.
#pragma once

#include <string>
#include <vector>

#include "gsl/internal/facility_xml.h"

namespace gsl {

namespace apt {

extern const char kHeader[];  // the twenty header lines
extern const char kEnd[];     // an empty line and "FIN"

// A route kind: the XML route name, the APT type word and the XML route
// opening line.
struct Route_Type {
  const char* name;
  const char* word;
  const char* opening_line;
};
constexpr int kRouteTypes = 5;
extern const Route_Type kRouteTypeTable[kRouteTypes];

// The type word for an XML route name: the last table name the route name
// begins with (case ignored); "" for none.
const char* Route_Word_For_Name(const char* route_name);
// The table index of the route kind named by a "-TYPE =" line, written with
// one or two blanks after the equals sign; -1 for none.
int Route_Type_Of_Line(const char* line);

// ";;" and the source line, ending with the source line's own line end (one
// is added when the line has none).
std::string Poly3d_Comment(const char* source_line);
// A POLY3D block from its number line to its closing empty line.
std::string Unit_Block(int number, double x, double y, const std::string& type, double angle);
std::string Plane_Block(int number, double x, double y, double scale, double angle);
// A ROUTE block from its comment up to and including "-COMMENT =".
std::string Route_Head(const char* source_line, int number, const char* word);
// The "-MAX =" line, the point lines and the closing empty line.
std::string Route_Points(const std::vector<facility_xml::Point>& points);

// The number at character `position` of the line; 0 when the line is
// shorter or holds no number there.
double Number_At(const char* line, size_t position);
// The object name of a "-TYPE =" line of a POLY3D block: the text after its
// last backslash up to the first dot after it. False when it is longer than
// facility_xml::kMaxValue.
bool Object_Name(const char* line, std::string& name);
// The whole number after the equals sign of a "-MAX =" line.
int Point_Count(const char* line);
// x and y of a "-POINT =" line: the two numbers after the point number.
facility_xml::Point Read_Point(const char* line);
// True for the object name of the ground plane, case ignored.
bool Is_Ground_Plane(const std::string& object_name);
// A floating-point value truncated toward zero, held to the int range (NaN
// gives 0).
int Truncate_To_Int(double value);

}  // namespace apt

}  // namespace gsl
