/*
 * Checks how the platform layer treats path text and finds files, mostly through helpers that
 * write and read in a fresh folder. Paths come with backslashes, slashes or both, and the case of
 * names is varied where the file system itself tells cases apart. Names that Windows reserves are
 * tested twice: first as plain text, then through a library routine that must leave the folder
 * empty.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "gsl/gsl.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

TEST(Paths, TrailingSeparatorIsAddedOnce) {
  EXPECT_EQ(platform::With_Trailing_Separator("C:\\Games\\Sim"), "C:\\Games\\Sim\\");
  EXPECT_EQ(platform::With_Trailing_Separator("C:\\Games\\Sim\\"), "C:\\Games\\Sim\\");
  EXPECT_EQ(platform::With_Trailing_Separator(""), "\\");
  EXPECT_EQ(platform::Folder_Part("C:\\Games\\Sim\\tool.exe"), "C:\\Games\\Sim\\");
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
  // Both files are made with plain streams on the native path, so that no lookup that ignores case
  // can fold the second name into the first.
  const std::string native = platform::Native_Path(folder.path());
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
  // The doubled separator collapses into one and the trailing one stays.
  EXPECT_EQ(platform::Native_Path("a\\\\b\\"), "a/b/");
}
#endif

// Names no file can have on Windows, refused on every platform.
TEST(Paths, UnportableNames) {
  for (const char* name :
       {"CON", "con", "Con.xml", "PRN.txt", "aux", "NUL.tar.gz", "COM1", "com9.gob", "LPT1",
        "lpt5.dat", "CON .xml", "name.", "name ", "x.xml."}) {
    EXPECT_FALSE(platform::Unportable_Name(name).empty()) << name;
  }
  // Near misses of the rule: COM needs exactly one digit from 1 to 9, and "." and ".." escape the
  // ban on a trailing dot.
  for (const char* name : {"CONX", "console.xml", "COM0", "COM10", "LPT", "xCON", "nul_1.xml",
                           "port_tarvick_1.xml", ".", "..", ".gsl-lock", ""}) {
    EXPECT_EQ(platform::Unportable_Name(name), "") << name;
  }
}

// A routine that would write a file of such a name refuses before it
// writes, with the name in the reason.
TEST(Paths, WritingAnUnportableNameIsRefused) {
  ts::Folder f;
  for (const char* name : {"CON.gob", "aux", "Nul.gob", "com3.gob", "out.gob.", "out.gob "}) {
    EXPECT_EQ(GSL_Create_Empty_Gob("00000.gob", (f / name).c_str()), 0) << name;
    EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_INVALID_VALUE) << name << ": " << GSL_Last_Error();
  }
  EXPECT_EQ(ts::List(f.path()), std::vector<std::string>{});
}
