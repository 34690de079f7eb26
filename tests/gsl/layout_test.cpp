/*
 * Checks the conversion between layout text, which places objects in metres east and north of an
 * origin, and layout gobs, which store each object's own position. Small gobs are built by hand or
 * by the converters, turned into the other form and compared by bytes, by text or by decoded
 * records. Further tests insert layouts into containers, extract them and merge them, all resting
 * on the same two conversions. Refused input and injected failures must leave the output path or
 * the container as it was.
 */
#include "gsl/toolkit/layout.h"

#include <gtest/gtest.h>

#include "gsl/gsl.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/geo.h"
#include "platform/text.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
using gsl::Object_Record;

namespace {

// A one-entry layout gob built by hand around the given records.
std::string Layout_Gob(const std::string& name, const std::vector<Object_Record>& objects,
                       const std::string& extra_data = "") {
  // The result is a 64-byte header followed by the data. extra_data lands behind the records and
  // is counted in the sizes, so a test can place bytes there that the reader has to cope with.
  std::string data;
  for (const Object_Record& object : objects) gsl::Append_Object_Record(data, object);
  data += extra_data;
  const uint32_t size = static_cast<uint32_t>(data.size());
  std::string bytes = ts::Hex("4253474941423300 64000000 01000000");
  // Written low byte first from offset 16: the total size, a fixed value, the data's offset 64,
  // and the data size twice, at offsets 28 and 32.
  for (uint32_t v : {64 + size, 2560u, 64u, size, size}) {
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>(v >> (8 * b));
  }
  // The name is padded with zeros to 20 bytes. A name longer than that would lengthen the field
  // and push the data away from offset 64.
  std::string field(20, '\0');
  field.replace(0, name.size(), name);
  return bytes + field + std::string(8, '\0') + data;
}

// Text-mode file contents: every LF as CR LF.
std::string Text(const std::string& lf_text) {
  return platform::To_Text_Mode(lf_text);
}

// The objects of a layout gob file, decoded.
std::vector<Object_Record> Objects_Of(const std::string& gob) {
  platform::InStream in = platform::InStream::Open(gob);
  // Skips the header of a one-entry container. The loop then ends at the end of the file, at a
  // record that cannot be read or at an empty name, so a caller checks the count to notice an
  // early stop.
  in.Seek(64);
  std::vector<Object_Record> objects;
  Object_Record r;
  while (in.Tell() < in.Size() && gsl::Read_Object_Record(in, r) && !r.name.empty()) {
    objects.push_back(r);
  }
  return objects;
}

const Object_Record kTower{"tower", 54.625, -5.8625, 90};
const char kTowerText[] = "V1.0,N54 37.5000,W5 51.7500\ntower,0.0,0.0,90.0\n";

}  // namespace

TEST(Layout, OneObjectGobAndItsLayoutText) {
  ts::Folder f;
  ts::Write(f / "tower.gob", Layout_Gob("2e4fbc.gob", {kTower}));
  ASSERT_EQ(GSL_Gob2Lay((f / "tower.gob").c_str(), (f / "tower.lay").c_str()), 1);
  EXPECT_EQ(ts::Read(f / "tower.lay"), Text(kTowerText));

  // Back to a gob: the same bytes, the entry named after the object's tile.
  ASSERT_EQ(GSL_Lay2Gob((f / "tower.lay").c_str(), (f / "back.gob").c_str()), 1);
  // Compared as hex, so that a mismatch prints readably. Equal bytes also prove that the entry
  // name was worked out from the position, since the text does not carry it.
  EXPECT_EQ(ts::To_Hex(ts::Read(f / "back.gob")), ts::To_Hex(ts::Read(f / "tower.gob")));
}

// Each coordinate is a letter, whole degrees and minutes: W5 51.7500 gives -(5 + 51.75 / 60) =
// -5.8625. The sign applies to the sum, so S0 30 gives -0.5 although its degrees are 0. Small s
// and w do not negate.
TEST(Layout, HeaderLines) {
  struct Case {
    const char* line;
    double lat, lon;
  };
  const Case cases[] = {
      {"V1.0,N54 37.5000,W5 51.7500\n", 54.625, -5.8625},
      {"V1.0,S0 30.0000,E0 0.0000\n", -0.5, 0},
      {"anything,x10 30,W0 15\n", 10.5, -0.25},  // only S and W count; field 0 is not examined
      {"V1.0,s1 0,w2 0\n", 1, 2},
      {"V1.0,N54\n", 54, 0},  // missing fields read as 0
      {"\n", 0, 0},
  };
  for (const Case& c : cases) {
    const gsl::Layout_Origin origin = gsl::Parse_Layout_Header(c.line);
    EXPECT_DOUBLE_EQ(origin.lat, c.lat) << c.line;
    EXPECT_DOUBLE_EQ(origin.lon, c.lon) << c.line;
  }
}

TEST(Layout, RowsAndTheirPositions) {
  ts::Folder f;
  // Rows of eight characters or more with their line end are read; a shorter
  // line ends the rows. A short row's missing numbers read as 0.
  ts::Write(f / "rows.lay", Text("V1.0,N54 37.5000,W5 51.7500\n"
                                 "a,1,2,3\n"
                                 "abcdefgh,-5\n"
                                 "b,100,-50,270 trailing\n"
                                 "a,1,2\n"
                                 "after,1,1,1\n"));
  gsl::Layout_Origin origin;
  std::vector<Object_Record> objects;
  ASSERT_TRUE(gsl::Read_Layout_Text(f / "rows.lay", origin, objects));
  // The row \"a,1,2\" is too short and ends the reading, so \"after\" is not among the objects
  // although it is a complete row.
  ASSERT_EQ(objects.size(), 3u);
  // Metres east are converted with the scale at the origin's latitude, not at each object's own.
  // The exact comparisons below depend on using that same scale.
  const double lon_per_metre = gsl::Degrees_Lon_Per_Metre(54.625);
  EXPECT_EQ(objects[0].name, "a");
  // The second number of a row is metres north and the first metres east, so \"a,1,2,3\" adds 2 to
  // the latitude and 1 to the longitude.
  EXPECT_EQ(objects[0].lat, 54.625 + 2 * gsl::Degrees_Lat_Per_Metre());
  EXPECT_EQ(objects[0].lon, -5.8625 + 1 * lon_per_metre);
  EXPECT_EQ(objects[0].heading, 3);
  EXPECT_EQ(objects[1].name, "abcdefgh");
  EXPECT_EQ(objects[1].lat, 54.625);
  EXPECT_EQ(objects[1].lon, -5.8625 - 5 * lon_per_metre);
  EXPECT_EQ(objects[1].heading, 0);
  EXPECT_EQ(objects[2].lat, 54.625 - 50 * gsl::Degrees_Lat_Per_Metre());
  // Text after the last number is ignored: \"270 trailing\" reads as 270.
  EXPECT_EQ(objects[2].heading, 270);

  // A heading of 270 comes back as -90 through a gob.
  ASSERT_EQ(GSL_Lay2Gob((f / "rows.lay").c_str(), (f / "rows.gob").c_str()), 1);
  ASSERT_EQ(GSL_Gob2Lay((f / "rows.gob").c_str(), (f / "again.lay").c_str()), 1);
  const std::string again = ts::Read(f / "again.lay");
  // A gob keeps the heading as a signed fraction of a turn, so 270 and -90 are the same value
  // there, and the text shows the negative one.
  EXPECT_NE(again.find(",-90.0\r\n"), std::string::npos) << again;
}

// The two objects lie opposite each other around the origin, so their mean falls back on it and
// the offsets return unchanged. Headings of 180 and more come back less 360: 200 becomes -160.
TEST(Layout, ConversionBackAndForthKeepsTheObjects) {
  ts::Folder f;
  ts::Write(f / "two.lay", Text("V1.0,N47 7.0000,E8 30.0000\n"
                                "west,-100,-50,10\n"
                                "east,100,50,200\n"));
  ASSERT_EQ(GSL_Lay2Gob((f / "two.lay").c_str(), (f / "two.gob").c_str()), 1);
  ASSERT_EQ(GSL_Gob2Lay((f / "two.gob").c_str(), (f / "back.lay").c_str()), 1);
  // The new origin is the mean position, here the old origin.
  EXPECT_EQ(ts::Read(f / "back.lay"), Text("V1.0,N47 7.0000,E8 30.0000\n"
                                           "west,-100.0,-50.0,10.0\n"
                                           "east,100.0,50.0,-160.0\n"));
}

// Rows and records past the 500th are dropped without an error, in both directions and across two
// joined layouts.
TEST(Layout, AtMost500Objects) {
  ts::Folder f;
  std::string rows, other;
  for (int i = 0; i < 600; ++i) rows += "r" + std::to_string(i) + ",1.5,2.5,3.5\n";
  for (int i = 0; i < 300; ++i) other += "s" + std::to_string(i) + ",1,2,3\n";
  ts::Write(f / "600.lay", Text("V1.0,N54 37.5000,W5 51.7500\n" + rows));
  ASSERT_EQ(GSL_Lay2Gob((f / "600.lay").c_str(), (f / "600.gob").c_str()), 1);
  std::vector<Object_Record> objects = Objects_Of(f / "600.gob");
  ASSERT_EQ(objects.size(), 500u);
  EXPECT_EQ(objects[499].name, "r499");
  const std::string gob = ts::Read(f / "600.gob");
  // The size fields must describe the 500 objects written, not the 600 rows read: the data size
  // stands at 28 and 32, the file size at 16.
  EXPECT_EQ(ts::U32_At(gob, 28), gob.size() - 64);
  EXPECT_EQ(ts::U32_At(gob, 32), gob.size() - 64);
  EXPECT_EQ(ts::U32_At(gob, 16), gob.size());

  // 400 rows and 300 rows: 400 of the first and 100 of the second.
  ts::Write(f / "400.lay",
            Text("V1.0,N54 37.5000,W5 51.7500\n" + rows.substr(0, rows.find("r400,"))));
  // The second layout has a far-off origin, so an object placed from the wrong one would miss by
  // many degrees.
  ts::Write(f / "300.lay", Text("V1.0,N10 0.0000,E20 0.0000\n" + other));
  ASSERT_EQ(GSL_Lays2Gob((f / "400.lay").c_str(), (f / "300.lay").c_str(), (f / "700.gob").c_str()),
            1);
  objects = Objects_Of(f / "700.gob");
  ASSERT_EQ(objects.size(), 500u);
  EXPECT_EQ(objects[399].name, "r399");
  EXPECT_EQ(objects[400].name, "s0");
  // Index 499 less the 400 rows of the first layout leaves s99.
  EXPECT_EQ(objects[499].name, "s99");
  // Rows of the second layout are placed from its own origin.
  EXPECT_NEAR(objects[400].lat, 10 + 2 * gsl::Degrees_Lat_Per_Metre(), 1e-9);
  // The east scale is the one at latitude 10, the second layout's origin, not the one at 54.625.
  EXPECT_NEAR(objects[400].lon, 20 + 1 * gsl::Degrees_Lon_Per_Metre(10), 1e-7);

  // A gob of 501 records gives 500 rows.
  std::vector<Object_Record> many(501, kTower);
  ts::Write(f / "501.gob", Layout_Gob("2e4fbc.gob", many));
  ASSERT_EQ(GSL_Gob2Lay((f / "501.gob").c_str(), (f / "501.lay").c_str()), 1);
  const std::string text = ts::Read(f / "501.lay");
  // One header line and 500 rows.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 501);
}

// Two naming rules apply. A single layout's gob is named after the tile of its first object, a
// joined one after the tile of the first layout's origin.
TEST(Layout, EntryNames) {
  ts::Folder f;
  // The first row lies 20 km north, in another tile than the origin.
  ts::Write(f / "a.lay", Text("V1.0,N54 37.5000,W5 51.7500\nfar,0,20000,0\nnear,0,0,0\n"));
  ts::Write(f / "b.lay", Text("V1.0,N10 0.0000,E20 0.0000\nx,0,0,0\n"));
  ts::Write(f / "empty.lay", Text("V1.0,N54 37.5000,W5 51.7500\n"));
  const std::string far_tile =
      gsl::Tile_Gob_Name6(54.625 + 20000 * gsl::Degrees_Lat_Per_Metre(), -5.8625);
  // Without two different tiles the checks below could not tell the two rules apart.
  ASSERT_NE(far_tile, "2e4fbc.gob");
  ASSERT_EQ(GSL_Lay2Gob((f / "a.lay").c_str(), (f / "a.gob").c_str()), 1);
  EXPECT_EQ(gsl::Read_First_Entry_Name(f / "a.gob"), far_tile);
  ASSERT_EQ(GSL_Lays2Gob((f / "a.lay").c_str(), (f / "b.lay").c_str(), (f / "ab.gob").c_str()), 1);
  // The first object lies in far_tile here as well, yet the name is that of a.lay's origin. The
  // entry holds the two rows of a.lay and the one of b.lay.
  EXPECT_EQ(gsl::Read_First_Entry_Name(f / "ab.gob"), "2e4fbc.gob");
  EXPECT_EQ(Objects_Of(f / "ab.gob").size(), 3u);
  // Without rows the entry takes the origin's tile and holds no data.
  ASSERT_EQ(GSL_Lay2Gob((f / "empty.lay").c_str(), (f / "empty.gob").c_str()), 1);
  EXPECT_EQ(ts::Read(f / "empty.gob"), Layout_Gob("2e4fbc.gob", {}));
}

TEST(Layout, RefusedInputWritesNothing) {
  ts::Folder f;
  // 63 characters is the longest object name accepted. The pair of names tests both sides of that
  // limit.
  const std::string name63(63, 'n'), name64(64, 'n');
  const std::string header = "V1.0,N54 37.5000,W5 51.7500\n";
  ts::Write(f / "ok.lay", Text(header + "tower,0,0,0\n"));
  ts::Write(f / "63.lay", Text(header + name63 + ",0,0,0\n"));
  // The bad row comes second, so a converter that wrote rows as it read them would already have
  // produced output.
  ts::Write(f / "64.lay", Text(header + "tower,0,0,0\n" + name64 + ",0,0,0\n"));
  ts::Write(f / "no_header.lay", "");
  ts::Write(f / "64.gob", Layout_Gob("2e4fbc.gob", {kTower, {name64, 54.625, -5.8625, 0}}));
  ts::Write(f / "no_records.gob", Layout_Gob("2e4fbc.gob", {}));
  // A zero name length at the very start means that there are no records, which is refused just
  // like an entry without data.
  ts::Write(f / "zero_first.gob", Layout_Gob("2e4fbc.gob", {}, ts::Hex("0000") + "later data"));
  ts::Write(f / "short.gob", "BSGIAB3");

  // The longest accepted name must pass in both directions, otherwise the refusals below would
  // prove little.
  ASSERT_EQ(GSL_Lay2Gob((f / "63.lay").c_str(), (f / "63.gob").c_str()), 1);
  ASSERT_EQ(GSL_Gob2Lay((f / "63.gob").c_str(), (f / "63.out").c_str()), 1);
  EXPECT_EQ(Objects_Of(f / "63.gob")[0].name, name63);

  const std::string none = f / "none";
  EXPECT_EQ(GSL_Lay2Gob((f / "64.lay").c_str(), none.c_str()), 0);
  EXPECT_EQ(GSL_Lay2Gob((f / "no_header.lay").c_str(), none.c_str()), 0);
  EXPECT_EQ(GSL_Lay2Gob((f / "missing.lay").c_str(), none.c_str()), 0);
  // The faulty layout is tried in both places, since a good first layout must not lead to a
  // partial gob.
  for (const char* second : {"64.lay", "no_header.lay", "missing.lay"}) {
    EXPECT_EQ(GSL_Lays2Gob((f / "ok.lay").c_str(), (f / second).c_str(), none.c_str()), 0);
    EXPECT_EQ(GSL_Lays2Gob((f / second).c_str(), (f / "ok.lay").c_str(), none.c_str()), 0);
  }
  for (const char* gob : {"64.gob", "no_records.gob", "zero_first.gob", "short.gob", "missing"}) {
    EXPECT_EQ(GSL_Gob2Lay((f / gob).c_str(), none.c_str()), 0) << gob;
  }
  // A single check covers all the refusals above, because they share one output path.
  EXPECT_FALSE(ts::Exists(none));

  // A file that stands at the output path keeps its bytes.
  ts::Write(none, "old");
  // One refusal from each direction: the input has to be checked before the output file is
  // replaced.
  EXPECT_EQ(GSL_Gob2Lay((f / "no_records.gob").c_str(), none.c_str()), 0);
  EXPECT_EQ(GSL_Lay2Gob((f / "64.lay").c_str(), none.c_str()), 0);
  EXPECT_EQ(ts::Read(none), "old");

  EXPECT_EQ(GSL_Gob2Lay(nullptr, none.c_str()), 0);
  EXPECT_EQ(GSL_Lay2Gob((f / "ok.lay").c_str(), nullptr), 0);
  EXPECT_EQ(GSL_Lays2Gob((f / "ok.lay").c_str(), nullptr, none.c_str()), 0);
}

TEST(Layout, ZeroNameLengthEndsTheGob) {
  ts::Folder f;
  std::string rest;
  gsl::Append_Object_Record(rest, {"after", 1, 1, 1});
  // The two zero bytes are a 16-bit name length of 0. The complete record behind them lies within
  // the entry's data size, yet it must not be read, so the text equals that of the tower alone.
  ts::Write(f / "g", Layout_Gob("2e4fbc.gob", {kTower}, ts::Hex("0000") + rest));
  ASSERT_EQ(GSL_Gob2Lay((f / "g").c_str(), (f / "lay").c_str()), 1);
  EXPECT_EQ(ts::Read(f / "lay"), Text(kTowerText));
}

// The insertion converts the layout to a gob and puts it into the container under the name of its
// first object's tile. An entry of that name is replaced, otherwise the gob is added.
TEST(Layout, ExtractAndInsert) {
  ts::Folder f;
  const std::string lib = f / "lib";
  ts::Write(f / "tower.lay", Text(kTowerText));
  ASSERT_EQ(GSL_Lay2Gob((f / "tower.lay").c_str(), (f / "tower.gob").c_str()), 1);
  // Entries with the names 000000 and ffffff are there first, so that the place of the new entry
  // can be checked and not only its presence.
  ASSERT_EQ(GSL_Create_Empty_Gob("000000.gob", lib.c_str()), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("ffffff.gob", (f / "last").c_str()), 1);
  ASSERT_EQ(GSL_AddGob((f / "last").c_str(), lib.c_str()), 1);

  // A new tile is added.
  ASSERT_EQ(GSL_Insert_Layout(lib.c_str(), (f / "tower.lay").c_str()), 1);
  EXPECT_EQ(gsl::Read_Entry_Count(lib), 3);
  EXPECT_EQ(gsl::Read_Entry_Name(1, lib), "2e4fbc.gob");
  ASSERT_EQ(GSL_Extract_Layout("2e4fbc.gob", lib.c_str(), (f / "out.lay").c_str()), 1);
  EXPECT_EQ(ts::Read(f / "out.lay"), Text(kTowerText));

  // A layout whose first object lies in that tile replaces the entry, with the
  // bytes of removal followed by addition.
  ts::Write(f / "moved.lay", Text("V1.0,N54 37.5000,W5 51.7500\nmast,10,10,45\ntower,0,0,90\n"));
  ASSERT_EQ(GSL_Lay2Gob((f / "moved.lay").c_str(), (f / "moved.gob").c_str()), 1);
  // The copy has to be taken before the insertion below changes lib. It then goes through separate
  // removal and addition, which gives the bytes to expect.
  ts::Write(f / "expected", ts::Read(lib));
  ASSERT_EQ(GSL_RemGob("2e4fbc.gob", (f / "expected").c_str()), 1);
  ASSERT_EQ(GSL_AddGob((f / "moved.gob").c_str(), (f / "expected").c_str()), 1);
  ASSERT_EQ(GSL_Insert_Layout(lib.c_str(), (f / "moved.lay").c_str()), 1);
  EXPECT_EQ(ts::To_Hex(ts::Read(lib)), ts::To_Hex(ts::Read(f / "expected")));
  // Still three entries: the tile was replaced, not added a second time.
  EXPECT_EQ(gsl::Read_Entry_Count(lib), 3);

  const std::string before = ts::Read(lib);
  EXPECT_EQ(GSL_Extract_Layout("2e4fbd.gob", lib.c_str(), (f / "x.lay").c_str()), 0);
  EXPECT_FALSE(ts::Exists(f / "x.lay"));
  EXPECT_EQ(GSL_Insert_Layout(lib.c_str(), (f / "missing.lay").c_str()), 0);
  EXPECT_EQ(GSL_Insert_Layout((f / "no_lib").c_str(), (f / "tower.lay").c_str()), 0);
  // Inserting into a container that does not exist fails and must not create one.
  EXPECT_FALSE(ts::Exists(f / "no_lib"));
  EXPECT_EQ(ts::Read(lib), before);
}

// The old entry is removed and the new one added in a single replacement of the file. Were these
// two replacements, a failure between them would lose the tile.
TEST(Layout, AFailedInsertionLeavesTheContainerUnchanged) {
  ts::Fault_Guard guard;
  ts::Folder f;
  const std::string lib = f / "lib";
  ts::Write(f / "a.lay", Text(kTowerText));
  ts::Write(f / "b.lay", Text("V1.0,N54 37.5000,W5 51.7500\nmast,10,10,45\n"));
  ASSERT_EQ(GSL_Create_Empty_Gob("000000.gob", lib.c_str()), 1);
  ASSERT_EQ(GSL_Insert_Layout(lib.c_str(), (f / "a.lay").c_str()), 1);
  const std::string start = ts::Read(lib);
  for (platform::Op op : {platform::Op::Flush, platform::Op::Rename}) {
    // The only flush to the disk and the only rename are those of the container.
    platform::Fail_Nth(op, 1);
    EXPECT_EQ(GSL_Insert_Layout(lib.c_str(), (f / "b.lay").c_str()), 0);
    platform::Clear_Failure();
    EXPECT_EQ(ts::Read(lib), start);
    // The exact list shows that no temporary file stays behind after the failure.
    EXPECT_EQ(ts::List(f.path()), (std::vector<std::string>{"a.lay", "b.lay", "lib"}));
    // There is no second one: the insertion then succeeds.
    platform::Fail_Nth(op, 2);
    EXPECT_EQ(GSL_Insert_Layout(lib.c_str(), (f / "b.lay").c_str()), 1);
    platform::Clear_Failure();
    EXPECT_NE(ts::Read(lib), start);
    // Restored so that the next round starts from the same bytes and has b.lay's objects still to
    // insert.
    ts::Write(lib, start);
  }
}

// The objects lie 0, 0 and 30 m north of the common origin, so the mean is 10 m north and the
// offsets become -10, -10 and 20. The offsets east, -10, 10 and 0, already have the mean 0.
TEST(Layout, Merges) {
  ts::Folder f;
  ts::Write(f / "a.lay", Text("V1.0,N54 37.5000,W5 51.7500\na1,-10,0,0\na2,10,0,90\n"));
  ts::Write(f / "b.lay", Text("V1.0,N54 37.5000,W5 51.7500\nb1,0,30,180\n"));
  ASSERT_EQ(GSL_Lay2Gob((f / "a.lay").c_str(), (f / "a.gob").c_str()), 1);
  ASSERT_EQ(GSL_Lay2Gob((f / "b.lay").c_str(), (f / "b.gob").c_str()), 1);

  ASSERT_EQ(GSL_Merge_Layouts((f / "a.lay").c_str(), (f / "b.lay").c_str(), (f / "ab.lay").c_str()),
            1);
  // The merged origin is the mean of all three objects, 10 m north of a's;
  // the heading of 180 comes back as -180.
  const std::string merged = ts::Read(f / "ab.lay");
  const std::string expected_rows =
      Text("a1,-10.0,-10.0,0.0\na2,10.0,-10.0,90.0\nb1,0.0,20.0,-180.0\n");
  // With a shorter text the subtraction below would wrap around and substr would throw, so the
  // test stops here instead.
  ASSERT_GT(merged.size(), expected_rows.size());
  EXPECT_EQ(merged.substr(merged.size() - expected_rows.size()), expected_rows);
  // 10 m north are 10 / 111130.56 * 60 = 0.0054 minutes, which turns 37.5000 into 37.5054. The 19
  // characters end at W5, so the minutes west are not compared.
  EXPECT_EQ(merged.substr(0, 19), "V1.0,N54 37.5054,W5") << merged;

  // Merging the gobs goes through the layout texts of both.
  ASSERT_EQ(GSL_Merge_Gobs((f / "ab.gob").c_str(), (f / "a.gob").c_str(), (f / "b.gob").c_str()),
            1);
  ASSERT_EQ(GSL_Gob2Lay((f / "ab.gob").c_str(), (f / "ab2.lay").c_str()), 1);
  EXPECT_EQ(ts::Read(f / "ab2.lay"), merged);

  ts::Write(f / "empty.gob", Layout_Gob("2e4fbc.gob", {}));
  // An input without records is refused in either place; the other gob is not passed through
  // alone.
  EXPECT_EQ(GSL_Merge_Gobs((f / "x").c_str(), (f / "a.gob").c_str(), (f / "empty.gob").c_str()), 0);
  EXPECT_EQ(GSL_Merge_Gobs((f / "x").c_str(), (f / "empty.gob").c_str(), (f / "a.gob").c_str()), 0);
  EXPECT_EQ(GSL_Merge_Layouts((f / "a.lay").c_str(), (f / "none.lay").c_str(), (f / "x").c_str()),
            0);
  EXPECT_FALSE(ts::Exists(f / "x"));
  EXPECT_EQ(GSL_Merge_Gobs(nullptr, (f / "a.gob").c_str(), (f / "b.gob").c_str()), 0);
}

// A row without a name would become the record that ends a layout gob and
// lose the rows after it; a gob's object name that layout text cannot hold
// would come back as another name. Both are refused, nothing written.
TEST(Layout, NamesThatCannotRoundTripAreRefused) {
  ts::Folder f;
  const std::string header = "V1.0,N54 37.5000,W5 51.7500\n";
  const std::string none = f / "none";
  // A blank ends a name as a comma does, so both rows have an empty one. The good rows around them
  // show that neither is skipped to save the rest.
  for (const char* row : {",10,20,30\n", " tower,1,2,3\n"}) {
    ts::Write(f / "l.lay", Text(header + "tower,0,0,0\n" + row + "hangar,5,5,0\n"));
    EXPECT_EQ(GSL_Lay2Gob((f / "l.lay").c_str(), none.c_str()), 0) << row;
    // The header line is not counted: tower is row 1 and the bad row is row 2.
    EXPECT_NE(std::string(GSL_Last_Error()).find("row 2 of"), std::string::npos)
        << GSL_Last_Error();
    EXPECT_EQ(GSL_Lay2Mis((f / "l.lay").c_str(), none.c_str(), "t"), 0);
    EXPECT_EQ(GSL_Merge_Layouts((f / "l.lay").c_str(), (f / "l.lay").c_str(), none.c_str()), 0);
  }
  for (const char* name : {"a,b", "a b", "a\rb", "a\nb"}) {
    // The bad name sits in the second record, so the whole gob must be examined before any text is
    // written.
    ts::Write(f / "g.gob", Layout_Gob("2e4fbc.gob", {kTower, {name, 54.6, -5.8, 0}}));
    EXPECT_EQ(GSL_Gob2Lay((f / "g.gob").c_str(), none.c_str()), 0) << name;
    EXPECT_NE(std::string(GSL_Last_Error()).find("cannot stand in a row of layout text"),
              std::string::npos)
        << GSL_Last_Error();
  }
  EXPECT_FALSE(ts::Exists(none));
}
