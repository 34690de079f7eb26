// Many processes edit one game folder at once, each with a temporary folder
// of its own, while others read it: every edit that reported success is in
// the files afterwards, every file is whole, and no reader ever misses a
// facility that is there all along.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gsl/gsl.h"
#include "gsl/toolkit/container.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tests/support/testing.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ts = testing_support;

namespace {
constexpr int kWriters = 8;
constexpr int kEdits = 100;
constexpr int kReaders = 2;

struct Game {
  ts::Folder folder;
  std::string lib = folder / "global_layer\\gsl.lib";
  std::string qc = folder / "qclocations.xml";
  std::string csv = folder / "global_layer\\global_layer.csv";
};

std::string Id(int writer, int edit) {
  return "w" + std::to_string(writer) + "_" + std::to_string(edit);
}

// One writer's edits; a line "<kind> <id>" in `log` for each that succeeded.
void Write_Edits(const Game& game, int writer, const std::string& log) {
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (int j = 0; j < kEdits; ++j) {
    const std::string id = Id(writer, j);
    // Two tiles, so that most edits meet another one on the same tile.
    const double lat = 54.6 + 0.001 * (j % 7) + (writer % 2) * 0.5;
    const double lon = -5.86 + 0.001 * writer;
    int result = 0;
    std::string kind;
    switch (j % 4) {
      case 0:
        kind = "facility";
        result = GSL_Add_Facility(game.lib.c_str(), "hangar_1", id.c_str(), lat, lon, 0, 0);
        break;
      case 1:
        kind = "row";
        result = GSL_Add_CSV(game.csv.c_str(), "hangar_1", "Spain", "Leon", "Leon", id.c_str(), lat,
                             lon, 0, 0);
        break;
      case 2:
        kind = "location";
        result = GSL_Add_QCLocation(game.qc.c_str(), ("Land" + std::to_string(writer)).c_str(),
                                    ("Town" + id).c_str(), id.c_str(), "CFS3Europe", lat, lon);
        break;
      case 3: {  // takes out the facility of edit j - 3 again
        kind = "removed";
        const double old_lat = 54.6 + 0.001 * ((j - 3) % 7) + (writer % 2) * 0.5;
        result = GSL_Remove_Facility(game.lib.c_str(), "hangar_1", Id(writer, j - 3).c_str(),
                                     old_lat, lon);
        break;
      }
    }
    const std::string line =
        (result > 0 ? kind : "failed") + " " + (kind == "removed" ? Id(writer, j - 3) : id) + "\n";
    if (write(out, line.data(), line.size()) < 0) _exit(3);
  }
  close(out);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool Has_Facility(const Game& game, const std::string& id) {
  char name[64] = {};
  return GSL_Get_Facility_Name(game.folder.path().c_str(), id.c_str(), name) > 0;
}
}  // namespace

TEST(Stress, WritersWithTheirOwnTempFoldersAndReadersOnOneGameFolder) {
  Game game;
  ts::Folder work;
  ts::Make_Folder(game.folder / "global_layer");
  ts::Write(game.qc, platform::To_Text_Mode("<Locations>\n</Locations>\n"));
  ts::Write(game.csv, "type,style,id\r\n");
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", game.lib.c_str()), 1);
  ASSERT_EQ(GSL_Add_Facility(game.lib.c_str(), "airbase_triple_1", "kv501", 54.6, -5.86, 0, 0), 1);

  std::vector<pid_t> writers, readers;
  for (int i = 0; i < kWriters + kReaders; ++i) {
    const std::string temp = work / ("temp" + std::to_string(i));
    ts::Make_Folder(temp);
    const pid_t child = fork();
    if (child == 0) {
      platform::Set_Environment("TEMP", temp.c_str());
      if (i < kWriters) {
        Write_Edits(game, i, platform::Native_Path(work / ("log" + std::to_string(i))));
        _exit(0);
      }
      // A reader: the facility that is there all along is always found.
      int misses = 0;
      while (!ts::Exists(work / "stop")) {
        if (!Has_Facility(game, "kv501")) ++misses;
      }
      _exit(misses == 0 ? 0 : 1);
    }
    (i < kWriters ? writers : readers).push_back(child);
  }
  for (const pid_t child : writers) {
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ts::Write(work / "stop", "");
  for (const pid_t child : readers) {
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a reader missed kv501";
  }

  const std::string qc = ts::Read(game.qc);
  const std::string csv = ts::Read(game.csv);
  int failed = 0;
  for (int i = 0; i < kWriters; ++i) {
    for (const std::string& line : Lines(ts::Read(work / ("log" + std::to_string(i))))) {
      const std::string kind = line.substr(0, line.find(' '));
      const std::string id = line.substr(line.find(' ') + 1);
      if (kind == "facility") {
        const bool removed_later = std::stoi(id.substr(id.find('_') + 1)) % 4 == 0;
        if (!removed_later) {
          EXPECT_TRUE(Has_Facility(game, id)) << id;
        }
      } else if (kind == "removed") {
        EXPECT_FALSE(Has_Facility(game, id)) << id;
      } else if (kind == "row") {
        EXPECT_NE(csv.find("," + id + ","), std::string::npos) << id;
      } else if (kind == "location") {
        EXPECT_NE(qc.find("ID=\"" + id + "\""), std::string::npos) << id;
      } else {
        ++failed;
      }
    }
  }
  // Waiting for the lock is bounded, but far beyond what these edits take.
  EXPECT_EQ(failed, 0);
  // Every file whole: each entry of the library can be taken out, the text
  // files end as they began.
  const int entries = gsl::Read_Entry_Count(game.lib);
  EXPECT_EQ(entries, 3);  // the first tile and the two of the writers
  for (int i = 0; i < entries; ++i) {
    const std::string name = gsl::Read_Entry_Name(i, game.lib);
    EXPECT_EQ(GSL_GetGob(name.c_str(), game.lib.c_str(), (work / "entry").c_str()), 1) << name;
  }
  EXPECT_EQ(qc.rfind("</Locations>\r\n"), qc.size() - 14);
  EXPECT_EQ(Lines(csv).size(), 1u + kWriters * kEdits / 4);
  EXPECT_EQ(ts::List(game.folder / "global_layer"),
            (std::vector<std::string>{"global_layer.csv", "gsl.lib"}));
}

TEST(Stress, MergeTakesItsSourceAsOneVersionWhileAnotherProgramEditsIt) {
  // Another program takes the source's last entry out and puts it back, over
  // and over; every merge sees the source with or without it, whole: the
  // count it gives is what it merged, and no step fails.
  ts::Folder work;
  const std::string source = work / "source.lib", last = work / "last.gob";
  ts::Write(source, ts::One_Entry_Gob("000000.gob", std::string(2000, 'a')));
  for (int i = 1; i < 40; ++i) {
    char name[16];
    snprintf(name, sizeof name, "%06x.gob", i * 7);
    ts::Write(last, ts::One_Entry_Gob(name, std::string(2000, static_cast<char>('a' + i % 26))));
    ASSERT_EQ(GSL_AddGob(last.c_str(), source.c_str()), 1);
  }
  const std::string last_name = gsl::Read_Entry_Name(39, source);
  ts::Make_Folder(work / "temp");
  const pid_t child = fork();
  if (child == 0) {
    platform::Set_Environment("TEMP", (work / "temp").c_str());
    while (!ts::Exists(work / "stop")) {
      GSL_RemGob(last_name.c_str(), source.c_str());
      GSL_AddGob(last.c_str(), source.c_str());
    }
    _exit(0);
  }
  struct Stop {  // the other program stops however the test ends
    std::string flag;
    pid_t child;
    ~Stop() {
      ts::Write(flag, "");
      int status;
      waitpid(child, &status, 0);
    }
  } stop{work / "stop", child};
  const std::string destination = work / "destination.lib";
  for (int round = 0; round < 300; ++round) {
    ts::Write(destination, ts::One_Entry_Gob("ffffff.gob", "x"));
    const int count = GSL_Merge(source.c_str(), destination.c_str());
    const std::string reason = GSL_Last_Error();
    ASSERT_EQ(reason, "") << "round " << round;
    ASSERT_TRUE(count == 39 || count == 40) << count;
    ASSERT_EQ(gsl::Read_Entry_Count(destination), count + 1) << "round " << round;
  }
}
#endif
