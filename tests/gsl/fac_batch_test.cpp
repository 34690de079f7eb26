#include "gsl/internal/fac_batch.h"

#include <gtest/gtest.h>

#include "gsl/gsl.h"
#include "platform/error.h"
#include "platform/text.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {

std::string Record(const std::string& country, const std::string& city, const std::string& id,
                   const std::string& name, int qc, int csv, const std::string& lat,
                   const std::string& lon, const std::string& altitude = "0",
                   const std::string& heading = "0.0") {
  return country + "\n" + city + "\n" + city + " " + id + "\n" + id + "\n\n" + name + "\n" +
         std::to_string(qc) + "\n" + std::to_string(csv) + "\n" + lat + "\n" + lon + "\n" +
         altitude + "\n" + heading + "\nCFS3Europe\n";
}

// A game folder with a scenery library of a few tiles, a quick-combat list
// and a table.
struct Game {
  ts::Folder folder;
  std::string library = folder / "global_layer\\gsl.lib";
  std::string locations = folder / "qclocations.xml";
  std::string table = folder / "global_layer\\global_layer.csv";

  Game() {
    ts::Make_Folder(folder / "global_layer");
    EXPECT_EQ(GSL_Create_Empty_Gob("00000.gob", library.c_str()), 1);
    ts::Write(locations,
              platform::To_Text_Mode("<Locations>\n\t<Country Name=\"France\">\n\t\t<City "
                                     "Name=\"Caen\">\n\t\t\t<Airbase ID=\"lfrk\"/>\n\t\t</City>\n"
                                     "\t</Country>\n</Locations>\n"));
    ts::Write(table, "name,kind,n,lat,lon\r\n");
    const std::vector<std::string> seed = {
        Record("France", "Caen", "sd1", "airbase_single_1", 0, 0, "49.18", "-0.45"),
        Record("France", "Rouen", "sd2", "port_rouen_1", 0, 0, "49.44", "1.09"),
    };
    for (size_t i = 0; i < seed.size(); ++i) {
      const std::string path = folder / ("seed" + std::to_string(i) + ".fac");
      ts::Write(path, seed[i]);
      EXPECT_EQ(GSL_Add_FAC(folder.path().c_str(), path.c_str()), 1);
    }
  }
  std::string Files() const {
    return ts::Read(library) + "|" + ts::Read(locations) + "|" + ts::Read(table);
  }
  // Writes the records as files of this folder; an empty text is a file
  // that does not exist.
  std::vector<std::string> Fac_Files(const std::vector<std::string>& records) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < records.size(); ++i) {
      paths.push_back(folder / ("r" + std::to_string(i) + ".fac"));
      if (!records[i].empty()) ts::Write(paths.back(), records[i]);
    }
    return paths;
  }
};

// Installs (or removes) the records one GSL_ call at a time in one game and
// all at once in another, and compares results and files.
void Expect_Same_As_Single_Calls(const std::vector<std::string>& records, bool remove_after) {
  Game single, batch;
  const std::vector<std::string> single_paths = single.Fac_Files(records);
  const std::vector<std::string> batch_paths = batch.Fac_Files(records);
  auto run_single = [&](bool remove) {
    std::vector<int> results;
    for (const std::string& path : single_paths) {
      results.push_back(remove ? GSL_Remove_FAC(single.folder.path().c_str(), path.c_str())
                               : GSL_Add_FAC(single.folder.path().c_str(), path.c_str()));
    }
    return results;
  };
  auto run_batch = [&](bool remove) {
    std::vector<int> results;
    if (remove) {
      gsl::Remove_FAC_Records(batch.folder.path(), batch_paths, results);
    } else {
      gsl::Add_FAC_Records(batch.folder.path(), batch_paths, results);
    }
    return results;
  };
  const std::string before = single.Files();
  EXPECT_EQ(run_batch(false), run_single(false));
  EXPECT_NE(single.Files(), before);
  EXPECT_EQ(ts::To_Hex(batch.Files()), ts::To_Hex(single.Files()));
  if (!remove_after) return;
  EXPECT_EQ(run_batch(true), run_single(true));
  EXPECT_EQ(ts::To_Hex(batch.Files()), ts::To_Hex(single.Files()));
}

TEST(FacBatch, InstallsAndRemovesAsTheSingleRecordDriverDoes) {
  const std::vector<std::vector<std::string>> cases = {
      // Two facilities in one new tile, one in a tile the library has, and
      // one with a quick-combat line and a table row.
      {Record("Norway", "Bergen", "nb1", "airbase_triple_1", 1, 1, "60.29", "5.22", "120"),
       Record("Norway", "Bergen", "nb2", "port_bergen_1", 0, 0, "60.39", "5.32"),
       Record("France", "Caen", "fc9", "airbase_single_2", 1, 1, "49.181", "-0.451", "33", "90.5"),
       Record("Norway", "Oslo", "no1", "airbase_double_1", 1, 0, "59.9", "10.7")},
      // One facility only.
      {Record("Spain", "Leon", "sl1", "airbase_single_1", 0, 1, "42.6", "-5.57")},
  };
  for (const auto& records : cases) {
    SCOPED_TRACE(records.front());
    Expect_Same_As_Single_Calls(records, true);
  }
}

TEST(FacBatch, FailedRecordsCountAsTheSingleRecordDriverCountsThem) {
  // A record file that does not exist, and a removal from a tile the
  // library does not have: both give 0 and change nothing, the rest goes on.
  Expect_Same_As_Single_Calls(
      {Record("Norway", "Bergen", "nb1", "airbase_triple_1", 1, 1, "60.29", "5.22"), "",
       Record("Norway", "Bergen", "nb2", "port_bergen_1", 0, 0, "60.39", "5.32")},
      true);
  Game game;
  const std::string before = game.Files();
  std::vector<int> results;
  const std::vector<std::string> paths =
      game.Fac_Files({Record("Chile", "Arica", "ca1", "port_arica_1", 0, 0, "-18.47", "-70.3")});
  EXPECT_EQ(gsl::Remove_FAC_Records(game.folder.path(), paths, results), 0);
  EXPECT_EQ(results, std::vector<int>{0});
  EXPECT_NE(platform::Error().find("no tile"), std::string::npos) << platform::Error();
  EXPECT_EQ(game.Files(), before);
}

TEST(FacBatch, LibraryThatCannotBeReadLeavesEveryFileAlone) {
  Game game;
  ts::Write(game.library, "not a container");
  const std::string before = game.Files();
  std::vector<int> results;
  const std::vector<std::string> paths =
      game.Fac_Files({Record("Norway", "Bergen", "nb2", "port_bergen_1", 0, 0, "60.39", "5.32")});
  EXPECT_EQ(gsl::Add_FAC_Records(game.folder.path(), paths, results), 0);
  EXPECT_FALSE(platform::Error().empty());
  EXPECT_EQ(game.Files(), before);
}

}  // namespace
