/*
 * Checks how a FAC record of 13 lines is read and how the driver applies it to the three files of
 * a game folder: the scenery library, the quick-combat list and the table. The reading tests write
 * variants of one base record to a file and look at the fields that come back. The driver tests
 * build a new game folder, add and remove records through the GSL_ calls, and compare the returned
 * count of edits and the files' full text. Steps within a driver test build on each other, so a
 * removal relies on the installation before it.
 */
#include "gsl/toolkit/fac.h"

#include <gtest/gtest.h>

#include "gsl/gsl.h"
#include "platform/file.h"
#include "platform/text.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {
// The installer's two built-in records.
const std::string kAirbase =
    "Great Britain\nTarvick\nTarvick\nkv501\n\nairbase_triple_1\n1\n1\n54.62500\n-5.86250\n"
    "0.000000\n0.000000\nCFS3Europe\n";
// Both flags are 0, so this record concerns the library alone, unlike the airbase above.
const std::string kDocks =
    "Great Britain\nTarvick\nTarvick Docks\nkv502\n\nport_tarvick_1\n0\n0\n54.65000\n-5.875000\n"
    "0.000000\n0.000000\nCFS3Europe\n";

// Holds a country of its own, which adding and removing the test records must leave exactly as it
// is.
const std::string kLocations = platform::To_Text_Mode(
    "<Locations>\n\t<Country Name=\"France\">\n\t\t<City Name=\"Caen\">\n"
    "\t\t\t<Airbase ID=\"lfrk\"/>\n\t\t</City>\n\t</Country>\n</Locations>\n");
const std::string kTable = "name,kind,n,lat,lon\r\n";

// A game folder whose scenery library holds one tile elsewhere.
struct Game {
  // Must stay the first member: the paths below are initialized from it, in order of declaration.
  ts::Folder folder;
  std::string library = folder / "global_layer\\gsl.lib";
  std::string locations = folder / "qclocations.xml";
  std::string table = folder / "global_layer\\global_layer.csv";
  // Written anew by each Add and Remove, and left out of Files(), so it never shows up as a change
  // to the game.
  std::string fac = folder / "4768345.dat";

  Game() {
    ts::Make_Folder(folder / "global_layer");
    EXPECT_EQ(GSL_Create_Empty_Gob("00000.gob", library.c_str()), 1);
    ts::Write(locations, kLocations);
    ts::Write(table, kTable);
  }
  int Add(const std::string& record) {
    ts::Write(fac, record);
    return GSL_Add_FAC(folder.path().c_str(), fac.c_str());
  }
  int Remove(const std::string& record) {
    ts::Write(fac, record);
    return GSL_Remove_FAC(folder.path().c_str(), fac.c_str());
  }
  // One string of all three files, so a single comparison before and after shows whether any of
  // them changed.
  std::string Files() const {
    return ts::Read(library) + "|" + ts::Read(locations) + "|" + ts::Read(table);
  }
};

// The record with line `n` (1 = first) replaced.
std::string With_Line(std::string record, int n, const std::string& text) {
  // Passes n - 1 line ends to reach the line, an empty line counting like any other, and replaces
  // up to the next line end. The record must have a line n: past the last one, find() gives npos,
  // and adding 1 wraps to the start.
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = record.find('\n', start) + 1;
  return record.replace(start, record.find('\n', start) - start, text);
}
}  // namespace

TEST(Fac, ReadsTheBuiltInRecord) {
  ts::Folder f;
  ASSERT_EQ(kAirbase.size(), 105u);
  ts::Write(f / "fac", kAirbase);
  gsl::FAC_Record r;
  // The folder comes without a trailing backslash here and with one in the later tests; both forms
  // are accepted.
  ASSERT_EQ(gsl::Read_FAC_Record(r, f / "fac", "C:\\Games\\Sim"), 1);
  EXPECT_EQ(r.CountryName, "Great Britain");
  EXPECT_EQ(r.CityName, "Tarvick");
  EXPECT_EQ(r.DisplayName, "Tarvick");
  EXPECT_EQ(r.FacilityId, "kv501");
  EXPECT_EQ(r.Reserved, "");
  EXPECT_EQ(r.FacilityName, "airbase_triple_1");
  EXPECT_EQ(r.QcFlag, 1);
  EXPECT_EQ(r.CsvFlag, 1);
  EXPECT_EQ(r.Latitude, 54.625);
  // Compared exactly: -5.8625 has no exact binary form, so the reader must round it to the same
  // double as the compiler does.
  EXPECT_EQ(r.Longitude, -5.8625);
  EXPECT_EQ(r.Altitude, 0);
  EXPECT_EQ(r.Heading, 0);
  EXPECT_EQ(r.TerrainName, "CFS3Europe");
  EXPECT_EQ(r.LibraryPath, "C:\\Games\\Sim\\global_layer\\gsl.lib");
  EXPECT_EQ(r.QcLocationsPath, "C:\\Games\\Sim\\qclocations.xml");
  EXPECT_EQ(r.CsvPath, "C:\\Games\\Sim\\global_layer\\global_layer.csv");
}

TEST(Fac, AltitudeTerrainAndLineEnds) {
  ts::Folder f;
  gsl::FAC_Record r;
  // The expected values fit feet turned into metres (times 0.3048) with the fraction dropped
  // toward zero: 1000 gives 304.8 and so 304, and -10 gives -3.048 and so -3, where rounding down
  // would give -4.
  const std::pair<const char*, int32_t> altitudes[] = {
      {"0.000000", 0}, {"1000", 304}, {"-10", -3}, {"12.9", 3}};
  for (const auto& a : altitudes) {
    ts::Write(f / "fac", With_Line(kAirbase, 11, a.first));
    ASSERT_EQ(gsl::Read_FAC_Record(r, f / "fac", "C:\\G\\"), 1);
    EXPECT_EQ(r.Altitude, a.second) << a.first;
  }
  // An empty line 13, or none, gives the default terrain name.
  for (const std::string& record :
       {With_Line(kAirbase, 13, ""), kAirbase.substr(0, kAirbase.size() - 11),
        kAirbase.substr(0, kAirbase.size() - 12)}) {
    ts::Write(f / "fac", record);
    r.TerrainName = "x";
    ASSERT_EQ(gsl::Read_FAC_Record(r, f / "fac", "C:\\G\\"), 1);
    EXPECT_EQ(r.TerrainName, "CFS3Europe");
    EXPECT_EQ(r.Heading, 0);
  }
  // With CR LF line ends the CR must not end up in a field, neither in the first line nor in the
  // last.
  ts::Write(f / "fac", platform::To_Text_Mode(With_Line(kAirbase, 13, "Pacific")));
  ASSERT_EQ(gsl::Read_FAC_Record(r, f / "fac", "C:\\G\\"), 1);
  EXPECT_EQ(r.TerrainName, "Pacific");
  EXPECT_EQ(r.CountryName, "Great Britain");
}

TEST(Fac, RecordsThatWouldShiftTheirFieldsAreRefused) {
  ts::Folder f;
  const std::string thirty(30, 'c'), thirty_one(31, 'c');
  const std::string refused[] = {
      With_Line(kAirbase, 1, thirty_one),  // would fill the field and move every later one down
      With_Line(kAirbase, 9, "54.625000000000000000000000000001"),
      With_Line(kAirbase, 13, thirty_one),
      kAirbase.substr(0, kAirbase.find("0.000000\nCFS3")),  // ends before line 12
      "",
  };
  gsl::FAC_Record r;
  r.CountryName = "untouched";
  for (const std::string& record : refused) {
    ts::Write(f / "fac", record);
    EXPECT_EQ(gsl::Read_FAC_Record(r, f / "fac", "C:\\G\\"), 0) << record;
    EXPECT_EQ(r.CountryName, "untouched");
  }
  EXPECT_EQ(gsl::Read_FAC_Record(r, f / "missing", "C:\\G\\"), 0);
  // 30 characters fit, also with a CR LF line end.
  ts::Write(f / "fac", platform::To_Text_Mode(With_Line(kAirbase, 1, thirty)));
  // The CR is not counted toward the limit of 30, though the line holds 31 characters before its
  // LF.
  ASSERT_EQ(gsl::Read_FAC_Record(r, f / "fac", "C:\\G\\"), 1);
  EXPECT_EQ(r.CountryName, thirty);
  EXPECT_EQ(r.CityName, "Tarvick");

  // The driver touches no game file for a refused record.
  Game game;
  const std::string before = game.Files();
  EXPECT_EQ(game.Add(refused[0]), 0);
  EXPECT_EQ(game.Remove(refused[0]), 0);
  EXPECT_EQ(game.Add(refused[3]), 0);
  EXPECT_EQ(GSL_Add_FAC(game.folder.path().c_str(), (game.folder / "none.dat").c_str()), 0);
  EXPECT_EQ(GSL_Remove_FAC(game.folder.path().c_str(), (game.folder / "none.dat").c_str()), 0);
  EXPECT_EQ(game.Files(), before);
  EXPECT_EQ(GSL_Add_FAC(nullptr, game.fac.c_str()), 0);
}

TEST(Fac, InstallsAndRemovesTheAirbaseInTheThreeFiles) {
  Game game;
  const std::string library = ts::Read(game.library);
  // One for each file edited. The coordinates are written as degrees, minutes and seconds with a
  // letter for the sign: 0.625 * 60 is 37.5, so 54.625 becomes N54*37'30, and -5.8625 becomes
  // W5*51'45.
  ASSERT_EQ(game.Add(kAirbase), 3);
  char name[64] = "";
  EXPECT_EQ(GSL_Get_Facility_Name(game.folder.path().c_str(), "kv501", name), 16);
  EXPECT_STREQ(name, "airbase_triple_1");
  EXPECT_EQ(ts::Read(game.locations),
            platform::To_Text_Mode(
                "<Locations>\n\t<Country Name=\"France\">\n\t\t<City Name=\"Caen\">\n"
                "\t\t\t<Airbase ID=\"lfrk\"/>\n\t\t</City>\n\t</Country>\n"
                "\t<Country Name=\"Great Britain\">\n\t\t<City Name=\"Tarvick\">\n"
                "\t\t\t<Airbase ID=\"kv501\" Lat=\"N54*37'30.0000\" Lon=\"W5*51'45.0000\" "
                "Terrain=\"CFS3Europe\" GlobalLayer=\"CFS3Europe1943\"/>\n"
                "\t\t</City>\n\t</Country>\n</Locations>\n"));
  EXPECT_EQ(ts::Read(game.table),
            kTable +
                "airbase,triple,1,N54*37'30.0000,W5*51'45.0000,0.000000,0.000000,Tarvick,kv501,,,"
                "Great Britain,Tarvick,,,,,,,,no\r\n");
  // The docks ask for neither table: only the scenery library changes.
  const std::string locations = ts::Read(game.locations), table = ts::Read(game.table);
  ASSERT_EQ(game.Add(kDocks), 1);
  EXPECT_EQ(GSL_Get_Facility_Name(game.folder.path().c_str(), "kv502", name), 14);
  EXPECT_EQ(ts::Read(game.locations), locations);
  EXPECT_EQ(ts::Read(game.table), table);

  // Removal does not mirror the 3 of the installation. The docks give 1 for the library alone, and
  // the next test gets 1 from the table alone, so the quick-combat list accounts for the other 2.
  ASSERT_EQ(game.Remove(kAirbase), 4);
  ASSERT_EQ(game.Remove(kDocks), 1);
  EXPECT_EQ(GSL_Get_Facility_Name(game.folder.path().c_str(), "kv501", name), 0);
  EXPECT_EQ(ts::Read(game.locations), kLocations);  // the emptied country went too
  EXPECT_EQ(ts::Read(game.table), kTable);
  EXPECT_NE(ts::Read(game.library), library);  // the new tile keeps its placeholder
}

TEST(Fac, FailedEditsAreNotCountedAndTheOthersStillRun) {
  Game game;
  ASSERT_TRUE(platform::Delete_File(game.locations));
  // The library and the table still count although the quick-combat list is gone.
  ASSERT_EQ(game.Add(kAirbase), 2);
  EXPECT_NE(ts::Read(game.table).find(",kv501,"), std::string::npos);
  ASSERT_TRUE(platform::Delete_File(game.library));
  // With the library gone as well, only the table row is left to remove.
  EXPECT_EQ(game.Remove(kAirbase), 1);
  EXPECT_EQ(ts::Read(game.table), kTable);
}
