/*
 * Checks the replacement of %NAME% in texts and the choice of the temporary folder by changing
 * this process's real environment, which the second test puts back.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using platform::Expand_Environment;

TEST(Environment, ExpansionHasTheWindowsSemantics) {
  platform::Set_Environment("GSL_TEST_A", "alpha");
  platform::Set_Environment("GSL_TEST_UNSET", nullptr);
  EXPECT_EQ(Expand_Environment("%GSL_TEST_A%"), "alpha");
  EXPECT_EQ(Expand_Environment("%gsl_test_a%\\x"), "alpha\\x");  // names ignore case
  EXPECT_EQ(Expand_Environment("%GSL_TEST_UNSET%"), "%GSL_TEST_UNSET%");
  // The percent sign that closes an unset name does not open the next one. Otherwise
  // "%GSL_TEST_A%" would match here and give "%GSL_TEST_UNSETalpha"; in the next line that name
  // has its own pair, so it expands.
  EXPECT_EQ(Expand_Environment("%GSL_TEST_UNSET%GSL_TEST_A%"), "%GSL_TEST_UNSET%GSL_TEST_A%");
  EXPECT_EQ(Expand_Environment("%GSL_TEST_UNSET%%GSL_TEST_A%"), "%GSL_TEST_UNSET%alpha");
  EXPECT_EQ(Expand_Environment("100%"), "100%");
  EXPECT_EQ(Expand_Environment("a%%b"), "a%%b");
}

// The one lookup of the temporary folder, with where it came from.
TEST(Environment, TempFolderTakesTempThenTmpThenTheFallback) {
  // The values are copied because getenv's pointer may not outlast a change to the environment,
  // and set[] tells an unset variable from an empty one.
  const char* names[] = {"TEMP", "TMP", "TMPDIR"};
  std::string saved[3];
  bool set[3];
  for (int i = 0; i < 3; ++i) {
    const char* value = std::getenv(names[i]);
    set[i] = value != nullptr;
    saved[i] = set[i] ? value : "";
  }
  // Null means unset. The folder ends in exactly one backslash, on POSIX too: "C:\Temp" gains one
  // and "C:\Temp\" stays as it is. An empty TMPDIR counts as unset.
  const struct {
    const char* temp;
    const char* tmp;
    const char* tmpdir;
    const char* folder;
    const char* source;
  } cases[] = {
      {"C:\\Temp", "D:\\tmp", "/x", "C:\\Temp\\", "set by TEMP"},
      {"C:\\Temp\\", nullptr, nullptr, "C:\\Temp\\", "set by TEMP"},
      {nullptr, "D:\\tmp", "/x", "D:\\tmp\\", "set by TMP, as TEMP is not set"},
#ifdef _WIN32
      {nullptr, nullptr, nullptr, "C:\\", "as neither TEMP nor TMP is set"},
#else
      {nullptr, nullptr, "/var/scratch", "/var/scratch\\",
       "set by TMPDIR, as neither TEMP nor TMP is set"},
      {nullptr, nullptr, "", "/tmp\\", "as none of TEMP, TMP and TMPDIR is set"},
      {nullptr, nullptr, nullptr, "/tmp\\", "as none of TEMP, TMP and TMPDIR is set"},
#endif
  };
  // All three variables are written for each row, so no value from the machine or the row before
  // can decide the result.
  for (const auto& c : cases) {
    platform::Set_Environment("TEMP", c.temp);
    platform::Set_Environment("TMP", c.tmp);
    platform::Set_Environment("TMPDIR", c.tmpdir);
    EXPECT_EQ(platform::Temp_Folder(), c.folder);
    EXPECT_EQ(platform::Temp_Folder_Described(),
              std::string("the temporary folder \"") + c.folder + "\" (" + c.source + ")");
  }
  for (int i = 0; i < 3; ++i) {
    platform::Set_Environment(names[i], set[i] ? saved[i].c_str() : nullptr);
  }
}
