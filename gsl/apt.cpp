/*
 * Builds and reads APT text: a fixed header and end, POLY3D and ROUTE blocks returned as strings,
 * and small parsers that take single values back out of such lines. The two halves depend on each
 * other through line order and column, because the conversion to XML takes a block's lines by
 * count and its numbers at fixed offsets. Nothing is kept between calls, so block numbering and
 * output order rest with the caller.
 */
#include "gsl/internal/apt.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "gsl/toolkit/text_helpers.h"
#include "platform/format.h"

namespace gsl {

namespace apt {

const char kHeader[] =
    "GENERAL\n"
    "-ECHELLE =  1 CM\n"
    "-AUTEUR =\n"
    "-COMPATIBLE =\n"
    "-RANGE =  30 KM\n"
    "-COMMENT1 =\n"
    "\n"
    "REFERENCE\n"
    "-LATITUDE =  N 0 D 0 M 0 S\n"
    "-LONGITUDE =  W 0 D 0 M 0 S\n"
    "-COMMENT =\n"
    "\n"
    "SCENE\n"
    "-NOM =  New_scenery\n"
    "-ALTITUDE =  0 M\n"
    "-CORMAG =  0 D\n"
    "-PAYSAGE =  80 5 0.25\n"
    "-COMMENT =\n"
    "-EXCLUSION =\n"
    "\n";

const char kEnd[] = "\nFIN\n";

// A row's index is the route type that Route_Type_Of_Line returns and the XML conversion uses to
// pick the opening line. Both lookups match by prefix, so no name or word may begin with another
// one.
const Route_Type kRouteTypeTable[kRouteTypes] = {
    {"minor_road", "FS2KMINOR", "\t\t<Route Name=\"minor_road\" Type=\"Road\">\n"},
    {"major_road", "FS2KMAJOR", "\t\t<Route Name=\"major_road\" Type=\"Road\">\n"},
    {"runway_path", "FS2KRAIL", "\t\t<Route Name=\"runway_path\" Type=\"NoType\">\n"},
    {"taxi_path", "FS2KRIVER", "\t\t<Route Name=\"taxi_path\" Type=\"NoType\">\n"},
    {"railroad", "ROUTE", "\t\t<Route Name=\"railroad\" Type=\"NoType\">\n"},
};

namespace {

// The POLY3D lines from "-LONGUEUR =" to "-HAUTEUR =", and those after
// "-ORIENTATION =" up to the block's closing empty line.
constexpr char kPoly3dSizes[] =
    "-LONGUEUR =\n"
    "-LARGEUR =\n"
    "-HAUTEUR =  0 M 0 M\n";
constexpr char kPoly3dTail[] =
    "-COULEUR =\n"
    "-RANGE =  3000 M\n"
    "-ALTITUDE =  0 M\n"
    "-DETAIL =  NORMAL\n"
    "-COMMENT =\n"
    "-PARAM =\n"
    "\n";
// The eight ROUTE lines between "-TYPE =" and "-MAX =".
constexpr char kRouteFixed[] =
    "-POLY3D =\n"
    "-DISTANCE =\n"
    "-ESPACEMENT =\n"
    "-RANGE =  40 KM\n"
    "-VRANGE =\n"
    "-LAYER =\n"
    "-DETAIL =  VERYSPARSE\n"
    "-COMMENT =\n";

std::string Poly3d_Block(int number, double x, double y, const std::string& type_value,
                         const std::string& scale_value, double angle) {
  std::string block = platform::Format("POLY3D %d\n-POSX =  %f\n-POSY =  %f\n", number, x, y);
  block += "-TYPE =  " + type_value + "\n";
  block += kPoly3dSizes;
  block += "-TAILLE =  " + scale_value + "\n";
  block += platform::Format("-ORIENTATION =  %f\n", angle);
  block += kPoly3dTail;
  return block;
}

bool Is_Blank(char c) {
  return c == ' ' || c == '\t';
}

const char* Skip_Blanks(const char* p) {
  while (Is_Blank(*p)) ++p;
  return p;
}

}  // namespace

const char* Route_Word_For_Name(const char* route_name) {
  const char* word = "";
  for (const Route_Type& type : kRouteTypeTable) {
    if (Line_Starts_With(route_name, type.name)) word = type.word;
  }
  return word;
}

int Route_Type_Of_Line(const char* line) {
  for (int i = 0; i < kRouteTypes; ++i) {
    const std::string word = kRouteTypeTable[i].word;
    // Route_Head writes one blank after the equals sign; two are accepted as well.
    if (Line_Starts_With(line, ("-TYPE =  " + word).c_str()) ||
        Line_Starts_With(line, ("-TYPE = " + word).c_str())) {
      return i;
    }
  }
  return -1;
}

std::string Poly3d_Comment(const char* source_line) {
  std::string comment = std::string(";;") + source_line;
  // The two semicolons are already in place, so back() is valid even for an empty source line.
  if (comment.back() != '\n') comment += '\n';
  return comment;
}

std::string Unit_Block(int number, double x, double y, const std::string& type, double angle) {
  return Poly3d_Block(number, x, y, "@CFS3\\" + type + ".api 1 8 2", "1", angle);
}

std::string Plane_Block(int number, double x, double y, double scale, double angle) {
  return Poly3d_Block(number, x, y, "@CFS3\\airbase_texture.api 1 8 2",
                      platform::Format("%0.2f", scale), angle);
}

// Adds its own line end after the source line, unlike Poly3d_Comment, which keeps an existing one.
// The eleven lines after ROUTE, with -MAX as the twelfth, are the count the reader expects.
std::string Route_Head(const char* source_line, int number, const char* word) {
  std::string head = platform::Format(";;%s\nROUTE %d\n", source_line, number);
  head += "-COULEUR = \n-LARGEUR =  10 M\n";
  head += platform::Format("-TYPE = %s\n", word);
  head += kRouteFixed;
  return head;
}

// The reader consumes as many lines as -MAX states, so the count must equal the points written. No
// points give "-MAX = 0" and the closing empty line.
std::string Route_Points(const std::vector<facility_xml::Point>& points) {
  std::string text = platform::Format("-MAX = %d\n", static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    text += platform::Format("-POINT = %d %0.2f %0.2f\n", static_cast<int>(i + 1), points[i].x,
                             points[i].y);
  }
  text += "\n";
  return text;
}

double Number_At(const char* line, size_t position) {
  // A line cut off before its value, such as "-POSX =" with 7 characters read at 9, counts as 0
  // and is not read past its end.
  if (strlen(line) < position) return 0;
  return platform::Parse_Double(line + position);
}

bool Object_Name(const char* line, std::string& name) {
  std::string text = line;
  Strip_Line_End(text);
  size_t start;
  const size_t backslash = text.rfind('\\');
  if (backslash != std::string::npos) {
    start = backslash + 1;
  } else {
    // Without a backslash the name starts with the value of the line.
    const size_t equals = text.find('=');
    start = equals == std::string::npos ? 0 : equals + 1;
    while (start < text.size() && Is_Blank(text[start])) ++start;
  }
  // Searching from the start of the name ignores dots in folders: "@CFS3\tent.api 1 8 2" gives
  // "tent". Without a dot the rest of the line is the name, which may be empty.
  const size_t dot = text.find('.', start);
  name = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
  return name.size() <= facility_xml::kMaxValue;
}

int Point_Count(const char* line) {
  const char* equals = strchr(line, '=');
  return equals ? platform::Parse_Int(equals + 1) : 0;
}

// For "-POINT = 12 100.50 -20.25" the 12 is passed over, x is 100.50 and y is -20.25. A line
// without an equals sign gives a default point.
facility_xml::Point Read_Point(const char* line) {
  facility_xml::Point point;
  const char* equals = strchr(line, '=');
  if (equals == nullptr) return point;
  // Pass over the point number, whatever its width and however many blanks
  // stand after the equals sign.
  const char* p = Skip_Blanks(equals + 1);
  if (*p == '+' || *p == '-') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  p = Skip_Blanks(p);
  point.x = platform::Parse_Double(p);
  const char* blank = strchr(p, ' ');
  if (blank != nullptr) point.y = platform::Parse_Double(blank + 1);
  return point;
}

bool Is_Ground_Plane(const std::string& object_name) {
  return Same_Text_No_Case(object_name, "airbase_texture");
}

int Truncate_To_Int(double value) {
  // NaN compares false with both limits, so it must be caught before the cast.
  if (std::isnan(value)) return 0;
  // Casting a double outside the int range is undefined, so such values are clamped; others lose
  // their fraction, 125.9 becoming 125.
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace apt

}  // namespace gsl
