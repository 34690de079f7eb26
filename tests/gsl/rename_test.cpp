/*
 * Tests that renaming a facility by its ID rewrites the name in the library and in the CSV table
 * together, or changes neither. Each case builds a fresh folder holding both files, calls
 * GSL_Modify_Facility_Name through the fixture and compares the bytes on disk with copies taken
 * beforehand. The failure cases make a chosen file rename fail, or delete the table, and then
 * expect the library to hold its old bytes.
 */
#include <gtest/gtest.h>

#include "gsl/gsl.h"
#include "platform/file.h"
#include "tests/gsl/facility_records.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
using facility_records::Library;
using facility_records::Record;

namespace {
// Starts with a row's third comma, so a test puts just the three name columns in front:
// "airbase,triple,1" stands for airbase_triple_1.
const std::string kTail =
    ",N54*37'30.0000,W5*51'45.0000,0.000000,0.000000,Tarvick,kv501,,,Great Britain,Tarvick,,,,,,,,"
    "no\r\n";
const std::string kOtherRow = "dock,crane,,N1*0'0.0000,E1*0'0.0000,0,0,Dock,kv502,,,A,B\r\n";

struct Game {
  ts::Folder folder;
  // Built from folder, which must therefore stay declared above the two paths.
  std::string library = folder / "global_layer\\gsl.lib";
  std::string table = folder / "global_layer\\global_layer.csv";
  std::string before_library, before_table;

  Game(const std::string& data, const std::string& rows) {
    facility_records::Write_Library(folder, Library(data));
    ts::Write(table, rows);
    before_library = ts::Read(library);
    before_table = ts::Read(table);
  }
  int Rename(const char* id, const char* name) {
    return GSL_Modify_Facility_Name(folder.path().c_str(), id, name);
  }
  // Compares whole files, so it needs both to exist; a test that deletes the table has to compare
  // the library alone.
  bool Unchanged() const {
    return ts::Read(library) == before_library && ts::Read(table) == before_table;
  }
};

// The record with an empty ID gives an empty ID something to match, so refusing one takes an
// explicit check.
const std::string kData = Record("bridge", "") + Record("airbase_triple_1", "kv501") +
                          Record("port_tarvick_1", "kv502") + std::string(2, '\0');
}  // namespace

TEST(Rename, ANameOfTheSameLengthIsRenamedInTheLibraryAndTheTable) {
  // Rows whose name columns are not those of the current name get the new
  // ones too, up to their third comma, whatever the lengths.
  Game game(kData, "header,line\r\n" + std::string("airbase,triple,1") + kTail + kOtherRow +
                       "x,y,z" + kTail + "a,kv501,\r\n");
  ASSERT_EQ(game.Rename("kv501", "hangarblock0001b"), 1);
  const std::string library = ts::Read(game.library);
  ASSERT_EQ(library.size(), game.before_library.size());
  const size_t name_at = game.before_library.find("airbase_triple_1");
  EXPECT_EQ(library.substr(name_at, 16), "hangarblock0001b");
  EXPECT_EQ(library.substr(0, name_at), game.before_library.substr(0, name_at));
  // Old and new name are both 16 bytes, so everything after the name keeps its offset.
  EXPECT_EQ(library.substr(name_at + 16), game.before_library.substr(name_at + 16));
  // The new name fills the first column and leaves the next two empty. The last row has only two
  // commas, so all of it up to the line end is replaced, its kv501 included.
  EXPECT_EQ(ts::Read(game.table), "header,line\r\n" + std::string("hangarblock0001b,,") + kTail +
                                      kOtherRow + "hangarblock0001b,," + kTail +
                                      "hangarblock0001b,,\r\n");
  char name[64];
  EXPECT_EQ(GSL_Get_Facility_Name(game.folder.path().c_str(), "kv501", name), 16);
  EXPECT_STREQ(name, "hangarblock0001b");
}

TEST(Rename, RefusedRenamesWriteNothing) {
  Game game(kData, "airbase,triple,1" + kTail + kOtherRow);
  EXPECT_EQ(game.Rename("kv501", "airbase_triple_12"), 0);  // another length
  EXPECT_EQ(game.Rename("kv501", "tower"), 0);
  EXPECT_EQ(game.Rename("kv599", "airbase_triple_2"), 0);  // not in the library
  EXPECT_EQ(game.Rename(std::string(62, 'k').c_str(), "airbase_triple_2"), 0);
  EXPECT_EQ(game.Rename("kv501", std::string(62, 'n').c_str()), 0);
  // This would match the first record, and "bridge" has the right length, so only the empty ID can
  // cause the refusal.
  EXPECT_EQ(game.Rename("", "bridge"), 0);
  EXPECT_EQ(game.Rename("kv501", nullptr), 0);
  // Names of the right length that would break the table's rows.
  for (const char* name : {"airbase,triple_1", "airbase\ntriple_1", "airbase\rtriple_1"}) {
    EXPECT_EQ(game.Rename("kv501", name), 0) << name;
    // The message shows that the characters caused the refusal, not some other check.
    EXPECT_NE(std::string(GSL_Last_Error()).find("the new facility name holds"), std::string::npos);
  }
  EXPECT_TRUE(game.Unchanged());
  EXPECT_EQ(GSL_Modify_Facility_Name((game.folder / "none\\").c_str(), "kv501", "x"), 0);
}

TEST(Rename, AFacilityWithoutTableRowsIsRenamedInTheLibraryAlone) {
  Game game(kData, "airbase,triple,1" + kTail);
  ASSERT_EQ(game.Rename("kv502", "port_tarvick_2"), 1);
  EXPECT_EQ(ts::Read(game.table), game.before_table);
  std::string expected = game.before_library;
  expected.replace(expected.find("port_tarvick_1"), 14, "port_tarvick_2");
  EXPECT_EQ(ts::Read(game.library), expected);
}

TEST(Rename, TheLibraryIsPutBackWhenTheTableCannotBeReplaced) {
  ts::Fault_Guard guard;
  {
    Game game(kData, "airbase,triple,1" + kTail);
    // By then the library already has the new name, so its old content must be restored, with no
    // temporary file left behind.
    platform::Fail_Nth(platform::Op::Rename, 2);  // the first puts the library in place
    EXPECT_EQ(game.Rename("kv501", "airbase_triple_2"), 0);
    platform::Clear_Failure();
    EXPECT_TRUE(game.Unchanged());
    EXPECT_EQ(ts::List(game.folder / "global_layer"),
              (std::vector<std::string>{"global_layer.csv", "gsl.lib"}));
  }
  {
    Game game(kData, "airbase,triple,1" + kTail);
    // Here the library itself is not replaced, and the table must not be touched either.
    platform::Fail_Nth(platform::Op::Rename, 1);
    EXPECT_EQ(game.Rename("kv501", "airbase_triple_2"), 0);
    platform::Clear_Failure();
    EXPECT_TRUE(game.Unchanged());
  }
  {
    Game game(kData, "airbase,triple,1" + kTail);
    ASSERT_TRUE(platform::Delete_File(game.table));
    EXPECT_EQ(game.Rename("kv501", "airbase_triple_2"), 0);  // no table to rewrite
    EXPECT_EQ(ts::Read(game.library), game.before_library);
  }
}
