// The command line's container inspection (cli/inspect.cpp) and the library's
// container reader beneath it, on small libraries with one fault each.
#include "cli/inspect.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gsl/gsl.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/tile_records.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
using cli::inspect::Problem_Kind;
using gsl::inspect::Tile_Fault;
using namespace std::string_literals;

namespace {

// The data of a tile gob: the records given, then the end marker.
std::string Tile_Data(const std::string& records) {
  return records + gsl::End_Marker();
}

std::vector<Problem_Kind> Kinds(const std::vector<cli::inspect::Problem>& problems) {
  std::vector<Problem_Kind> kinds;
  for (const auto& p : problems) kinds.push_back(p.kind);
  return kinds;
}

}  // namespace

TEST(Inspect, DecodesThePlacementRecordsOfATile) {
  const std::string data =
      Tile_Data(gsl::Placeholder_Record() +
                gsl::Facility_Record("airbase_triple_1", "kv501", 54.625, -5.8625, 30, 270) +
                gsl::Facility_Record("port_tarvick_1", "kv502", -33.5, 151.25, -12, 12.5));
  const auto records = gsl::inspect::Decode_Tile("2e3ee.gob", data, 64);
  ASSERT_EQ(records.fault, Tile_Fault::None) << records.fault_text;
  EXPECT_EQ(records.placeholders, 1u);
  ASSERT_EQ(records.facilities.size(), 2u);
  const auto& a = records.facilities[0];
  EXPECT_EQ(a.tile, "2e3ee.gob");
  EXPECT_EQ(a.name, "airbase_triple_1");
  EXPECT_EQ(a.id, "kv501");
  EXPECT_NEAR(a.latitude, 54.625, 1e-6);
  EXPECT_NEAR(a.longitude, -5.8625, 1e-6);
  EXPECT_NEAR(a.heading, 270, 1e-6);  // stored as -90
  EXPECT_EQ(a.altitude, 30);
  EXPECT_EQ(a.offset, 64 + gsl::Placeholder_Record().size());
  const auto& b = records.facilities[1];
  EXPECT_EQ(b.id, "kv502");
  EXPECT_NEAR(b.latitude, -33.5, 1e-6);
  EXPECT_NEAR(b.longitude, 151.25, 1e-6);
  EXPECT_NEAR(b.heading, 12.5, 1e-6);
  EXPECT_EQ(b.altitude, -12);
}

TEST(Inspect, TileFaultsStopAtTheFirstBadRecord) {
  const std::string good = gsl::Facility_Record("hangar", "kv7", 1, 2, 3, 4);
  std::string unknown_tag = good;
  unknown_tag[0] = 5;
  std::string no_zero = good;
  no_zero[32 + 6 + 3] = 'x';  // the byte after the ID
  std::string long_name = good;
  long_name[28] = 100;  // a name length that runs past the data
  const struct {
    std::string data;
    Tile_Fault fault;
    uint64_t offset;  // of the fault, the data starting at 64
  } cases[] = {
      {"", Tile_Fault::No_End_Marker, 64},
      {good, Tile_Fault::No_End_Marker, 64 + good.size()},
      {good + "\0"s, Tile_Fault::No_End_Marker, 64 + good.size()},
      {good.substr(0, 20), Tile_Fault::Bad_Record, 64},
      {Tile_Data(good) + "ab", Tile_Fault::Data_After_End_Marker, 64 + good.size()},
      {Tile_Data(good + unknown_tag), Tile_Fault::Bad_Record, 64 + good.size()},
      {Tile_Data(no_zero), Tile_Fault::Bad_Record, 64},
      {Tile_Data(long_name), Tile_Fault::Bad_Record, 64},
  };
  for (const auto& c : cases) {
    const auto records = gsl::inspect::Decode_Tile("00000.gob", c.data, 64);
    EXPECT_EQ(records.fault, c.fault) << ts::To_Hex(c.data);
    EXPECT_EQ(records.fault_offset, c.offset) << ts::To_Hex(c.data);
  }
}

TEST(Inspect, UnusedSpansAreTheGapPaddingAndTail) {
  ts::Folder f;
  const std::string lib = f / "gsl.lib";
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b2.gob", lib.c_str()), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b3.gob", (f / "b.gob").c_str()), 1);
  ASSERT_EQ(GSL_AddGob((f / "b.gob").c_str(), lib.c_str()), 1);
  gsl::inspect::Container_File file;
  std::string reason;
  ASSERT_TRUE(file.Open(lib, reason)) << reason;
  // Entries at 96 and 160 of 50 bytes each: the gap, the padding after the
  // first, nothing after the last.
  auto spans = cli::inspect::Unused_Spans(file.container());
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].start, 88u);
  EXPECT_EQ(spans[0].end, 96u);
  EXPECT_EQ(spans[1].start, 146u);
  EXPECT_EQ(spans[1].end, 160u);
  EXPECT_TRUE(cli::inspect::Check(lib).empty());
}

TEST(Inspect, CheckReportsEveryProblemOfOneFile) {
  ts::Folder f;
  const std::string lib = f / "gsl.lib";
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b2.gob", lib.c_str()), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b3.gob", (f / "b.gob").c_str()), 1);
  ASSERT_EQ(GSL_AddGob((f / "b.gob").c_str(), lib.c_str()), 1);
  std::string bytes = ts::Read(lib);
  bytes[0] = 'X';                   // magic
  std::swap(bytes[40], bytes[72]);  // names 0a1b3 / 0a1b2 out of order
  bytes[24 + 32 + 8] = 51;          // second length of the second entry
  ts::Write(lib, bytes);
  EXPECT_EQ(
      Kinds(cli::inspect::Check(lib)),
      (std::vector<Problem_Kind>{Problem_Kind::Bad_Magic, Problem_Kind::Unsorted_Names,
                                 Problem_Kind::Lengths_Differ, Problem_Kind::Entry_Past_File}));
  // A count far beyond the file reads only the entries the file holds.
  bytes = ts::Read(lib);
  bytes[12] = '\xff';
  bytes[13] = '\xff';
  ts::Write(lib, bytes);
  const auto kinds = Kinds(cli::inspect::Check(lib));
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), Problem_Kind::Directory_Past_File), kinds.end());
}

TEST(Inspect, PrintableEscapesWhatIsNotText) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"kv501", "kv501"},
      {"a\\b", "a\\\\b"},
      {"tab\there\n", "tab\\x09here\\x0a"},
      {"\x7f", "\\x7f"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xc3", "\\xc3"},                             // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(cli::inspect::Printable(c.in), c.out) << c.in;
}

// Every container that the library's routines refuse is one that check
// finds problems in, and the one they accept passes.
TEST(Inspect, CheckFindsWhatTheRoutinesRefuse) {
  ts::Folder f;
  const std::string lib = f / "gsl.lib";
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b2.gob", lib.c_str()), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("0a1b3.gob", (f / "b.gob").c_str()), 1);
  ASSERT_EQ(GSL_AddGob((f / "b.gob").c_str(), lib.c_str()), 1);
  const std::string good = ts::Read(lib);
  ASSERT_EQ(gsl::Container_Fault(good), "");
  ASSERT_TRUE(cli::inspect::Check(lib).empty());
  auto with = [&](size_t offset, uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  const std::string cases[] = {
      "XSGIAB3" + good.substr(7),  // magic
      good.substr(0, 20),          // shorter than a header
      good.substr(0, 150),         // ends inside the data
      with(12, 3),                 // a count past the directory
      with(12, 0x10000000),        // a count past the file
      with(16, 300),               // data end past the file
      with(16, 150),               // an entry past the data end
      with(24, 100),               // misaligned data
      with(24, 32),                // data inside the directory
      with(24, 160),               // data inside the other entry's block
      with(28, 5000),              // a length past the file
      with(32, 51),                // lengths that differ
      with(24 + 32, 64),           // data inside the directory and the gap
  };
  for (const std::string& bytes : cases) {
    ts::Write(lib, bytes);
    const std::string refused = gsl::Container_Fault(bytes);
    const auto problems = cli::inspect::Check(lib);
    if (!refused.empty()) {
      EXPECT_FALSE(problems.empty()) << "the routines refuse it: " << refused << "\n"
                                     << ts::To_Hex(bytes);
    }
    EXPECT_FALSE(problems.empty()) << ts::To_Hex(bytes);
  }
}
