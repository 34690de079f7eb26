// Geographic encodings. Every conversion to an integer truncates toward zero
// and keeps the low 32 bits. The arithmetic is plain IEEE double arithmetic,
// except where noted, so both builds give the same bits.
#include "gsl/toolkit/geo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gsl/toolkit/bytes.h"
#include "platform/format.h"

namespace gsl {

namespace {

constexpr double kPi = 3.1415926535;  // the game's value, ten decimals
constexpr double kEquator = 40075000.0;
constexpr double kMetresPerDegreeLat = 111130.55555555556;
constexpr double kDegreesLatPerMetre = 8.998425275576774e-06;
constexpr double kMetresPerArcSecond = 30.869598;
constexpr double kRecordDegreesPerMetre = 8.99842549869868e-06;  // 1 / (3600 * 30.869598)
constexpr double kQuarterMeridian = 10001750.0;
constexpr double kUnitsPerDegree = 11930464.711111112;   // 2^32 / 360
constexpr double kUnitsPerDegree24 = 46603.37777777778;  // 2^24 / 360
constexpr double kDegreesPerUnit = 360.0 / 4294967296.0;
constexpr double kTwoTo32 = 4294967296.0;

// Truncation toward zero to 64 bits, as the hardware does it: a value out of
// range (or NaN) gives the "integer indefinite" 0x8000000000000000.
int64_t Trunc64(double x) {
  if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(x);
}
int32_t Low32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Double-double arithmetic, for the products that are truncated without a
// rounding to double and for a cosine that is the same on every platform.
struct DD {
  double hi, lo;
};
DD Two_Sum(double a, double b) {
  const double s = a + b;
  const double v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}
DD Quick_Two_Sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}
void Split(double a, double& hi, double& lo) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  hi = t - (t - a);
  lo = a - hi;
}
DD Two_Prod(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}
DD Add(DD a, DD b) {
  DD s = Two_Sum(a.hi, b.hi);
  s.lo += a.lo + b.lo;
  return Quick_Two_Sum(s.hi, s.lo);
}
DD Mul(DD a, DD b) {
  DD p = Two_Prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return Quick_Two_Sum(p.hi, p.lo);
}
DD Mul(DD a, double b) {
  return Mul(a, DD{b, 0.0});
}
DD Div(DD a, double b) {
  const double q = a.hi / b;
  const DD p = Two_Prod(q, b);
  return Quick_Two_Sum(q, (((a.hi - p.hi) - p.lo) + a.lo) / b);
}

// Truncation of the exact value hi + lo.
int64_t Trunc64(DD v) {
  const double t = std::trunc(v.hi);
  const int64_t whole = Trunc64(t);
  // Out of range stays the indefinite value; no correction moves it.
  if (t != v.hi || v.lo == 0.0 || whole == INT64_MIN) return whole;
  if (v.hi > 0 && v.lo < 0) return whole - 1;
  if (v.hi < 0 && v.lo > 0) return whole + 1;
  return whole;
}

// cos(x), correctly rounded in all but vanishingly rare cases: the
// argument is reduced by pi/2 and the Taylor series summed in double-double.
double Cosine(double x) {
  if (!(std::fabs(x) < 1e9)) return std::cos(x);
  const double k = std::nearbyint(x * 0.6366197723675814);
  // x - k * pi/2, with pi/2 in three parts
  DD r = Add(DD{x, 0.0}, Mul(DD{-k, 0.0}, DD{1.5707963267948966, 6.123233995736766e-17}));
  r = Add(r, Two_Prod(-k, -1.4973849048591698e-33));
  const DD r2 = Mul(r, r);
  // cos r = sum (-1)^i r^2i / (2i)!, sin r = sum (-1)^i r^(2i+1) / (2i+1)!
  DD cos_sum{1.0, 0.0}, sin_sum = r;
  DD cos_term{1.0, 0.0}, sin_term = r;
  for (int i = 1; i <= 14; ++i) {
    cos_term = Div(Mul(cos_term, r2), -((2.0 * i - 1) * (2.0 * i)));
    sin_term = Div(Mul(sin_term, r2), -((2.0 * i) * (2.0 * i + 1)));
    cos_sum = Add(cos_sum, cos_term);
    sin_sum = Add(sin_sum, sin_term);
  }
  switch (static_cast<int64_t>(k) & 3) {
    case 0:
      return cos_sum.hi + cos_sum.lo;
    case 1:
      return -(sin_sum.hi + sin_sum.lo);
    case 2:
      return -(cos_sum.hi + cos_sum.lo);
    default:
      return sin_sum.hi + sin_sum.lo;
  }
}

double Cos_Of_Latitude(double lat) {
  return Cosine(lat * kPi * (1.0 / 180));
}

// t = latitude in metres north, as object records and tile names scale it.
double Lat_Metres_Object(double lat) {
  return lat * 3600 * kMetresPerArcSecond;
}

// Longitude in angle units with half a unit added, as object records store it.
double Rounded_Units(double x) {
  if (x < 0) x = x + 360;
  return x * kUnitsPerDegree24 * 256 + 0.5;
}

}  // namespace

double Metres_Per_Degree_Lon(double lat) {
  return 1 / (360 / (Cos_Of_Latitude(lat) * kEquator));
}
double Metres_Per_Degree_Lat() {
  return kMetresPerDegreeLat;
}
double Degrees_Lon_Per_Metre(double lat) {
  return 360 / (Cos_Of_Latitude(lat) * kEquator);
}
double Degrees_Lat_Per_Metre() {
  return kDegreesLatPerMetre;
}

double Great_Circle_Metres(double lat1, double lon1, double lat2, double lon2) {
  // The haversine form, which stays exact for the short distances asked most.
  constexpr double kRadians = 3.14159265358979323846 / 180;
  const double radius = kMetresPerDegreeLat / kRadians;
  const double a = std::sin((lat2 - lat1) * kRadians / 2);
  const double b = std::sin((lon2 - lon1) * kRadians / 2);
  const double h = a * a + std::cos(lat1 * kRadians) * std::cos(lat2 * kRadians) * b * b;
  return 2 * radius * std::asin(std::sqrt(std::min(1.0, h)));
}

const char* Lat_Hemisphere_Text(double lat) {
  return lat >= 0 ? "N" : "S";
}
const char* Lon_Hemisphere_Text(double lon) {
  return lon >= 0 ? "E" : "W";
}
char Lat_Hemisphere_Char(double lat) {
  return lat >= 0 ? 'N' : 'S';
}
char Lon_Hemisphere_Char(double lon) {
  return lon >= 0 ? 'E' : 'W';
}

int32_t Whole_Degrees(double x) {
  return Low32(Trunc64(std::fabs(x)));
}

int32_t Whole_Minutes(double x) {
  const double ax = std::fabs(x);
  const double fraction = ax - static_cast<double>(Whole_Degrees(ax));
  return Low32(Trunc64(fraction * 60));
}

double Seconds_Of(double x) {
  const double t = std::fabs(x) * 60;
  return (t - std::trunc(t)) * 60;
}

int32_t Abs_Whole_Degrees(double x) {
  const int64_t whole = Low32(Trunc64(x));
  return Low32(whole < 0 ? -whole : whole);
}

double Minutes_Of(double x) {
  const double ax = std::fabs(x);
  return (ax - std::trunc(ax)) * 60;
}

namespace {
// Northing in two-metre units and longitude in angle units, for tile names.
void Tile_Coordinates(double lat, double lon, uint32_t& northing, uint32_t& units) {
  northing = static_cast<uint32_t>(Trunc64(lat * 1800 * kMetresPerArcSecond));
  if (lon < 0) lon = lon + 360;
  units = static_cast<uint32_t>(Trunc64(kTwoTo32 * lon * (1.0 / 360)));
}
}  // namespace

std::string Tile_Gob_Name(double lat, double lon) {
  uint32_t n, u;
  Tile_Coordinates(lat, lon, n, u);
  const unsigned value = ((n >> 15) & 0x1FF) << 11 | ((u >> 23) & 0x1FF) << 1;
  return platform::Format("%5.5x.gob", value);
}

std::string Tile_Gob_Name6(double lat, double lon) {
  uint32_t n, u;
  Tile_Coordinates(lat, lon, n, u);
  const unsigned value = ((n >> 13) & 0x7FF) << 13 | ((u >> 21) & 0x7FF) << 1;
  return platform::Format("%6.6x.gob", value);
}

int32_t Lat_To_Metres128(double lat) {
  const DD metres = Two_Prod(lat, kQuarterMeridian * 128);  // 1280224000, exact
  return Low32(Trunc64(Mul(metres, 1.0 / 90)));
}

int32_t Degrees_To_Angle_Units(double x) {
  return Low32(Trunc64(Two_Prod(x, kUnitsPerDegree)));
}

int32_t Lat_Whole_Metres(double lat) {
  return Low32(Trunc64(Lat_Metres_Object(lat)));
}

uint16_t Lat_Metre_Fraction16(double lat) {
  const double t = Lat_Metres_Object(lat);
  const double whole = static_cast<double>(Trunc64(t));
  return static_cast<uint16_t>(Trunc64((t - whole) * 65536));
}

uint32_t Angle_Units_Rounded(double x) {
  return static_cast<uint32_t>(Trunc64(Rounded_Units(x)));
}

uint16_t Angle_Fraction16(double x) {
  const double t = Rounded_Units(x);
  const double whole = static_cast<double>(Low32(Trunc64(t)));
  return static_cast<uint16_t>(Trunc64((t - whole) * 65536));
}

double Angle_Units_To_Degrees(int32_t units) {
  return static_cast<double>(units) * kDegreesPerUnit;
}

namespace {
double Whole_And_Fraction(int32_t whole, int32_t fraction, double factor) {
  const double w = static_cast<double>(whole) * factor;
  const double f = static_cast<double>(fraction) * factor * (1.0 / 65536);
  return w >= 0 ? w + f : w - f;
}
}  // namespace

double Lat48_To_Degrees(int32_t whole, int32_t fraction) {
  return Whole_And_Fraction(whole, fraction, kRecordDegreesPerMetre);
}

double Angle48_To_Degrees(int32_t whole, int32_t fraction) {
  return Whole_And_Fraction(whole, fraction, kDegreesPerUnit);
}

double Read_Lat48(platform::InStream& in) {
  const int32_t fraction = Read_U16_LE(in);
  const int32_t whole = Read_U32_LE(in);
  return Lat48_To_Degrees(whole, fraction);
}

double Read_Angle48(platform::InStream& in) {
  const int32_t fraction = Read_U16_LE(in);
  const int32_t whole = Read_U32_LE(in);
  return Angle48_To_Degrees(whole, fraction);
}

double Read_Angle32(platform::InStream& in) {
  return Angle_Units_To_Degrees(Read_U32_LE(in));
}

double Metres128_To_Lat(int32_t field) {
  return static_cast<double>(field) * 90 / (kQuarterMeridian * 128);
}

bool Tile_Gob_Box(const std::string& name, Tile_Box& box) {
  if (name.size() != 9 || name.compare(5, 4, ".gob") != 0) return false;
  unsigned value = 0;
  for (size_t i = 0; i < 5; ++i) {
    const char c = name[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<unsigned>(digit);
  }
  if ((value & 0x401) != 0) return false;
  // The row is bits 15 to 23 of the northing in two-metre units, a signed
  // 9-bit number; the column the top 9 bits of the longitude in angle units.
  int row = static_cast<int>(value >> 11);
  if (row >= 256) row -= 512;
  const unsigned column = (value >> 1) & 0x1FF;
  const double two_metres_per_degree = 1800 * kMetresPerArcSecond;
  box.south = row * 32768.0 / two_metres_per_degree;
  box.north = (row + 1) * 32768.0 / two_metres_per_degree;
  box.west = column * (360.0 / 512);
  if (box.west >= 180) box.west -= 360;
  box.east = box.west + 360.0 / 512;
  return true;
}

}  // namespace gsl
