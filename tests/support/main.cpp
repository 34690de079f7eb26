// Test program entry: every test program gets a temporary folder of its own
// (TEMP and TMP point at it), so that programs run in parallel never share
// the library's fixed scratch names. A run of one case alone (CTest runs the
// cases of the long programs each as a test of its own, several at once)
// works in a folder of its own, named for the case, below the working folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/env.h"
#include "platform/folder.h"
#include "platform/hash.h"
#include "tests/support/testing.h"

namespace {

// The case that --gtest_filter names when it names exactly one; "" otherwise.
// Not in the child process of a death test, which works where its parent
// does.
std::string One_Case(int argc, char** argv) {
  const std::string flag = "--gtest_filter=";
  std::string one;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--gtest_internal_run_death_test", 0) == 0) return std::string();
    if (arg.rfind(flag, 0) != 0) continue;
    const std::string filter = arg.substr(flag.size());
    one = filter.find_first_of("*?:-") == std::string::npos ? filter : std::string();
  }
  return one;
}

// Where a run of one case works, for the processes it starts too.
constexpr char kCaseFolder[] = "GSL_TEST_CASE_FOLDER";

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string one_case = One_Case(argc, argv);
  if (!one_case.empty()) {
    // A short name, so that the paths the tests make grow by little.
    const fs::path folder =
        fs::current_path() /
        ("case-" + platform::Hex64(platform::Hash_Bytes(one_case)).substr(0, 8));
    fs::create_directories(folder);
    platform::Set_Environment(kCaseFolder, folder.string().c_str());
    fs::current_path(folder);
  } else if (const char* inherited = std::getenv(kCaseFolder)) {
    fs::current_path(inherited);
  }
  // Through the platform layer, which also removes what a test left at paths
  // longer than the classic Windows limit.
  platform::Remove_Tree((fs::current_path() / "cases").string());
  fs::create_directories(fs::current_path() / "temp");
  const std::string temp = testing_support::Temp_Folder();
  platform::Set_Environment("TEMP", temp.c_str());
  platform::Set_Environment("TMP", temp.c_str());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
