// Processes that share one temporary folder, and with it the library's fixed
// scratch names, take turns in it: no two are ever inside a routine at once,
// and several installing, merging and removing on game folders of their own
// at the same time never see each other's scratch files. Natively the
// children are forked; on Windows (and under Wine, in one prefix) they are
// this program started again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "platform/file.h"
#include "platform/text.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ts = testing_support;

namespace {
constexpr int kChildren = 6;
constexpr int kRounds = 8;
constexpr int kTurns = 300;

const std::string kLocations = platform::To_Text_Mode(
    "<Locations>\n\t<Country Name=\"France\">\n\t\t<City Name=\"Caen\">\n"
    "\t\t\t<Airbase ID=\"lfrk\"/>\n\t\t</City>\n\t</Country>\n</Locations>\n");
const std::string kTable = "name,kind,n,lat,lon\r\n";

std::string Record(int child) {
  const std::string n = std::to_string(child);
  return "Land" + n + "\nTown" + n + "\nTown " + n + "\nkv5" + n +
         "\n\nairbase_triple_1\n1\n1\n54.6" + n + "\n-5.86\n0\n0\nCFS3Europe\n";
}

// The files of one child's game folder, below `root` (ending with a separator).
struct Paths {
  std::string root;
  std::string library = root + "global_layer\\gsl.lib";
  std::string locations = root + "qclocations.xml";
  std::string table = root + "global_layer\\global_layer.csv";
  std::string fac = root + "record.fac";
  std::string first = root + "a.gob", second = root + "b.gob", merged = root + "ab.gob";
  std::string expected_merge = root + "expected.gob";
  std::string result = root + "result.txt";

  std::string Game_Files() const {
    return ts::Read(library) + "|" + ts::Read(locations) + "|" + ts::Read(table);
  }
};

// A game folder of its own for child `child`, and what merging its two
// layout gobs gives (made here, before any child runs).
void Make_Game(const Paths& p, int child) {
  ts::Make_Folder(p.root + "global_layer");
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", p.library.c_str()), 1);
  ts::Write(p.locations, kLocations);
  ts::Write(p.table, kTable);
  ts::Write(p.fac, Record(child));
  ts::Write(p.root + "a.lay",
            platform::To_Text_Mode("V1.0,N54 37.5000,W5 51.7500\ntower,0,0,0\nhangar,10,20,0\n"));
  ts::Write(p.root + "b.lay", platform::To_Text_Mode("V1.0,N54 37.5000,W5 51.7500\nhut" +
                                                     std::to_string(child) + ",5,5,90\n"));
  ASSERT_EQ(GSL_Lay2Gob((p.root + "a.lay").c_str(), p.first.c_str()), 1) << GSL_Last_Error();
  ASSERT_EQ(GSL_Lay2Gob((p.root + "b.lay").c_str(), p.second.c_str()), 1) << GSL_Last_Error();
  ASSERT_EQ(GSL_Merge_Gobs(p.expected_merge.c_str(), p.first.c_str(), p.second.c_str()), 1);
}

void Wait_For_Go(const std::string& go) {
  while (!ts::Exists(go)) {  // all start together
#ifdef _WIN32
    Sleep(1);
#else
    usleep(1000);
#endif
  }
}

// A child's rounds of install, merge and remove on its game folder; what
// went wrong, one line each.
std::string Edit_Rounds(const Paths& p) {
  const std::string original = p.Game_Files();
  const std::string expected_merge = ts::Read(p.expected_merge);
  std::string installed, removed, problems;
  auto note = [&](int round, const std::string& what) {
    problems += "round " + std::to_string(round) + ": " + what + ": " + GSL_Last_Error() + "\n";
  };
  for (int round = 0; round < kRounds && problems.empty(); ++round) {
    if (GSL_Add_FAC(p.root.c_str(), p.fac.c_str()) != 3) note(round, "GSL_Add_FAC");
    // Every install gives the same bytes as the first.
    if (round == 0) installed = p.Game_Files();
    if (p.Game_Files() != installed || installed == original) note(round, "installed files");
    if (GSL_Merge_Gobs(p.merged.c_str(), p.first.c_str(), p.second.c_str()) != 1) {
      note(round, "GSL_Merge_Gobs");
    } else if (ts::Read(p.merged) != expected_merge) {
      note(round, "merged gob");
    }
    if (GSL_Remove_FAC(p.root.c_str(), p.fac.c_str()) != 4) note(round, "GSL_Remove_FAC");
    // The facility's tile stays in the library, emptied; the texts are as before.
    if (round == 0) removed = p.Game_Files();
    if (p.Game_Files() != removed || ts::Read(p.locations) != kLocations ||
        ts::Read(p.table) != kTable) {
      note(round, "files after removal");
    }
  }
  return problems;
}

// Many short routines: each makes a file at `marker` that only one process
// can make at a time, and deletes it again before it ends.
std::string Take_Turns(const std::string& marker) {
  int overlaps = 0, refused = 0;
  for (int i = 0; i < kTurns; ++i) {
    const int result = gsl::Exported("turn", [&] {
      platform::File inside = platform::File::Create_Exclusive(marker);
      if (!inside.Is_Open()) {
        ++overlaps;  // another process is inside too
        return 1;
      }
      inside.Close();
      return platform::Delete_File(marker) ? 1 : 0;
    });
    if (result != 1) ++refused;
  }
  if (overlaps == 0 && refused == 0) return "";
  return std::to_string(overlaps) + " routines overlapped another, " + std::to_string(refused) +
         " failed: " + GSL_Last_Error() + "\n";
}

// What a child does: `kind` "edit" or "turns", on its folder `root`; its
// findings go to the result file there.
void Run_Child(const std::string& kind, const Paths& p, const std::string& go) {
  Wait_For_Go(go);
  ts::Write(p.result, kind == "edit" ? Edit_Rounds(p) : Take_Turns(go + ".inside"));
}

#ifdef _WIN32
constexpr char kChildVariable[] = "GSL_TEST_SHARED_TEMP_CHILD";

// The child's part, run as the test program starts when the variable is
// set: "<kind>|<folder>|<go file>".
const bool child_role = [] {
  char value[2 * MAX_PATH];
  const DWORD n = GetEnvironmentVariableA(kChildVariable, value, sizeof value);
  if (n == 0 || n >= sizeof value) return false;
  const std::string text(value, n);
  const size_t first = text.find('|'), second = text.find('|', first + 1);
  Run_Child(text.substr(0, first), Paths{text.substr(first + 1, second - first - 1)},
            text.substr(second + 1));
  ExitProcess(0);
}();

struct Child {
  HANDLE process = nullptr;
};

// This program started again, with the same TEMP, as a child.
Child Start_Child(const std::string& kind, const Paths& p, const std::string& go) {
  HANDLE process = ts::Start_Self(kChildVariable, kind + "|" + p.root + "|" + go);
  EXPECT_NE(process, nullptr) << GetLastError();
  return Child{process};
}

bool Wait_For(const Child& child) {
  return ts::Wait_Self(child.process) == 0;
}
#else
struct Child {
  pid_t pid = -1;
};

Child Start_Child(const std::string& kind, const Paths& p, const std::string& go) {
  const pid_t pid = fork();
  if (pid == 0) {
    Run_Child(kind, p, go);
    _exit(0);
  }
  EXPECT_GT(pid, 0);
  return Child{pid};
}

bool Wait_For(const Child& child) {
  int status = 0;
  return child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}
#endif

// Runs one child of `kind` per folder, all at once, and expects each to
// finish and find nothing wrong.
void Run_Children(const std::string& kind, const std::vector<Paths>& folders,
                  const std::string& go) {
  std::vector<Child> children;
  for (const Paths& p : folders) children.push_back(Start_Child(kind, p, go));
  ts::Write(go, "");
  for (size_t i = 0; i < children.size(); ++i) {
    EXPECT_TRUE(Wait_For(children[i])) << kind << " child " << i;
    EXPECT_TRUE(ts::Exists(folders[i].result)) << kind << " child " << i << " did not finish";
    EXPECT_EQ(ts::Read(folders[i].result), "") << kind << " child " << i;
  }
  // Nothing left in the shared folder: no scratch file, no lock.
  EXPECT_EQ(ts::List(ts::Temp_Folder()), std::vector<std::string>{});
}
}  // namespace

TEST(SharedTemp, NoTwoProcessesAreInsideARoutineAtOnce) {
  ts::Folder work;
  std::vector<Paths> folders;
  for (int i = 0; i < kChildren; ++i) {
    folders.push_back(Paths{work / ("turns" + std::to_string(i) + "\\")});
    ts::Make_Folder(folders.back().root);
  }
  Run_Children("turns", folders, work / "go");
}

TEST(SharedTemp, ProcessesEditingAtOnceNeverSeeEachOthersScratchFiles) {
  ts::Folder work;
  std::vector<Paths> games;
  for (int i = 0; i < kChildren; ++i) {
    games.push_back(Paths{work / ("game" + std::to_string(i) + "\\")});
    Make_Game(games.back(), i);
  }
  ASSERT_FALSE(HasFatalFailure());
  Run_Children("edit", games, work / "go");
}
