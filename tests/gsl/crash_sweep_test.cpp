// An edit killed at any point: a child process runs the edit and is ended
// at its k-th platform operation, for every k until the edit runs through.
// Each game file is then its old or its new version, the next edit
// succeeds, and nothing is left behind: no new copy, no lock file, no
// scratch file. On Windows, where the child is this program started again,
// a few of the routines are swept, to keep the time under Wine short.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "gsl/gsl.h"
#include "platform/fault.h"
#include "platform/text.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/env.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ts = testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kFirst =
    "Great Britain\nTarvick\nTarvick\nkv501\n\nairbase_triple_1\n1\n1\n54.62500\n-5.86250\n"
    "30\n270\nCFS3Europe\n";
const std::string kSecond =
    "France\nCaen\nCaen Nord\nkv601\n\nairbase_single_1\n1\n1\n49.1800\n-0.4500\n100\n90\n"
    "CFS3Europe\n";
const std::string kNext =  // the edit after a kill
    "Netherlands\nWesterhoek\nWesterhoek\nkv701\n\nairbase_grass_1\n1\n1\n52.2800\n4.7800\n"
    "0\n0\nCFS3Europe\n";

const char* const kGameFiles[] = {"global_layer\\gsl.lib", "qclocations.xml",
                                  "global_layer\\global_layer.csv"};

// Everything in a folder and below it, as relative names.
std::vector<std::string> Everything(const std::string& folder) {
  std::vector<std::string> names;
  const fs::path root(folder.substr(0, folder.size() - 1));
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Sweep : ::testing::Test {
  ts::Folder inputs;  // FAC records and gobs, outside the game folder
  ts::Folder pristine;
  ts::Folder game;

  void SetUp() override {
    ts::Make_Folder(pristine / "global_layer");
    ts::Write(pristine / "qclocations.xml",
              platform::To_Text_Mode("<Locations>\n\t<Country Name=\"Spain\">\n\t\t<City "
                                     "Name=\"Leon\">\n\t\t\t<Airbase ID=\"le1\"/>\n\t\t</City>\n"
                                     "\t</Country>\n\t<Country Name=\"Portugal\">\n\t</Country>\n"
                                     "</Locations>\n"));
    ts::Write(pristine / "global_layer\\global_layer.csv", "type,style,id\r\n");
    ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", (pristine / "global_layer\\gsl.lib").c_str()), 1);
    ASSERT_EQ(Add_FAC(pristine, kFirst), 3);
    ASSERT_EQ(Add_FAC(pristine, kSecond), 3);
    ASSERT_EQ(GSL_Create_Empty_Gob("0a1b2.gob", (inputs / "tile.gob").c_str()), 1);
    ASSERT_EQ(GSL_Create_Empty_Gob("0c3d4.gob", (inputs / "source.lib").c_str()), 1);
    ts::Write(inputs / "next.fac", kNext);
    ts::Write(inputs / "first.fac", kFirst);
  }

  int Add_FAC(const ts::Folder& folder, const std::string& record) {
    ts::Write(inputs / "record.fac", record);
    return GSL_Add_FAC(folder.path().c_str(), (inputs / "record.fac").c_str());
  }

  void Reset_Game() {
    const fs::path to(game.path().substr(0, game.path().size() - 1));
    fs::remove_all(to);
    fs::copy(fs::path(pristine.path().substr(0, pristine.path().size() - 1)), to,
             fs::copy_options::recursive);
  }

  std::vector<std::string> Files() {
    std::vector<std::string> files;
    for (const char* name : kGameFiles) files.push_back(ts::Read(game / name));
    return files;
  }
};

using Edit = int (*)(const std::string& game, const std::string& inputs);

struct Case {
  const char* name;
  Edit edit;
  // For a routine that edits one file in two steps: the first step alone,
  // whose result is a version the file may be left in as well.
  Edit first_step = nullptr;
  bool on_windows = false;
};

std::string Lib(const std::string& game) {
  return game + "global_layer\\gsl.lib";
}
std::string Qc(const std::string& game) {
  return game + "qclocations.xml";
}
std::string Csv(const std::string& game) {
  return game + "global_layer\\global_layer.csv";
}

// The routines swept; those marked also on Windows.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"GSL_AddGob",
       [](auto& g, auto& in) { return GSL_AddGob((in + "tile.gob").c_str(), Lib(g).c_str()); },
       nullptr, true},
      {"GSL_RemGob", [](auto& g, auto&) { return GSL_RemGob("00000.gob", Lib(g).c_str()); }},
      {"GSL_Merge",
       [](auto& g, auto& in) { return GSL_Merge((in + "source.lib").c_str(), Lib(g).c_str()); }},
      {"GSL_Add_Facility",
       [](auto& g, auto&) {
         return GSL_Add_Facility(Lib(g).c_str(), "hangar_1", "kv509", 54.6251, -5.8626, 3, 90);
       },
       nullptr, true},
      {"GSL_Remove_Facility",
       [](auto& g, auto&) {
         return GSL_Remove_Facility(Lib(g).c_str(), "airbase_triple_1", "kv501", 54.625, -5.8625);
       }},
      {"GSL_Add_QCLocation",
       [](auto& g, auto&) {
         return GSL_Add_QCLocation(Qc(g).c_str(), "Spain", "Burgos", "bu1", "CFS3Europe", 42.3,
                                   -3.7);
       }},
      {"GSL_Remove_QCLocation",
       [](auto& g, auto&) { return GSL_Remove_QCLocation(Qc(g).c_str(), "Caen", "kv601"); }},
      {"GSL_Remove_QCCountry",
       [](auto& g, auto&) { return GSL_Remove_QCCountry(Qc(g).c_str(), "Portugal"); }},
      {"GSL_Add_CSV",
       [](auto& g, auto&) {
         return GSL_Add_CSV(Csv(g).c_str(), "hangar_1", "Spain", "Leon", "Leon", "le1", 42.6, -5.6,
                            800, 0);
       },
       nullptr, true},
      {"GSL_Remove_CSV", [](auto& g, auto&) { return GSL_Remove_CSV(Csv(g).c_str(), "kv501"); }},
      {"GSL_Add_FAC",
       [](auto& g, auto& in) { return GSL_Add_FAC(g.c_str(), (in + "next.fac").c_str()); }},
      {"GSL_Remove_FAC",
       [](auto& g, auto& in) { return GSL_Remove_FAC(g.c_str(), (in + "first.fac").c_str()); },
       [](auto& g, auto&) { return GSL_Remove_QCLocation(Qc(g).c_str(), "Tarvick", "kv501"); }},
      {"GSL_Modify_Facility_Name",
       [](auto& g, auto&) {
         return GSL_Modify_Facility_Name(g.c_str(), "kv601", "airbase_double_1");
       },
       nullptr, true},
  };
  return cases;
}

#ifdef _WIN32
constexpr char kChildVariable[] = "GSL_TEST_KILLED_EDIT";

// The child's part, run as the test program starts when the variable says
// "<case> <k> <expected result>|<game folder>|<inputs folder>".
const bool child_role = [] {
  char text[2 * MAX_PATH + 64];
  const DWORD n = GetEnvironmentVariableA(kChildVariable, text, sizeof text);
  if (n == 0 || n >= sizeof text) return false;
  const std::string value(text, n);
  const size_t bar = value.find('|'), second = value.find('|', bar + 1);
  int index = 0, k = 0, expected = 0;
  if (sscanf(value.c_str(), "%d %d %d", &index, &k, &expected) != 3) ExitProcess(2);
  const std::string game = value.substr(bar + 1, second - bar - 1);
  const std::string inputs = value.substr(second + 1);
  platform::Kill_Nth(k);
  const int result = Cases()[index].edit(game, inputs);
  ExitProcess(result == expected ? 0 : 1);
}();
#endif

// Runs case `index` in a child process that is ended at its k-th operation;
// its exit status: kKilledStatus when it was, else 0 when the edit gave
// `expected`.
int Run_Killed(size_t index, int k, int expected, const std::string& game,
               const std::string& inputs) {
#ifdef _WIN32
  const std::string value = std::to_string(index) + " " + std::to_string(k) + " " +
                            std::to_string(expected) + "|" + game + "|" + inputs;
  return ts::Wait_Self(ts::Start_Self(kChildVariable, value));
#else
  const pid_t child = fork();
  if (child == 0) {
    platform::Kill_Nth(k);
    const int result = Cases()[index].edit(game, inputs);
    _exit(result == expected ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
#endif
}

TEST_F(Sweep, AnEditKilledAtAnyOperationLeavesOldOrNewAndNothingElse) {
  const std::vector<std::string> layout = Everything(pristine.path());
  for (size_t index = 0; index < Cases().size(); ++index) {
    const Case& c = Cases()[index];
#ifdef _WIN32
    if (!c.on_windows) continue;
#endif
    SCOPED_TRACE(c.name);
    Reset_Game();
    const std::vector<std::string> old_files = Files();
    const int expected = c.edit(game.path(), inputs.path());
    ASSERT_GT(expected, 0) << GSL_Last_Error();
    const std::vector<std::string> new_files = Files();
    ASSERT_NE(old_files, new_files);
    std::vector<std::string> between_files = old_files;
    if (c.first_step) {
      Reset_Game();
      ASSERT_GT(c.first_step(game.path(), inputs.path()), 0);
      between_files = Files();
    }
    int kills = 0;
    for (int k = 1;; ++k) {
      Reset_Game();
      const int status = Run_Killed(index, k, expected, game.path(), inputs.path());
      const std::vector<std::string> files = Files();
      if (status != platform::kKilledStatus) {
        EXPECT_EQ(status, 0) << "a run without a kill gave another result";
        EXPECT_EQ(files, new_files);
        break;
      }
      ++kills;
      for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(files[i] == old_files[i] || files[i] == new_files[i] ||
                    files[i] == between_files[i])
            << kGameFiles[i] << " torn by a kill at operation " << k;
      }
      ASSERT_EQ(Add_FAC(game, kNext), 3)
          << "after a kill at operation " << k << ": " << GSL_Last_Error();
      ASSERT_EQ(Everything(game.path()), layout) << "after a kill at operation " << k;
      ASSERT_EQ(ts::List(ts::Temp_Folder()), std::vector<std::string>{})
          << "after a kill at operation " << k;
    }
    EXPECT_GE(kills, 3);
  }
}

}  // namespace
