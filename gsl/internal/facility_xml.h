// The facility definition document, read and written as lines: one element
// to a line, recognised by the keyword at its start, attribute values taken
// by their order in the line.
#pragma once

#include <cstddef>
#include <string>

namespace gsl {

namespace facility_xml {

// Attribute values and object names are held in 64-byte buffers.
constexpr size_t kMaxValue = 63;

inline constexpr char kDefaultFacility[] =
    "<Facility Type=\"Airbase\" Flags=\"isAirbase\" OuterDistance=\"10001\">\n";
inline constexpr char kUnitsOpen[] = "\t\t<Units>\n";
inline constexpr char kUnitsClose[] = "\t\t</Units>\n";
inline constexpr char kGroundPlanesOpen[] = "\t<GroundPlanes>\n";
inline constexpr char kDefaultPlane[] =
    "\t\t<Plane Position=\"0.00 0.00\" Angle=\"0.00\" Size=\"2200 2200\"/>\n";
inline constexpr char kGroundPlanesClose[] = "\t</GroundPlanes>\n";
inline constexpr char kRoutesOpen[] = "\t<Routes>\n";
inline constexpr char kRouteClose[] = "\t\t</Route>\n";
inline constexpr char kRoutesClose[] = "\t</Routes>\n";
inline constexpr char kFacilityClose[] = "</Facility>\n";

struct Point {
  double x = 0;
  double y = 0;
};

// Attribute n (1 = first) of the line, cut at a line end when its closing
// quote is missing. False when the value is longer than kMaxValue.
bool Attribute(const char* line, int n, std::string& value);
// A Position value: x is the number at its start, y the number after its
// first blank (0 when it has none).
Point Read_Position(const std::string& value);

// "\t\t<Unit Type=... Position=... Angle=.../>\n", numbers with two decimals.
std::string Unit_Line(const std::string& type, double x, double y, double angle);
// "\t\t<Plane Position=... Angle=... Size="size size"/>\n".
std::string Plane_Line(double x, double y, double angle, int size);
// "\t\t\t<Point Position=.../>\n".
std::string Point_Line(double x, double y);

}  // namespace facility_xml

}  // namespace gsl
