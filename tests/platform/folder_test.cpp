#include "platform/folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/error.h"
#include "platform/fault.h"
#include "platform/file_state.h"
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
  std::filesystem::create_directory_symlink(platform::Native_Path(f / "outside"),
                                            platform::Native_Path(f / "tree\\link"));
#endif
  EXPECT_TRUE(platform::Remove_Tree(f / "tree"));
  EXPECT_FALSE(ts::Exists(f / "tree"));
  EXPECT_EQ(ts::Read(f / "outside\\kept"), "z");
  EXPECT_TRUE(platform::Remove_Tree(f / "tree"));  // nothing there is fine
#ifndef _WIN32
  // A link named with a separator at its end is still the link.
  std::filesystem::create_directory_symlink(platform::Native_Path(f / "outside"),
                                            platform::Native_Path(f / "link"));
  EXPECT_TRUE(platform::Remove_Tree(f / "link\\"));
  EXPECT_FALSE(ts::Exists(f / "link"));
  EXPECT_EQ(ts::Read(f / "outside\\kept"), "z");
#endif
}

#ifndef _WIN32
// One folder flush, two policies: before a commit point a folder that cannot
// be flushed is a failure with its reason; after one (the safe replacement's
// rename) it is none and leaves no reason behind.
TEST(Folder, FlushFailsBeforeACommitPointAndNotAfterOne) {
  ts::Folder f;
  const std::string missing = platform::Native_Path(f / "missing") + "/";
  platform::Clear_Error();
  EXPECT_TRUE(platform::Sync_Native_Folder(platform::Native_Path(f.path())));
  EXPECT_FALSE(platform::Sync_Native_Folder(missing));
  EXPECT_NE(platform::Error().find("missing"), std::string::npos) << platform::Error();
  platform::Clear_Error();
  platform::Sync_Native_Folder_After_Commit(missing);
  EXPECT_EQ(platform::Error(), "");
  // The hook makes the first fail, never the second.
  platform::Fail_Nth(platform::Op::Sync_Folder, 1);
  platform::Sync_Native_Folder_After_Commit(platform::Native_Path(f.path()));
  EXPECT_FALSE(platform::Sync_Native_Folder(platform::Native_Path(f.path())));
  platform::Clear_Failure();
  platform::Clear_Error();
}
#endif
