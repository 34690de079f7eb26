/*
 * Takes attribute values and positions out of facility lines, and formats unit, plane and point
 * lines with two decimals. The functions share no state; each works from its arguments alone.
 */
#include "gsl/internal/facility_xml.h"

#include <cstring>

#include "gsl/toolkit/text_helpers.h"
#include "platform/format.h"

namespace gsl {

namespace facility_xml {

bool Attribute(const char* line, int n, std::string& value) {
  value = Nth_Attribute_Value(line, n);
  Strip_Line_End(value);
  // An overlong value is still left in value; only the result tells the caller.
  return value.size() <= kMaxValue;
}

// "12.50 -3.00" gives x 12.5 and y -3. Without a blank, y keeps its initial value.
Point Read_Position(const std::string& value) {
  Point point;
  point.x = platform::Parse_Double(value.c_str());
  const size_t blank = value.find(' ');
  if (blank != std::string::npos) point.y = platform::Parse_Double(value.c_str() + blank + 1);
  return point;
}

std::string Unit_Line(const std::string& type, double x, double y, double angle) {
  return platform::Format("\t\t<Unit Type=\"%s\" Position=\"%0.2f %0.2f\" Angle=\"%0.2f\"/>\n",
                          type.c_str(), x, y, angle);
}

std::string Plane_Line(double x, double y, double angle, int size) {
  return platform::Format("\t\t<Plane Position=\"%0.2f %0.2f\" Angle=\"%0.2f\" Size=\"%d %d\"/>\n",
                          x, y, angle, size, size);
}

std::string Point_Line(double x, double y) {
  return platform::Format("\t\t\t<Point Position=\"%0.2f %0.2f\"/>\n", x, y);
}

}  // namespace facility_xml

}  // namespace gsl
