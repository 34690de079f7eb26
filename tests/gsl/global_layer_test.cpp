#include "gsl/toolkit/global_layer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gsl/gsl.h"
#include "platform/text.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {
const std::string kAirbaseRow =
    "airbase,triple,1,N54*37'30.0000,W5*51'45.0000,0.000000,0.000000,Tarvick,kv501,,,"
    "Great Britain,Tarvick,,,,,,,,no\r\n";
const std::string kOther =
    "dock,crane,,N1*0'0.0000,E1*0'0.0000,0.000000,0.000000,Dock,kv50,,,A,B,,,,,,,,no\r\n";
const std::string kHeader = "name,kind,n,lat,lon\r\n";

int Add(const std::string& path, const char* name = "airbase_triple_1", const char* id = "kv501",
        double lat = 54.625, double lon = -5.8625, int altitude = 0, double heading = 0) {
  return GSL_Add_CSV(path.c_str(), name, "Great Britain", "Tarvick", "Tarvick", id, lat, lon,
                     altitude, heading);
}
}  // namespace

TEST(GlobalLayer, NameColumns) {
  const std::pair<const char*, const char*> cases[] = {
      {"airbase_triple_1", "airbase,triple,1"},
      {"dock_crane", "dock,crane,"},
      {"tower", "tower,,"},
      {"hangar_row_2_b", "hangar,row,2_b"},
      {"", ",,"},
  };
  for (const auto& c : cases) EXPECT_EQ(gsl::Name_Columns(c.first), c.second);
}

TEST(GlobalLayer, TheFacilityRow) {
  ts::Folder f;
  const std::string path = f / "global_layer.csv";
  ts::Write(path, "");
  ASSERT_EQ(Add(path), 1);
  EXPECT_EQ(ts::Read(path), kAirbaseRow);
  // Southern and western positions give positive numbers after S and W; the
  // heading and the altitude keep their signs.
  EXPECT_EQ(gsl::Facility_Row("tower", "C", "D", "Name", "t1", -2.3456, -0.1275, -3, -12.5),
            "tower,,,S2*20'44.1600,W0*7'39.0000,-12.500000,-3.000000,Name,t1,,,C,D,,,,,,,,no\n");
  for (const char* name : {"tower", "dock_crane", "a_b_c_d"}) {
    const std::string row = gsl::Facility_Row(name, "C", "D", "N", "id", 1, 2, 12, 90);
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 20) << name;
  }
}

TEST(GlobalLayer, AddingReplacesEveryRowOfTheId) {
  ts::Folder f;
  const std::string path = f / "global_layer.csv";
  // An older row of kv501, and a line holding the ID in another column.
  const std::string stray = "x,kv501,y\r\n";
  ts::Write(path, kHeader + "old,row,,a,b,c,d,e,kv501,,\r\n" + kOther + stray);
  ASSERT_EQ(Add(path), 1);
  ASSERT_EQ(Add(path), 1);
  EXPECT_EQ(ts::Read(path), kHeader + kOther + kAirbaseRow);
  // The ID key of kv50 is no part of that of kv501.
  ASSERT_EQ(GSL_Remove_CSV(path.c_str(), "kv50"), 1);
  EXPECT_EQ(ts::Read(path), kHeader + kAirbaseRow);
  ASSERT_EQ(GSL_Remove_CSV(path.c_str(), "kv501"), 1);
  EXPECT_EQ(ts::Read(path), kHeader);
  // Removing an ID that is not there rewrites the same content.
  ts::Write(path, "a,b\nc,d\n");
  ASSERT_EQ(GSL_Remove_CSV(path.c_str(), "kv501"), 1);
  EXPECT_EQ(ts::Read(path), "a,b\r\nc,d\r\n");
}

TEST(GlobalLayer, TheNewRowBeginsOnALineOfItsOwn) {
  ts::Folder f;
  const std::string path = f / "global_layer.csv";
  ts::Write(path, kHeader + "last,row,without,end");
  ASSERT_EQ(Add(path), 1);
  EXPECT_EQ(ts::Read(path), kHeader + "last,row,without,end\r\n" + kAirbaseRow);
  // A long row is kept whole, and so is a long row of the facility dropped.
  const std::string long_row = std::string(300, 'a') + ",kv502," + std::string(20, 'b') + "\r\n";
  const std::string long_own = std::string(300, 'c') + ",kv501," + std::string(20, 'd') + "\r\n";
  ts::Write(path, long_own + long_row);
  ASSERT_EQ(Add(path), 1);
  EXPECT_EQ(ts::Read(path), long_row + kAirbaseRow);
}

TEST(GlobalLayer, RefusedInputWritesNothing) {
  ts::Folder f;
  const std::string path = f / "global_layer.csv";
  ts::Write(path, kHeader);
  const std::string long_text(62, 'k'), longest(61, 'k');
  EXPECT_EQ(Add(path, "airbase_triple_1", long_text.c_str()), 0);
  EXPECT_EQ(Add(path, long_text.c_str(), "kv501"), 0);
  EXPECT_EQ(Add(path, "airbase_triple_1", ""), 0);  // ",," would match nearly every row
  EXPECT_EQ(GSL_Remove_CSV(path.c_str(), ""), 0);
  EXPECT_EQ(GSL_Remove_CSV(path.c_str(), long_text.c_str()), 0);
  EXPECT_EQ(ts::Read(path), kHeader);
  EXPECT_EQ(Add(path, longest.c_str(), longest.c_str()), 1);
  EXPECT_EQ(Add(f / "missing.csv"), 0);
  EXPECT_EQ(GSL_Remove_CSV((f / "missing.csv").c_str(), "kv501"), 0);
  EXPECT_FALSE(ts::Exists(f / "missing.csv"));
  EXPECT_EQ(GSL_Remove_CSV(path.c_str(), nullptr), 0);
}

TEST(GlobalLayer, AFailedReplacementLeavesTheTableUnchanged) {
  ts::Fault_Guard guard;
  ts::Folder f;
  const std::string path = f / "global_layer.csv";
  const std::string start = kHeader + kAirbaseRow;
  for (platform::Op op : {platform::Op::Flush, platform::Op::Rename}) {
    for (const bool add : {true, false}) {
      ts::Write(path, start);
      platform::Fail_Nth(op, 1);
      EXPECT_EQ(add ? Add(path, "tower") : GSL_Remove_CSV(path.c_str(), "kv501"), 0);
      platform::Clear_Failure();
      EXPECT_EQ(ts::Read(path), start);
      EXPECT_EQ(ts::List(f.path()), std::vector<std::string>{"global_layer.csv"});
    }
  }
}

// A column value holding a line end or a comma would give rows that the
// removal cannot take out again: refused, the table untouched.
TEST(GlobalLayer, ValuesThatWouldBreakARowAreRefused) {
  ts::Folder f;
  const std::string table = f / "t.csv";
  const std::string before = kHeader + kOther;
  const char* const bad[] = {"Tar\rvick", "Tar\nvick", "Tar,vick"};
  for (int column = 0; column < 5; ++column) {
    for (const char* value : bad) {
      SCOPED_TRACE(std::to_string(column) + ": " + value);
      const char* v[5] = {"airbase_triple_1", "Great Britain", "Tarvick", "Tarvick", "kv501"};
      v[column] = value;
      ts::Write(table, before);
      EXPECT_EQ(GSL_Add_CSV(table.c_str(), v[0], v[1], v[2], v[3], v[4], 1, 1, 0, 0), 0);
      EXPECT_EQ(ts::Read(table), before);
      EXPECT_NE(std::string(GSL_Last_Error()).find("cannot stand in a row of"), std::string::npos)
          << GSL_Last_Error();
    }
  }
  // Blanks, quotes and angle brackets are no trouble in a column.
  ts::Write(table, before);
  ASSERT_EQ(GSL_Add_CSV(table.c_str(), "a_b_c", "<A>", "\"B\"", "T & U", "kv9", 1, 1, 0, 0), 1);
  ASSERT_EQ(GSL_Remove_CSV(table.c_str(), "kv9"), 1);
  EXPECT_EQ(ts::Read(table), before);
}
