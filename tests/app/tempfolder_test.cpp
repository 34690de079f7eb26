/*
 * Checks how TTempFolder picks its path: from TEMP, else from TMP, else from a fallback of the
 * platform. Each test first sets the scene and then builds the component, whose Path() is
 * compared. The last test also compares a folder listing taken before the component's life with
 * one taken after it.
 */
#include "app/tempfolder.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

TEST(TempFolder, TakesTempThenTmpWithOneTrailingBackslash) {
  ts::Temp_Environment_Guard guard;
  const struct {
    const char* temp;
    const char* tmp;
    const char* path;
  } cases[] = {
      {"C:\\Temp", "D:\\tmp", "C:\\Temp\\"},
      {"C:\\Temp\\", nullptr, "C:\\Temp\\"},
      {nullptr, "D:\\tmp", "D:\\tmp\\"},
  };
  for (const auto& c : cases) {
    platform::Set_Environment("TEMP", c.temp);
    platform::Set_Environment("TMP", c.tmp);
    TTempFolder folder(nullptr);
    EXPECT_EQ(folder.Path(), c.path);
  }
}

TEST(TempFolder, WithNeitherVariableSet) {
  ts::Temp_Environment_Guard guard;
  platform::Set_Environment("TEMP", nullptr);
  platform::Set_Environment("TMP", nullptr);
#ifdef _WIN32
  // The library's folder, where its scratch files go too.
  EXPECT_EQ(TTempFolder(nullptr).Path(), "C:\\");
#else
  // The POSIX folder for temporary files, never the unexpanded text.
  const char* saved = getenv("TMPDIR");
  // Copied before the variable is changed, since setting it may invalidate the pointer that getenv
  // returned; afterwards saved is only compared with null.
  const std::string tmpdir = saved != nullptr ? saved : "";
  platform::Set_Environment("TMPDIR", "/var/scratch");
  EXPECT_EQ(TTempFolder(nullptr).Path(), "/var/scratch\\");
  platform::Set_Environment("TMPDIR", nullptr);
  EXPECT_EQ(TTempFolder(nullptr).Path(), "/tmp\\");
  platform::Set_Environment("TMPDIR", saved != nullptr ? tmpdir.c_str() : nullptr);
#endif
}

TEST(TempFolder, TouchesNothingOnDisk) {
  ts::Write(ts::Temp_Folder() + "keep.me", "x");
  const std::vector<std::string> before = ts::List(ts::Temp_Folder());
  {
    // The owner deletes the component at the end of this block, so the second listing covers its
    // destructor too.
    vcl::TComponent owner(nullptr);
    TTempFolder* folder = new TTempFolder(&owner);
    EXPECT_EQ(folder->Path(), ts::Temp_Folder());
  }
  EXPECT_EQ(ts::List(ts::Temp_Folder()), before);
}
