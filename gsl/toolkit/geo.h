// Geographic encodings: tile names, the integer fields of tile and layout
// records, metre scales, hemisphere letters and degree parts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/stream.h"

namespace gsl {

double Metres_Per_Degree_Lon(double lat);
double Metres_Per_Degree_Lat();
double Degrees_Lon_Per_Metre(double lat);
double Degrees_Lat_Per_Metre();
// The great-circle distance in metres between two positions in degrees, on
// the sphere whose degree of latitude is Metres_Per_Degree_Lat() long.
double Great_Circle_Metres(double lat1, double lon1, double lat2, double lon2);

// "N" or "S" / "E" or "W"; -0.0 counts as 0 or more, NaN as below.
const char* Lat_Hemisphere_Text(double lat);
const char* Lon_Hemisphere_Text(double lon);
char Lat_Hemisphere_Char(double lat);
char Lon_Hemisphere_Char(double lon);

int32_t Whole_Degrees(double x);
int32_t Whole_Minutes(double x);
double Seconds_Of(double x);
int32_t Abs_Whole_Degrees(double x);
double Minutes_Of(double x);

// "%5.5x.gob" entry name of the scenery library tile holding the position.
std::string Tile_Gob_Name(double lat, double lon);
// "%6.6x.gob" entry name of the layout gob tile holding the position.
std::string Tile_Gob_Name6(double lat, double lon);

// Facility placement record fields.
int32_t Lat_To_Metres128(double lat);
int32_t Degrees_To_Angle_Units(double x);
// Object record fields.
int32_t Lat_Whole_Metres(double lat);
uint16_t Lat_Metre_Fraction16(double lat);
uint32_t Angle_Units_Rounded(double x);
uint16_t Angle_Fraction16(double x);
// Decoders.
double Angle_Units_To_Degrees(int32_t units);
double Lat48_To_Degrees(int32_t whole, int32_t fraction);
double Angle48_To_Degrees(int32_t whole, int32_t fraction);
double Read_Lat48(platform::InStream& in);
double Read_Angle48(platform::InStream& in);
double Read_Angle32(platform::InStream& in);
// The latitude that a facility placement record's latitude field stands
// for: the field in 1/128 metres back in degrees.
double Metres128_To_Lat(int32_t field);

// The area a scenery library tile covers, in degrees; west is in [-180, 180)
// and east lies 0.703125 degrees further east.
struct Tile_Box {
  double south = 0, north = 0, west = 0, east = 0;
};
// The area of the tile named `name` ("%5.5x.gob" of lower-case digits whose
// bits 0 and 10 are clear, as Tile_Gob_Name writes them); false for any
// other name.
bool Tile_Gob_Box(const std::string& name, Tile_Box& box);

}  // namespace gsl
