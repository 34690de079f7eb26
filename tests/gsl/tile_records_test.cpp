/*
 * Facility records are built in memory and compared byte by byte, then joined into tile data for
 * the record walk to search. The walk goes from record to record by their lengths, so a hit must
 * be the start of a record and not just matching bytes. Its result tells an ID that is absent from
 * a search that had to stop early.
 */
#include "gsl/toolkit/tile_records.h"

#include <gtest/gtest.h>

#include "gsl/toolkit/container.h"
#include "gsl/toolkit/geo.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

TEST(TileRecords, FacilityPlacementRecordBytes) {
  const std::string r = gsl::Facility_Record("airbase_triple_1", "kv501", 54.625, -5.8625, 30, 270);
  // 42 bytes are fixed and the two strings add theirs: 42 + 16 + 5 = 63.
  ASSERT_EQ(r.size(), 63u);
  // Angles are fractions of a turn in 32 bits: 270 degrees is 0xC0000000, and -5.8625 degrees is
  // -69942349, stored as b3c3d4fb. Each string follows its own two-byte length.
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
  // The altitude follows both strings, so its offset is 38 plus their lengths, here one byte each.
  EXPECT_EQ(ts::U32_At(south, 38 + 2), 0xFFFFFFFFu);
}

TEST(TileRecords, AnEmptyTileIsThePlaceholderAndTheEndMarker) {
  const std::string placeholder = gsl::Placeholder_Record();
  EXPECT_EQ(placeholder.size(), 48u);
  EXPECT_EQ(ts::To_Hex(placeholder + gsl::End_Marker()), ts::To_Hex(gsl::Empty_Tile_Data()));
}

TEST(TileRecords, RecordWalkFindsOnlyWholeRecords) {
  const std::string r = gsl::Facility_Record("name", "id7", 1, 2, 3, 4);
  const std::string p = gsl::Placeholder_Record();
  const std::string end = gsl::End_Marker();
  // A record whose name holds the bytes of a whole record of "name"/"id7":
  // a search for the ID would land inside it.
  const std::string inside = gsl::Facility_Record("x" + r, "other", 0, 0, 0, 0);
  std::string bad_tag = r;
  bad_tag[0] = 3;
  struct Case {
    const char* what;
    std::string bytes;
    std::string id;
    size_t found;  // npos: none
    bool complete;
  };
  const size_t none = std::string::npos;
  const Case cases[] = {
      {"first record", r + end, "id7", 0, false},
      {"after the placeholder", p + r + end, "id7", p.size(), false},
      {"absent", p + end, "id7", none, true},
      {"inside another record's name", inside + r + end, "id7", inside.size(), false},
      {"only inside another record", inside + end, "id7", none, true},
      {"a longer ID is another", gsl::Facility_Record("name", "id77", 0, 0, 0, 0) + end, "id7",
       none, true},
      {"another record kind stops the walk", bad_tag + r + end, "id7", none, false},
      {"a record cut short", r.substr(0, 40), "id7", none, false},
      {"an empty ID is never found", p + end, "", none, true},
      {"no end marker", r, "nothing", none, true},
  };
  for (const Case& c : cases) {
    const gsl::Record_Walk walk = gsl::Find_Facility_Record(c.bytes, 0, c.bytes.size(), 4, c.id);
    EXPECT_EQ(walk.found, c.found) << c.what;
    // Rows with a hit carry false only as a filler, since complete is compared just when nothing
    // was found.
    if (c.found == none) {
      EXPECT_EQ(walk.complete, c.complete) << c.what;
    }
  }
}
