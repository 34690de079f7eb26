// Test program entry: every test program gets a temporary folder of its own
// (TEMP and TMP point at it), so that programs run in parallel never share
// the library's fixed scratch names.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/env.h"
#include "platform/folder.h"
#include "tests/support/testing.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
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
