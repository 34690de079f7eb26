#include "gsl/toolkit/object_records.h"

#include <gtest/gtest.h>

#include "tests/support/testing.h"

namespace ts = testing_support;
using gsl::Object_Record;

namespace {
// Decodes the records of a file of back-to-back records, up to a zero name
// length or a record that the file ends inside.
std::vector<Object_Record> Decode(const std::string& path) {
  platform::InStream in = platform::InStream::Open(path);
  std::vector<Object_Record> records;
  Object_Record record;
  while (gsl::Read_Object_Record(in, record) && !record.name.empty()) records.push_back(record);
  return records;
}
}  // namespace

TEST(ObjectRecords, EncodingIsByteExact) {
  std::string bytes;
  ASSERT_TRUE(gsl::Append_Object_Record(bytes, {"hangar", 54.625, -5.8625, 270}));
  EXPECT_EQ(ts::To_Hex(bytes), ts::To_Hex(ts::Hex("0600 68616e676172"
                                                  "cdcd 5a72 eaa05c00"  // 29274, 6070506 metres
                                                  "cdcd 9021 b3c3d4fb"  // 8592, 4225024947 units
                                                  "cdcd 0000 00000000 00000000 00000000"
                                                  "000000c0")));  // heading 270
  EXPECT_EQ(bytes.size(), 44u);
  EXPECT_EQ(gsl::Object_Record_Size("hangar"), 44u);

  // A southern latitude stores the two's complement of the metre fraction.
  std::string south;
  ASSERT_TRUE(gsl::Append_Object_Record(south, {"s", -10.25 * 8.99842549869868e-06, 0, 0}));
  EXPECT_EQ(ts::U16_At(south, 5), 49152u);
  EXPECT_EQ(static_cast<int32_t>(ts::U32_At(south, 7)), -10);

  std::string refused = "kept";
  EXPECT_FALSE(gsl::Append_Object_Record(refused, {std::string(256, 'n'), 0, 0, 0}));
  EXPECT_TRUE(gsl::Append_Object_Record(refused, {std::string(255, 'n'), 0, 0, 0}));
  EXPECT_EQ(refused.size(), 4u + 255 + 38);
  EXPECT_EQ(refused.substr(4, 2), ts::Hex("ff00"));
}

TEST(ObjectRecords, DecodingReturnsTheWrittenPositions) {
  ts::Folder f;
  const double south_lat = -10.25 * 8.99842549869868e-06;
  std::string bytes;
  for (const Object_Record& r : std::vector<Object_Record>{{"hangar", 54.625, -5.8625, 270},
                                                           {"s", south_lat, 179.5, 45},
                                                           {"z", -33.9, 151.2, 359.9}}) {
    ASSERT_TRUE(gsl::Append_Object_Record(bytes, r));
  }
  ts::Write(f / "records", bytes);
  const std::vector<Object_Record> read = Decode(f / "records");
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].name, "hangar");
  EXPECT_NEAR(read[0].lat, 54.625, 1.0 / 65536 / 111130.5528);
  EXPECT_NEAR(read[0].lon, -5.8625, 1e-7);
  EXPECT_EQ(read[0].heading, -90.0);
  // The fraction is subtracted from a negative whole part: -10.25 m reads as -10.75 m.
  EXPECT_DOUBLE_EQ(read[1].lat, -10.75 * 8.99842549869868e-06);
  EXPECT_NEAR(read[1].lon, 179.5, 1e-7);
  EXPECT_NEAR(read[1].heading, 45, 1e-7);
  EXPECT_NEAR(read[2].heading, -0.1, 1e-7);  // headings of 180 and more come back negative
}

TEST(ObjectRecords, ZeroNameLengthAndTruncatedRecords) {
  ts::Folder f;
  std::string bytes;
  ASSERT_TRUE(gsl::Append_Object_Record(bytes, {"a", 1, 2, 3}));
  const std::string one = bytes;
  bytes += ts::Hex("0000");
  ASSERT_TRUE(gsl::Append_Object_Record(bytes, {"b", 1, 2, 3}));
  ts::Write(f / "stop", bytes);
  EXPECT_EQ(Decode(f / "stop").size(), 1u);  // reading ends at the zero length

  ts::Write(f / "cut", one + one.substr(0, one.size() - 1));
  EXPECT_EQ(Decode(f / "cut").size(), 1u);  // the cut record is not taken
  platform::InStream in = platform::InStream::Open(f / "cut");
  Object_Record record{"unchanged", 7, 8, 9};
  in.Seek(static_cast<int64_t>(one.size()));
  EXPECT_FALSE(gsl::Read_Object_Record(in, record));
  EXPECT_EQ(record.name, "unchanged");
}
