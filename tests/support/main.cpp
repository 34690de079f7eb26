// Test program entry: every test program gets a temporary folder of its own
// (TEMP and TMP point at it), so that programs run in parallel never share
// the library's fixed scratch names.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/env.h"
#include "tests/support/testing.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::remove_all(fs::current_path() / "cases");
  fs::create_directories(fs::current_path() / "temp");
  const std::string temp = testing_support::Temp_Folder();
  platform::Set_Environment("TEMP", temp.c_str());
  platform::Set_Environment("TMP", temp.c_str());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
