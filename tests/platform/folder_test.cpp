/*
 * Exercises creating, recognising and removing folders inside a temporary test folder. The cases
 * also pin what happens when a path already exists, is a file or has no parent.
 */
#include "platform/folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

TEST(Folder, MakesNestedFoldersAndTellsFoldersFromFiles) {
  ts::Folder f;
  EXPECT_TRUE(platform::Make_Folders(f / "a\\b\\c"));
  EXPECT_TRUE(platform::Is_Folder(f / "a\\b\\c"));
  EXPECT_TRUE(platform::Make_Folders(f / "a\\b"));  // already there
  ts::Write(f / "a\\file", "x");
  EXPECT_FALSE(platform::Is_Folder(f / "a\\file"));
  EXPECT_FALSE(platform::Make_Folders(f / "a\\file"));  // a file stands there
  EXPECT_FALSE(platform::Is_Folder(f / "missing"));
}

TEST(Folder, UniqueFoldersAreNewEachTime) {
  ts::Folder f;
  std::string first, second;
  ASSERT_TRUE(platform::Make_Unique_Folder(f.path(), "run-", first));
  ASSERT_TRUE(platform::Make_Unique_Folder(f.path(), "run-", second));
  EXPECT_NE(first, second);
  // Compares the prefix only: the 4 is the length of run-, and whatever follows it is free to
  // differ between calls.
  EXPECT_EQ(first.compare(0, f.path().size() + 4, f.path() + "run-"), 0) << first;
  EXPECT_TRUE(platform::Is_Folder(first));
  EXPECT_EQ(ts::List(f.path()).size(), 2u);
  std::string none;
  // Unlike Make_Folders, this call does not create a missing parent, and on failure the output
  // string stays empty.
  EXPECT_FALSE(platform::Make_Unique_Folder(f / "missing\\below", "run-", none));
  EXPECT_TRUE(none.empty());
}

TEST(Folder, RemoveTreeTakesEverythingBelowButNothingALinkPointsAt) {
  ts::Folder f;
  ASSERT_TRUE(platform::Make_Folders(f / "tree\\sub"));
  ts::Write(f / "tree\\sub\\file", "x");
  ts::Write(f / "tree\\top", "y");
  ts::Make_Folder(f / "outside");
  ts::Write(f / "outside\\kept", "z");
#ifndef _WIN32
  // The link sits inside the tree but leads out of it, so a removal that followed it would delete
  // outside\kept.
  std::filesystem::create_directory_symlink(platform::Native_Path(f / "outside"),
                                            platform::Native_Path(f / "tree\\link"));
#endif
  EXPECT_TRUE(platform::Remove_Tree(f / "tree"));
  EXPECT_FALSE(ts::Exists(f / "tree"));
  EXPECT_EQ(ts::Read(f / "outside\\kept"), "z");
  EXPECT_TRUE(platform::Remove_Tree(f / "tree"));  // nothing there is fine
}
