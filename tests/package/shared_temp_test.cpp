// Two installers on two game folders that share one temporary folder: each
// installs and removes the built-in package, at the same time as the other,
// with the very code of the dialog's commands. No command may fail, and
// each game ends as it began: the FAC records go to the driver from a
// scratch folder of each command's own in its game folder, and no file of
// a fixed name is written in the shared folder outside the library's lock.
// Natively the second installer is forked; on Windows (and under Wine) it
// is this program started again.
#include <gtest/gtest.h>

#include <string>

#include "package/builtin.h"
#include "package/install.h"
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ts = testing_support;
namespace pf = package_fixtures;

namespace {

constexpr int kCommands = 40;  // for each installer: 20 installs, 20 removes

// One installer's commands on its game; writes what failed (nothing when
// every command succeeded) to `result`.
void Run_Installer(const std::string& game, const std::string& go, const std::string& result) {
  while (!ts::Exists(go)) {
  }
  package::Package builtin;
  std::string error, failures;
  if (!package::Load_Builtin_Package(builtin, error)) failures += error + "\n";
  int succeeded = 0;
  for (int i = 0; i < kCommands && failures.empty(); ++i) {
    const package::Outcome outcome = i % 2 == 0
                                         ? package::Install_Package(game, builtin, false)
                                         : package::Remove_Package(game, builtin.name, false);
    if (outcome.ok) {
      ++succeeded;
    } else {
      failures += std::to_string(i) + ": " + outcome.message + "\n";
    }
  }
  ts::Write(result, failures.empty() ? std::to_string(succeeded) : failures);
}

#ifdef _WIN32
constexpr char kChildVariable[] = "GSL_TEST_SHARED_TEMP_INSTALLER";

const bool child_role = [] {
  char value[2 * MAX_PATH];
  const DWORD n = GetEnvironmentVariableA(kChildVariable, value, sizeof value);
  if (n == 0 || n >= sizeof value) return false;
  const std::string text(value, n);
  const size_t first = text.find('|'), second = text.find('|', first + 1);
  Run_Installer(text.substr(0, first), text.substr(first + 1, second - first - 1),
                text.substr(second + 1));
  ExitProcess(0);
}();
#endif

TEST(SharedTemp, TwoInstallersOnTwoGamesShareOneTemporaryFolder) {
  ts::Folder work;
  const std::string games[2] = {work / "game1", work / "game2"};
  const std::string results[2] = {work / "result1", work / "result2"};
  for (const std::string& game : games) pf::Copy_Tree(pf::Source("demo\\game"), game);
  const auto original = pf::Snapshot(games[0]);
  const std::string go = work / "go";
#ifdef _WIN32
  void* other = ts::Start_Self(kChildVariable, games[1] + "|" + go + "|" + results[1]);
  ASSERT_NE(other, nullptr);
  ts::Write(go, "");
  Run_Installer(games[0], go, results[0]);
  EXPECT_EQ(ts::Wait_Self(other), 0);
#else
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    Run_Installer(games[1], go, results[1]);
    _exit(0);
  }
  ts::Write(go, "");
  Run_Installer(games[0], go, results[0]);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
  // 80 of 80.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ts::Read(results[i]), std::to_string(kCommands)) << "installer " << i + 1;
    EXPECT_TRUE(pf::Snapshot(games[i]) == original) << "installer " << i + 1;
  }
  // Nothing of a fixed name is left in the shared folder but the library's lock.
  for (const std::string& name : ts::List(ts::Temp_Folder())) EXPECT_EQ(name, "kvgob.lck");
}

}  // namespace
