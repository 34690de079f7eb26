/*
 * Checks the conversions between degrees and the fixed-point codes, metre scales, hemisphere
 * letters and tile names. Exact comparisons pin the codes down to the last unit, while the round
 * trips allow about one step of the encoding. The position 54.625, -5.8625 runs through several
 * tests, so its numbers can be followed from one encoding to the next.
 */
#include "gsl/toolkit/geo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/testing.h"

namespace ts = testing_support;
using namespace gsl;

TEST(Geo, TileNames) {
  struct Case {
    double lat, lon;
    const char* name5;
    const char* name6;
  };
  // 354.1375 is -5.8625 + 360, so both spellings of the longitude must give the same tile.
  const Case cases[] = {
      {54.625, -5.8625, "2e3ee.gob", "2e4fbc.gob"},
      {54.625, 354.1375, "2e3ee.gob", "2e4fbc.gob"},
      {0, 0, "00000.gob", "000000.gob"},
      {-33.9, 151.2, "e31ae.gob", "e346b8.gob"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tile_Gob_Name(c.lat, c.lon), c.name5) << c.lat << "," << c.lon;
    EXPECT_EQ(Tile_Gob_Name6(c.lat, c.lon), c.name6) << c.lat << "," << c.lon;
  }
  EXPECT_EQ(Tile_Gob_Name(NAN, NAN).size(), 9u);  // no crash, still a name
}

// The parts are taken from the magnitude: 5.8625 gives 5 degrees, 0.8625 * 60 = 51.75 gives 51
// minutes, and 0.75 * 60 gives 45 seconds. The sign survives only in the hemisphere letter, where
// -0.0 counts as north and NaN falls to S.
TEST(Geo, DegreePartsAndHemispheres) {
  EXPECT_EQ(Whole_Degrees(-5.8625), 5);
  EXPECT_EQ(Whole_Minutes(-5.8625), 51);
  EXPECT_EQ(Seconds_Of(-5.8625), 45.0);
  EXPECT_EQ(Abs_Whole_Degrees(-5.8625), 5);
  EXPECT_EQ(Minutes_Of(-0.5), 30.0);
  EXPECT_STREQ(Lat_Hemisphere_Text(-0.0), "N");
  EXPECT_STREQ(Lon_Hemisphere_Text(-1), "W");
  EXPECT_EQ(Lon_Hemisphere_Char(-0.5), 'W');
  EXPECT_EQ(Lat_Hemisphere_Char(NAN), 'S');
  EXPECT_EQ(Whole_Minutes(47.123456), 7);
  EXPECT_NEAR(Seconds_Of(47.123456), 24.4416, 1e-9);
}

// Latitudes count 1/128 metre and angles 1/2^32 of a turn. The signed and the rounded angle code
// share their bits: 2^32 - 69942349 = 4225024947, and 360 wraps to 0.
TEST(Geo, RecordCodes) {
  EXPECT_EQ(Lat_To_Metres128(54.625), 777024844);
  EXPECT_EQ(Degrees_To_Angle_Units(-5.8625), -69942349);
  EXPECT_EQ(static_cast<uint32_t>(Degrees_To_Angle_Units(270)), 0xC0000000u);
  EXPECT_EQ(Lat_Whole_Metres(54.625), 6070506);
  EXPECT_EQ(Lat_Metre_Fraction16(54.625), 29274);
  EXPECT_EQ(Angle_Units_Rounded(-5.8625), 4225024947u);
  EXPECT_EQ(Angle_Units_Rounded(360), 0u);
  EXPECT_EQ(Angle_Units_Rounded(270), 3221225472u);
  EXPECT_EQ(Angle_Units_To_Degrees(static_cast<int32_t>(3221225472u)), -90.0);
  // The fraction extends the magnitude, also below zero: 49152 / 65536 = 0.75 turns -10 into
  // -10.75 metres, not -9.25.
  EXPECT_DOUBLE_EQ(Lat48_To_Degrees(-10, 49152), -10.75 * 8.99842549869868e-06);
  EXPECT_EQ(Lat_To_Metres128(NAN), 0);  // out of range gives the indefinite value's low bits
  // So does a latitude whose product is out of range with a rounding error
  // below it (found by fuzzing the FAC records).
  EXPECT_EQ(Lat_To_Metres128(-77777777777770777.0), 0);
}

TEST(Geo, ObjectRecordRoundTrip) {
  const double lon = -5.8625;
  const uint32_t whole = Angle_Units_Rounded(lon);
  const uint16_t fraction = Angle_Fraction16(lon);
  EXPECT_NEAR(Angle48_To_Degrees(static_cast<int32_t>(whole), fraction), lon, 1e-7);
  const double lat = 54.625;
  const double back = Lat48_To_Degrees(Lat_Whole_Metres(lat), Lat_Metre_Fraction16(lat));
  // Compared in metres, because the latitude's fraction field has steps of 1/65536 metre.
  EXPECT_NEAR(back * 111130.5528, lat * 111130.5528, 1.0 / 65536 + 1e-9);
}

TEST(Geo, MetreScales) {
  EXPECT_NEAR(Metres_Per_Degree_Lon(54.625), 64445.66, 0.01);
  EXPECT_DOUBLE_EQ(Degrees_Lon_Per_Metre(54.625) * Metres_Per_Degree_Lon(54.625), 1.0);
  EXPECT_EQ(Metres_Per_Degree_Lat(), 111130.55555555556);
  EXPECT_EQ(Degrees_Lat_Per_Metre(), 8.998425275576774e-06);
  // The cosine is correctly rounded: compare with the C library across a sweep.
  for (double lat = -90; lat <= 90; lat += 0.37) {
    EXPECT_NEAR(Metres_Per_Degree_Lon(lat),
                std::cos(lat * 3.1415926535 * (1.0 / 180)) * 40075000.0 / 360, 1e-7)
        << lat;
  }
}

TEST(Geo, StreamDecoders) {
  ts::Folder f;
  // The 48-bit fields hold the 16-bit fraction before the 32-bit whole part, low byte first, so
  // 000000c0 is 0xC0000000, or -90 degrees. The reads below must keep the order of the fields.
  ts::Write(f / "r", ts::Hex("0000 00000000  0000 000000c0  000000c0"));
  platform::InStream in = platform::InStream::Open(f / "r");
  EXPECT_EQ(Read_Lat48(in), 0.0);
  EXPECT_EQ(Read_Angle48(in), -90.0);
  EXPECT_EQ(Read_Angle32(in), -90.0);
}

TEST(Geo, FacilityLatitudeDecodesWithinAStep) {
  for (const double lat : {54.625, 54.8, -33.9, 0.0, -0.0001, 89.99}) {
    // One step is 90 / 1280224000, about 7e-8 degrees, just inside the tolerance.
    EXPECT_NEAR(Metres128_To_Lat(Lat_To_Metres128(lat)), lat, 1e-7) << lat;
  }
  EXPECT_EQ(Metres128_To_Lat(777024844), 777024844 * 90.0 / 1280224000);
}

TEST(Geo, TileBoxHoldsThePositionsThatNameIt) {
  const double positions[][2] = {{54.625, -5.8625}, {0.3, 0.3},     {-33.9, 151.2}, {53.2, -2.9},
                                 {49.5, 1.2},       {-0.2, -179.9}, {60.0, 179.9},  {-60.0, 0.0}};
  for (const auto& p : positions) {
    const std::string name = Tile_Gob_Name(p[0], p[1]);
    Tile_Box box;
    ASSERT_TRUE(Tile_Gob_Box(name, box)) << name;
    // Northings are truncated toward zero, which moves the boundary of a
    // southern row by less than one two-metre unit.
    EXPECT_LE(box.south - 2e-5, p[0]) << name;
    EXPECT_GE(box.north + 2e-5, p[0]) << name;
    EXPECT_LE(box.west, p[1]) << name;
    // The west edge belongs to the tile and the east edge to its neighbour; longitude 0.0 above
    // lies exactly on an edge.
    EXPECT_GT(box.east, p[1]) << name;
    EXPECT_NEAR(box.east - box.west, 0.703125, 1e-12);
    EXPECT_NEAR(box.north - box.south, 0.5897, 1e-4);
  }
  Tile_Box box;
  ASSERT_TRUE(Tile_Gob_Box("2e3ee.gob", box));
  EXPECT_NEAR(box.west, -6.328125, 1e-12);  // column 503 of 512
  // Well-formed hex digits are not enough: 2e3ef and 2e7ee are refused too, as are capitals, a
  // six-digit name and trailing text.
  for (const char* other : {"2e3ee.GOB", "2E3EE.gob", "2e3ef.gob", "2e7ee.gob", "2e4fbc.gob",
                            "2e3e.gob", "", "zzzzz.gob", "2e3ee.gobx"}) {
    EXPECT_FALSE(Tile_Gob_Box(other, box)) << other;
  }
}
