/*
 * Covers path text handling and, outside Windows, how paths with backslashes and any letter case
 * are matched to the names on disk. The tests write through one spelling and read or list through
 * another, so a wrong match shows up as missing or different contents.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/file.h"
#include "platform/path.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

TEST(Paths, TrailingSeparatorIsAddedOnce) {
  EXPECT_EQ(platform::With_Trailing_Separator("C:\\Games\\Sim"), "C:\\Games\\Sim\\");
  EXPECT_EQ(platform::With_Trailing_Separator("C:\\Games\\Sim\\"), "C:\\Games\\Sim\\");
  EXPECT_EQ(platform::With_Trailing_Separator(""), "\\");
  EXPECT_EQ(platform::Folder_Part("C:\\Games\\Sim\\tool.exe"), "C:\\Games\\Sim\\");
  // A bare file name has no folder part, and the result is empty rather than a dot or a separator.
  EXPECT_EQ(platform::Folder_Part("tool.exe"), "");
}

#ifndef _WIN32
TEST(Paths, BothSeparatorsAndAnyCaseReachTheSameFile) {
  ts::Folder folder;
  ts::Make_Folder(folder / "global_layer");
  ts::Write(folder / "global_layer/gsl.lib", "library");
  EXPECT_EQ(ts::Read(folder / "global_layer\\gsl.lib"), "library");
  EXPECT_EQ(ts::Read(folder / "Global_Layer\\GSL.LIB"), "library");
  EXPECT_EQ(ts::Read(folder / "GLOBAL_LAYER/gsl.lib"), "library");
}

TEST(Paths, ExactNameWinsOverACaseVariant) {
  ts::Folder folder;
  const std::string native = platform::Native_Path(folder.path());
  // Both files are created under their native names, because a lookup that ignores case could take
  // the second name for the first file.
  std::ofstream(native + "data.txt") << "lower";
  std::ofstream(native + "DATA.txt") << "upper";
  EXPECT_EQ(ts::Read(folder / "DATA.txt"), "upper");
  EXPECT_EQ(ts::Read(folder / "data.txt"), "lower");
}

TEST(Paths, NewFileInACaseVariantFolderLandsInTheExistingFolder) {
  ts::Folder folder;
  ts::Make_Folder(folder / "facilities");
  ts::Write(folder / "Facilities\\port.xml", "x");
  EXPECT_EQ(ts::List(folder / "facilities"), std::vector<std::string>{"port.xml"});
  // Doubled separators become one, while the trailing one survives.
  EXPECT_EQ(platform::Native_Path("a\\\\b\\"), "a/b/");
}
#endif
