/*
 * Checks the bytes of the tile records that place a facility, the data of an empty tile, and the
 * test that recognises a whole facility record inside other data. Expected bytes are spelled out
 * in hex, so a change to the layout shows up here.
 */
#include "gsl/internal/tile_records.h"

#include <gtest/gtest.h>

#include "gsl/internal/container.h"
#include "gsl/internal/geo.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

TEST(TileRecords, FacilityPlacementRecordBytes) {
  const std::string r = gsl::Facility_Record("airbase_triple_1", "kv501", 54.625, -5.8625, 30, 270);
  // 42 fixed bytes plus the two texts: 42 + 16 + 5 = 63.
  ASSERT_EQ(r.size(), 63u);
  // A full circle is 2^32, so heading 270 is 0xC0000000, stored low byte first as 000000c0.
  EXPECT_EQ(ts::To_Hex(r),
            ts::To_Hex(ts::Hex("0200 0000 4c75502e b3c3d4fb 0000 000000c0"
                               "00000000 00000000 0000 1000"
                               "616972626173655f747269706c655f31"  // airbase_triple_1
                               "0500 6b76353031"                   // kv501
                               "000000000000 1e000000")));
  EXPECT_EQ(r.substr(48, 5), "kv501");
  EXPECT_EQ(r[53], '\0');
  EXPECT_EQ(r[45], '1');  // the name's last byte, three bytes before the ID
  EXPECT_EQ(gsl::Facility_Record_Length("airbase_triple_1", "kv501"), 63u);

  // Headings of 180 degrees or more keep the low 32 bits; west longitudes
  // and southern latitudes are two's complement; altitudes are signed.
  const std::string south = gsl::Facility_Record("a", "b", -1, -180, -1, 180);
  EXPECT_EQ(ts::U32_At(south, 4), static_cast<uint32_t>(gsl::Lat_To_Metres128(-1)));
  EXPECT_EQ(ts::U32_At(south, 8), 0x80000000u);
  EXPECT_EQ(ts::U32_At(south, 14), 0x80000000u);
  // The altitude is the last four bytes; with one-character texts the record has 44, so it starts
  // at 40.
  EXPECT_EQ(ts::U32_At(south, 38 + 2), 0xFFFFFFFFu);
}

TEST(TileRecords, AnEmptyTileIsThePlaceholderAndTheEndMarker) {
  const std::string placeholder = gsl::Placeholder_Record();
  EXPECT_EQ(placeholder.size(), 48u);
  EXPECT_EQ(ts::To_Hex(placeholder + gsl::End_Marker()), ts::To_Hex(gsl::Empty_Tile_Data()));
}

TEST(TileRecords, WholeRecordCheck) {
  const std::string r = gsl::Facility_Record("name", "id7", 1, 2, 3, 4);
  const std::string data = "xx" + r + "yy";
  struct Case {
    std::string bytes;
    size_t start, name_length, id_length;
    bool whole;
  };
  std::string bad_tag = data, open_id = data;
  bad_tag[2] = 3;
  // Counted from the record's start at 2, the ID begins at 32 + 4 and its zero byte follows three
  // characters later.
  open_id[2 + 32 + 4 + 3] = 'z';  // no zero byte after the ID
  // The record is 42 + 4 + 3 = 49 bytes, so 48 are one too few. Lengths 5 and 2 have the same sum
  // as 4 and 3 but must still fail, a start far past the end must give false, and a record that
  // ends exactly with the data is whole.
  const Case cases[] = {
      {data, 2, 4, 3, true},     {data, 1, 4, 3, false},    {data, 2, 5, 2, false},
      {bad_tag, 2, 4, 3, false}, {open_id, 2, 4, 3, false}, {r.substr(0, 48), 0, 4, 3, false},
      {data, 9999, 4, 3, false}, {r, 0, 4, 3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gsl::Is_Facility_Record_At(c.bytes, c.start, c.name_length, c.id_length), c.whole)
        << c.start << " " << c.name_length << " " << c.id_length << " " << ts::To_Hex(c.bytes);
  }
}
