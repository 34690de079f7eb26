#include "gsl/toolkit/placement.h"

#include <gtest/gtest.h>

#include "gsl/gsl.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/tile_records.h"
#include "platform/error.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
using ts::U32_At;

namespace {

constexpr double kLat = 54.625, kLon = -5.8625;  // tile 2e3ee.gob
const char kTile[] = "2e3ee.gob";

// A library holding empty tiles that sort before and after 2e3ee.gob.
std::string Make_Library(const ts::Folder& f) {
  const std::string lib = f / "gsl.lib";
  EXPECT_EQ(GSL_Create_Empty_Gob("00000.gob", lib.c_str()), 1);
  EXPECT_EQ(GSL_Create_Empty_Gob("fffff.gob", (f / "last").c_str()), 1);
  EXPECT_EQ(GSL_AddGob((f / "last").c_str(), lib.c_str()), 1);
  return lib;
}

// The tile gob of `lib` as a one-entry gob; "" when it has none.
std::string Tile_Of(const std::string& lib, const ts::Folder& f) {
  const std::string out = f / "tile.gob";
  return GSL_GetGob(kTile, lib.c_str(), out.c_str()) == 1 ? ts::Read(out) : std::string();
}

}  // namespace

TEST(Placement, FirstFacilityInANewTile) {
  ts::Folder f;
  const std::string lib = Make_Library(f);
  ASSERT_EQ(GSL_Add_Facility(lib.c_str(), "airbase_triple_1", "kv501", kLat, kLon, 30, 270), 1);
  const std::string tile = Tile_Of(lib, f);
  ASSERT_EQ(tile.size(), 177u);
  EXPECT_EQ(U32_At(tile, 16), 177u);
  EXPECT_EQ(U32_At(tile, 28), 113u);
  EXPECT_EQ(U32_At(tile, 32), 113u);
  EXPECT_EQ(tile.substr(64),
            gsl::Placeholder_Record() +
                gsl::Facility_Record("airbase_triple_1", "kv501", kLat, kLon, 30, 270) +
                gsl::End_Marker());
  EXPECT_EQ(gsl::Read_Entry_Count(lib), 3);
  EXPECT_EQ(gsl::Read_Entry_Name(1, lib), kTile);
  // Nothing is left in the temporary folder, not even the lock file.
  EXPECT_EQ(ts::List(ts::Temp_Folder()), std::vector<std::string>{});
}

TEST(Placement, AddingThenRemovingGivesBackTheTile) {
  ts::Folder f;
  const std::string lib = Make_Library(f);
  ASSERT_EQ(GSL_Add_Facility(lib.c_str(), "airbase_triple_1", "kv501", kLat, kLon, 30, 270), 1);
  const std::string one = Tile_Of(lib, f);
  // A second facility goes after the first, before the end marker.
  ASSERT_EQ(GSL_Add_Facility(lib.c_str(), "port_tarvick_1", "kv502", kLat + 0.01, kLon, -5, 12.5),
            1);
  const std::string two = Tile_Of(lib, f);
  const std::string second =
      gsl::Facility_Record("port_tarvick_1", "kv502", kLat + 0.01, kLon, -5, 12.5);
  ASSERT_EQ(second.size(), 61u);
  EXPECT_EQ(U32_At(two, 16), 177u + 61u);
  EXPECT_EQ(U32_At(two, 28), 113u + 61u);
  EXPECT_EQ(U32_At(two, 32), 113u + 61u);
  EXPECT_EQ(two.substr(64), one.substr(64, 111) + second + gsl::End_Marker());

  ASSERT_EQ(GSL_Remove_Facility(lib.c_str(), "port_tarvick_1", "kv502", kLat, kLon), 1);
  EXPECT_EQ(ts::To_Hex(Tile_Of(lib, f)), ts::To_Hex(one));
  ASSERT_EQ(GSL_Remove_Facility(lib.c_str(), "airbase_triple_1", "kv501", kLat, kLon), 1);
  // The placeholder and the end marker remain; the tile stays in the library.
  std::string empty_tile = ts::Read(f / "last");
  empty_tile.replace(36, 9, kTile);
  EXPECT_EQ(Tile_Of(lib, f), empty_tile);
  EXPECT_EQ(gsl::Read_Entry_Count(lib), 3);
}

TEST(Placement, DuplicatesAbsentIdsAndOtherTiles) {
  ts::Folder f;
  const std::string lib = Make_Library(f);
  ASSERT_EQ(GSL_Add_Facility(lib.c_str(), "base", "kv9", kLat, kLon, 1, 0), 1);
  ASSERT_EQ(GSL_Add_Facility(lib.c_str(), "base", "kv9", kLat, kLon, 2, 0), 1);
  const std::string both = Tile_Of(lib, f);
  // One removal cuts the first of the two records in data order.
  ASSERT_EQ(GSL_Remove_Facility(lib.c_str(), "base", "kv9", kLat, kLon), 1);
  EXPECT_EQ(Tile_Of(lib, f).substr(64), gsl::Placeholder_Record() +
                                            gsl::Facility_Record("base", "kv9", kLat, kLon, 2, 0) +
                                            gsl::End_Marker());
  // An absent ID, an empty ID and a name of another length remove nothing.
  const std::string kept = Tile_Of(lib, f);
  for (const auto& [name, id] : {std::pair{"base", "kv8"}, {"bridge", ""}, {"bas", "kv9"}}) {
    ASSERT_EQ(GSL_Remove_Facility(lib.c_str(), name, id, kLat, kLon), 1) << name << "/" << id;
    EXPECT_EQ(Tile_Of(lib, f), kept) << name << "/" << id;
  }
  // A position in a tile the library lacks: 0, library unchanged.
  const std::string before = ts::Read(lib);
  EXPECT_EQ(GSL_Remove_Facility(lib.c_str(), "base", "kv9", -kLat, kLon), 0);
  EXPECT_EQ(ts::Read(lib), before);
  EXPECT_EQ(both.size(), 64u + 48 + 2 * 49 + 2);
}

TEST(Placement, RemovalCutsOnlyWholeRecords) {
  ts::Folder f;
  const std::string target = gsl::Facility_Record("airbase", "kv50", 1, 2, 3, 4);
  // The ID's bytes also stand at the start of a longer ID and inside a
  // facility name, and once where the record has a name of another length.
  const std::string decoys = gsl::Facility_Record("airbase", "kv501", 1, 2, 3, 4) +
                             gsl::Facility_Record("xkv50yyy", "z", 1, 2, 3, 4) +
                             gsl::Facility_Record("airbasex", "kv50", 1, 2, 3, 4);
  // A crafted record whose byte before the ID starts a partial match ("k"
  // before "kv50"): that byte is the high byte of its ID length, so it is
  // no whole record.
  std::string crafted = gsl::Facility_Record("airbase", "kv50", 5, 6, 7, 8);
  crafted[31 + 7] = 'k';
  struct Case {
    std::string data, expected;
  };
  const std::string end = gsl::End_Marker();
  const Case cases[] = {
      {decoys + target + end, decoys + end},
      {target + target + end, target + end},
      {decoys + end, decoys + end},  // no whole record: unchanged
      // A record whose name holds the image of a whole record of the
      // facility: the search finds that image first, the walk steps over it.
      {gsl::Facility_Record("x" + target, "z", 0, 0, 0, 0) + target + end,
       gsl::Facility_Record("x" + target, "z", 0, 0, 0, 0) + end},
  };
  for (const Case& c : cases) {
    ts::Write(f / "src", ts::One_Entry_Gob(kTile, c.data));
    ASSERT_EQ(gsl::Remove_Facility_From_Gob(f / "src", f / "dst", "airbase", "kv50"), 1);
    EXPECT_EQ(ts::To_Hex(ts::Read(f / "dst")), ts::To_Hex(ts::One_Entry_Gob(kTile, c.expected)));
  }
  // Bytes that are no placement record, with the ID among them or after
  // them: the walk cannot tell the facility's record apart, so the tile is
  // refused rather than reported as holding none.
  for (const std::string& data : {"kv50" + end, "\x07\x00junk" + target + end, crafted + end}) {
    ts::Write(f / "src", ts::One_Entry_Gob(kTile, data));
    EXPECT_EQ(gsl::Remove_Facility_From_Gob(f / "src", f / "dst3", "airbase", "kv50"), 0);
    EXPECT_NE(platform::Error().find("no facility placement record"), std::string::npos)
        << platform::Error();
    EXPECT_FALSE(ts::Exists(f / "dst3"));
  }
  EXPECT_EQ(gsl::Remove_Facility_From_Gob(f / "none", f / "dst2", "airbase", "kv50"), 0);
  EXPECT_FALSE(ts::Exists(f / "dst2"));
}

// A fuzz finding: a one-entry gob whose entry holds no data (so no end
// marker) took the record into the gap before its data, and the removal
// then could not find it. Such a gob is no tile gob and is refused, as is
// one whose data ends in other bytes than the end marker.
TEST(Placement, AGobWithoutTheEndMarkerIsRefused) {
  ts::Folder f;
  const std::string finding = ts::Base64(
      "QlNHSUFCMwBkAAAAAQAAAEAAAAAyAAAAQAAAAAAAAAAAAAAAAAAyAAAAMgAAADAwMDAwLmdvYgAAAAgICAgICAgICAAA"
      "AA"
      "AAJwAAAAAAAAAAEhISEhISEhISEhIAAAIAAAAA/v7+/v7+/v7+/v7+/v7+/"
      "v4AAOcDAAAAADQAAAAAAAAAAAAAAABWAAEA"
      "AACXAAAAAAoAAEAAAABXAAAAVwAAAAEAAAA=");
  const std::string inputs[] = {
      finding, ts::One_Entry_Gob(kTile, ""), ts::One_Entry_Gob(kTile, "\x01"),
      ts::One_Entry_Gob(kTile, gsl::Placeholder_Record() + "xy"),
      // a record whose lengths run past the data
      ts::One_Entry_Gob(kTile, gsl::Placeholder_Record().substr(0, 46) + gsl::End_Marker()),
      // a record of another kind before the marker
      ts::One_Entry_Gob(kTile, "\x07\x00junk" + gsl::End_Marker())};
  for (const std::string& input : inputs) {
    ts::Write(f / "src", input);
    EXPECT_EQ(GSL_Add_Facility_To_Gob((f / "src").c_str(), (f / "out").c_str(), "hangar_1", "kv9",
                                      1, 2, 3, 4),
              0);
    EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_MALFORMED);
    EXPECT_NE(std::string(GSL_Last_Error()).find("is not a tile gob"), std::string::npos)
        << GSL_Last_Error();
    EXPECT_FALSE(ts::Exists(f / "out"));
    EXPECT_EQ(ts::Read(f / "src"), input);
    std::string edited;
    EXPECT_FALSE(gsl::Add_Facility_To_Gob_Bytes(input, edited, "hangar_1", "kv9", 1, 2, 3, 4));
  }
}

TEST(Placement, AddingToAGobFile) {
  ts::Folder f;
  const std::string record = gsl::Facility_Record("n", "i", 1, 2, 3, 4);
  ASSERT_EQ(GSL_Create_Empty_Gob(kTile, (f / "empty").c_str()), 1);
  ASSERT_EQ(
      GSL_Add_Facility_To_Gob((f / "empty").c_str(), (f / "out").c_str(), "n", "i", 1, 2, 3, 4), 1);
  EXPECT_EQ(ts::Read(f / "out").substr(64), gsl::Placeholder_Record() + record + gsl::End_Marker());
  EXPECT_EQ(ts::Read(f / "empty").size(), 114u);  // the source is left as it was

  // A source shorter than its header says is refused, nothing written.
  std::string gob = ts::One_Entry_Gob(kTile, std::string(20, 'd') + gsl::End_Marker());
  ts::Write(f / "short", gob.substr(0, gob.size() - 12));
  EXPECT_EQ(
      GSL_Add_Facility_To_Gob((f / "short").c_str(), (f / "o0").c_str(), "n", "i", 1, 2, 3, 4), 0);
  EXPECT_NE(std::string(GSL_Last_Error()).find("not a one-entry gob"), std::string::npos);
  EXPECT_FALSE(ts::Exists(f / "o0"));

  // Files that cannot be read, or a source without a whole header and entry.
  ts::Write(f / "tiny", gob.substr(0, 55));
  EXPECT_EQ(GSL_Add_Facility_To_Gob((f / "none").c_str(), (f / "o1").c_str(), "n", "i", 0, 0, 0, 0),
            0);
  EXPECT_EQ(GSL_Add_Facility_To_Gob((f / "tiny").c_str(), (f / "o1").c_str(), "n", "i", 0, 0, 0, 0),
            0);
  EXPECT_EQ(GSL_Add_Facility_To_Gob((f / "empty").c_str(), (f / "no\\such\\o1").c_str(), "n", "i",
                                    0, 0, 0, 0),
            0);
  EXPECT_FALSE(ts::Exists(f / "o1"));
}

TEST(Placement, NamesAndIdsOf256BytesOrMoreAreRefused) {
  ts::Folder f;
  const std::string lib = Make_Library(f);
  ASSERT_EQ(GSL_Create_Empty_Gob(kTile, (f / "empty").c_str()), 1);
  const std::string fits(255, 'a'), too_long(256, 'a');
  struct Case {
    std::string name, id;
    int result;
  };
  const Case cases[] = {{fits, fits, 1}, {too_long, "id", 0}, {"name", too_long, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(GSL_Add_Facility_To_Gob((f / "empty").c_str(), (f / "out").c_str(), c.name.c_str(),
                                      c.id.c_str(), 0, 0, 0, 0),
              c.result)
        << c.name.size() << "/" << c.id.size();
    const std::string before = ts::Read(lib);
    EXPECT_EQ(GSL_Add_Facility(lib.c_str(), c.name.c_str(), c.id.c_str(), kLat, kLon, 0, 0),
              c.result);
    if (c.result == 0) {
      EXPECT_EQ(ts::Read(lib), before);
    }
  }
  const std::string out = ts::Read(f / "out");
  EXPECT_EQ(out.substr(64 + 48 + 30 + 255, 2), ts::Hex("ff00"));
  EXPECT_EQ(Tile_Of(lib, f).size(), 64u + 48 + 42 + 510 + 2);
}

TEST(Placement, ALibraryThatCannotBeRewrittenIsAFailure) {
  ts::Fault_Guard guard;
  ts::Folder f;
  // No library: 0 and nothing created.
  EXPECT_EQ(GSL_Add_Facility((f / "gsl.lib").c_str(), "a", "kv1", kLat, kLon, 0, 0), 0);
  EXPECT_EQ(ts::List(f.path()), std::vector<std::string>{});
  EXPECT_EQ(GSL_Remove_Facility((f / "gsl.lib").c_str(), "a", "kv1", kLat, kLon), 0);

  const std::string lib = Make_Library(f);
  ASSERT_EQ(GSL_Add_Facility(lib.c_str(), "a", "kv1", kLat, kLon, 0, 0), 1);
  const std::string start = ts::Read(lib);
  // The replacement of the library fails: 0 and the library unchanged.
  platform::Fail_Nth(platform::Op::Rename, 1);
  EXPECT_EQ(GSL_Add_Facility(lib.c_str(), "b", "kv2", kLat, kLon, 0, 0), 0);
  EXPECT_EQ(ts::Read(lib), start);
  platform::Fail_Nth(platform::Op::Rename, 1);
  EXPECT_EQ(GSL_Remove_Facility(lib.c_str(), "a", "kv1", kLat, kLon), 0);
  EXPECT_EQ(ts::Read(lib), start);
  platform::Clear_Failure();

  // Whichever file operation fails, the result 0 leaves the library as it
  // was and the result 1 gives the same library as a run without failures.
  ts::Write(f / "copy", start);
  ASSERT_EQ(GSL_Add_Facility((f / "copy").c_str(), "b", "kv2", kLat, kLon, 0, 0), 1);
  const std::string added = ts::Read(f / "copy");
  const int operations = platform::Operations_Counted();
  ASSERT_GT(operations, 0);
  for (int k = 1; k <= operations; ++k) {
    ts::Write(lib, start);
    platform::Fail_Nth(platform::Op::Any, k);
    const int result = GSL_Add_Facility(lib.c_str(), "b", "kv2", kLat, kLon, 0, 0);
    platform::Clear_Failure();
    EXPECT_EQ(ts::Read(lib), result == 1 ? added : start) << "operation " << k;
  }
  EXPECT_EQ(ts::List(f.path()), (std::vector<std::string>{"copy", "gsl.lib", "last"}));
}

TEST(Placement, NullArguments) {
  EXPECT_EQ(GSL_Add_Facility(nullptr, "a", "b", 0, 0, 0, 0), 0);
  EXPECT_EQ(GSL_Add_Facility("x", "a", nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(GSL_Remove_Facility("x", nullptr, "b", 0, 0), 0);
  EXPECT_EQ(GSL_Add_Facility_To_Gob("x", nullptr, "a", "b", 0, 0, 0, 0), 0);
}
