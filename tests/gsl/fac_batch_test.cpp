#include "gsl/toolkit/fac_batch.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <random>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/lookup.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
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
  EXPECT_NE(platform::Error().find("has no entry"), std::string::npos) << platform::Error();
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

namespace {

// Random games and records for the differential test: quick-combat lists of
// countries and cities whose names differ in case or repeat, empty cities
// and countries, airbase lines of the records' IDs, tables whose rows hold
// the IDs in any column, both kinds of line end and a last line with or
// without one; records with and without either flag, IDs shared between
// records, with a comma, or too long, and records that cannot be read.
class Random_Game {
 public:
  explicit Random_Game(uint32_t seed) : engine_(seed) {}
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[Below(static_cast<uint32_t>(from.size()))];
  }

  std::string Text(const std::vector<std::string>& lines) {
    const std::string end = Chance(70) ? "\r\n" : "\n";
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      text += lines[i];
      if (i + 1 < lines.size() || Chance(80)) text += Chance(90) ? end : "\n";
    }
    return text;
  }

  std::string Locations() {
    std::vector<std::string> lines = {"<?xml version=\"1.0\"?>", "<Locations>"};
    for (uint32_t c = Below(4); c > 0; --c) {
      lines.push_back(std::string(Chance(80) ? "\t" : "  ") + "<Country Name=\"" +
                      Pick(countries_) + "\">");
      for (uint32_t t = Below(3); t > 0; --t) {
        lines.push_back("\t\t<City Name=\"" + Pick(cities_) + "\">");
        for (uint32_t a = Below(3); a > 0; --a) {
          lines.push_back("\t\t\t<Airbase ID=\"" + Pick(ids_) + "\" Lat=\"N1*0'0.0000\"/>");
        }
        lines.push_back(Chance(90) ? "\t\t</City>" : "\t\t</city>");
      }
      lines.push_back("\t</Country>");
    }
    if (Chance(90)) lines.push_back("</Locations>");
    return Text(lines);
  }

  std::string Table() {
    std::vector<std::string> lines = {"type,name,x"};
    for (uint32_t r = Below(8); r > 0; --r) {
      std::string row = "a,b,c";
      for (uint32_t col = Below(6); col > 0; --col) row += "," + (Chance(40) ? Pick(ids_) : "v");
      if (Chance(50)) row += ",";
      lines.push_back(row);
    }
    return Text(lines);
  }

  std::string Record() {
    if (Chance(4)) return Chance(50) ? std::string() : "a line far longer than thirty characters\n";
    const std::string id = Chance(5) ? "ab,c" : Chance(3) ? std::string(62, 'k') : Pick(ids_);
    const std::string lat = Chance(50) ? "49.18" : "60.39";
    return Pick(countries_) + "\n" + Pick(cities_) + "\n" + "Shown " + id.substr(0, 8) + "\n" +
           id.substr(0, 30) + "\n\n" + Pick(names_) + "\n" + (Chance(60) ? "1" : "0") + "\n" +
           (Chance(60) ? "1" : "0") + "\n" + lat + "\n" + (Chance(50) ? "-0.45" : "5.32") + "\n" +
           "120\n90\n" + (Chance(70) ? "CFS3Europe\n" : "");
  }

 private:
  std::mt19937 engine_;
  const std::vector<std::string> countries_ = {"France", "Norway", "NORWAY", "Spain"};
  const std::vector<std::string> cities_ = {"Caen", "Bergen", "bergen", "Oslo"};
  const std::vector<std::string> ids_ = {"kv1", "kv2", "kv12", "Caen", "a", "kv3"};
  const std::vector<std::string> names_ = {"airbase_triple_1", "port_x", "bridge"};
};

// The game's files side by side, with the folder's name taken out.
std::string Game_Files(const std::string& folder) {
  return ts::To_Hex(ts::Read(folder + "global_layer\\gsl.lib")) + "\n" +
         ts::Read(folder + "qclocations.xml") + "|\n" +
         ts::Read(folder + "global_layer\\global_layer.csv") + "|";
}

void Write_Game(const std::string& folder, const std::string& library, const std::string& locations,
                const std::string& table) {
  ts::Make_Folder(folder + "global_layer");
  ts::Write(folder + "global_layer\\gsl.lib", library);
  ts::Write(folder + "qclocations.xml", locations);
  ts::Write(folder + "global_layer\\global_layer.csv", table);
}

// The reason of a routine's failure, without the routine's name.
std::string Reason_Only(const std::string& error) {
  const size_t colon = error.find(": ");
  return colon == std::string::npos ? error : error.substr(colon + 2);
}

}  // namespace

struct FacBatchSweep : ts::Sweep_Part {};

TEST_P(FacBatchSweep, SameFilesResultsAndReasonAsRecordByRecordOnRandomGames) {
  ts::Folder f;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    if (!Mine(seed)) continue;
    Random_Game random(seed);
    const std::string single = f / ("s" + std::to_string(seed) + "\\");
    const std::string batch = f / ("b" + std::to_string(seed) + "\\");
    const std::string base = f / ("base" + std::to_string(seed) + "\\");
    ts::Make_Folder(single + "global_layer");
    const std::string empty_library = single + "global_layer\\gsl.lib";
    ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", empty_library.c_str()), 1);
    const std::string library = ts::Read(empty_library), locations = random.Locations(),
                      table = random.Table();
    Write_Game(single, library, locations, table);
    Write_Game(base, library, locations, table);
    // The batch reads the base files and writes another game's, whose own
    // files differ.
    Write_Game(batch, ts::One_Entry_Gob("12345.gob", "x"), "old", "old");
    const gsl::FAC_Files from = gsl::FAC_Files_Of(base), to = gsl::FAC_Files_Of(batch);
    for (const bool adding : {true, false}) {
      std::vector<std::string> texts;
      for (uint32_t n = 1 + random.Below(7); n > 0; --n) texts.push_back(random.Record());
      std::vector<int> expected;
      std::string expected_reason;
      for (size_t i = 0; i < texts.size(); ++i) {
        const std::string path = f / "record.fac";
        platform::Delete_File(path);
        if (!texts[i].empty()) ts::Write(path, texts[i]);
        const int r = adding ? GSL_Add_FAC(single.c_str(), path.c_str())
                             : GSL_Remove_FAC(single.c_str(), path.c_str());
        expected.push_back(r);
        // An empty text is no record (the driver finds no file); the batch
        // names it by its place.
        const std::string why = GSL_Last_Error();
        if (expected_reason.empty() && texts[i].empty()) {
          expected_reason = "the FAC record number " + std::to_string(i + 1) +
                            " line 1: the record ends here; a FAC record has 13 lines (the "
                            "terrain name of the last may be left out)";
        } else if (expected_reason.empty()) {
          // The batch names a record by its place, not by a file.
          expected_reason = Reason_Only(why);
          const std::string file = "\"" + path + "\"";
          const size_t at = expected_reason.find(file);
          if (at != std::string::npos) {
            expected_reason.replace(at, file.size(), "number " + std::to_string(i + 1));
          }
        }
      }
      std::vector<int> results;
      gsl::Apply_FAC_Texts(adding, from, to, texts, results);
      const std::string reason = Reason_Only(GSL_Last_Error());
      ASSERT_EQ(results, expected) << "seed " << seed << (adding ? " adding" : " removing");
      ASSERT_EQ(Game_Files(batch), Game_Files(single))
          << "seed " << seed << (adding ? " adding" : " removing");
      // The reasons name the game's files; the texts that cannot be read
      // are named by their place in the batch.
      std::string wanted = expected_reason;
      for (size_t at; (at = wanted.find(single)) != std::string::npos;) {
        wanted.replace(at, single.size(), batch);
      }
      EXPECT_EQ(reason, wanted) << "seed " << seed;
      // The next round starts from what this one left.
      for (const std::string name :
           {"global_layer\\gsl.lib", "qclocations.xml", "global_layer\\global_layer.csv"}) {
        ts::Write(base + name, ts::Read(single + name));
      }
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Parts, FacBatchSweep, ts::Sweep_Parts());

TEST(FacBatch, OneFileSetEditedInPlaceLeavesUntouchedFilesAlone) {
  // Records with neither flag leave the text files as they are, line ends
  // and all; a record that rewrites them writes CR LF throughout.
  ts::Folder f;
  const std::string game = f.path();
  ts::Make_Folder(game + "global_layer");
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", (game + "global_layer\\gsl.lib").c_str()), 1);
  ts::Write(game + "qclocations.xml", "<Locations>\n</Locations>\n");
  ts::Write(game + "global_layer\\global_layer.csv", "type\nrow,kv1,x");
  const gsl::FAC_Files files = gsl::FAC_Files_Of(game);
  std::vector<int> results;
  EXPECT_EQ(gsl::Apply_FAC_Texts(true, files, files,
                                 {Record("Norway", "Vik", "nb1", "port_vik_1", 0, 0, "60", "5")},
                                 results),
            1);
  EXPECT_EQ(ts::Read(game + "qclocations.xml"), "<Locations>\n</Locations>\n");
  EXPECT_EQ(ts::Read(game + "global_layer\\global_layer.csv"), "type\nrow,kv1,x");
  EXPECT_EQ(gsl::Apply_FAC_Texts(true, files, files,
                                 {Record("Norway", "Vik", "nb2", "port_vik_1", 1, 1, "60", "5")},
                                 results),
            3);
  EXPECT_EQ(ts::Read(game + "global_layer\\global_layer.csv").substr(0, 21),
            "type\r\nrow,kv1,x\r\nport");
}

TEST(FacBatch, IdsOfAPackageAreFoundInOneReadAsOneByOne) {
  ts::Folder f;
  std::mt19937 random(3);
  for (int round = 0; round < 40; ++round) {
    // Bytes of few letters, zeros among them, across read blocks; in
    // some rounds, runs of zeros rare enough for IDs of twelve to be found.
    std::string bytes(random() % (3 << 18), '\0');
    const unsigned kinds = round % 2 == 0 ? 5 : 40;
    for (char& c : bytes) {
      const unsigned kind = static_cast<unsigned>(random() % kinds);
      c = kind == 0 ? '\0' : "kv5x"[kind % 4];
    }
    ts::Write(f / "lib", bytes);
    std::vector<std::string> ids;
    for (int i = 0; i < 12; ++i) {
      // Of up to 5 characters, some of up to 12 (beyond one word of eight).
      std::string id(1 + random() % (i < 9 ? 5 : 12), 'k');
      for (char& c : id) c = "kv5x"[random() % 4];
      ids.push_back(id);
    }
    ids.push_back("");
    const std::vector<bool> found =
        gsl::Find_Facility_IDs(platform::File::Open_Read(f / "lib"), ids);
    ASSERT_EQ(found.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(found[i], gsl::Find_Facility_ID(f / "lib", ids[i]) != gsl::kNotFound)
          << "round " << round << ", ID " << ids[i];
    }
  }
}

#ifndef _WIN32
TEST(FacBatch, ALibraryReplacedBetweenReadAndWriteIsNotOverwritten) {
  // The entry editor holds the library's edit lock from before its read, so
  // a library that another program renames into place meanwhile (one that
  // takes no lock) is seen before the rename and kept.
  ts::Folder f;
  const std::string library = f / "gsl.lib";
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", library.c_str()), 1);
  const std::string theirs = ts::One_Entry_Gob("77777.gob", "theirs");
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  if (child == 0) {
    std::vector<int> results;
    gsl::Entry_Edit edit;
    edit.name = "00000.gob";
    edit.edit = [&](const std::string* gob, std::string& edited) {
      char c;
      if (write(ready[1], "x", 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
      edited = *gob;
      return true;
    };
    const int result =
        gsl::Exported("editor", [&] { return gsl::Edit_Entries(library, {edit}, results); });
    const std::string why = GSL_Last_Error();
    if (result != 0 || why.find("changed it") == std::string::npos) {
      fprintf(stderr, "editor: %d, %s\n", result, why.c_str());
      _exit(1);
    }
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  char c;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  ts::Write(f / "theirs.tmp", theirs);
  EXPECT_EQ(rename(platform::Native_Path(f / "theirs.tmp").c_str(),
                   platform::Native_Path(library).c_str()),
            0);
  EXPECT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ts::Read(library), theirs);
}
#endif
