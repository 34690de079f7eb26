#include "platform/replace.h"

#include <gtest/gtest.h>

#include "platform/fault.h"
#include "tests/support/testing.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ts = testing_support;
using platform::Op;

TEST(Replace, WritesANewFileAndReplacesAnOldOne) {
  ts::Folder folder;
  EXPECT_TRUE(platform::Replace_File(folder / "new.bin", "fresh"));
  EXPECT_EQ(ts::Read(folder / "new.bin"), "fresh");
  EXPECT_TRUE(platform::Replace_File(folder / "new.bin", "second"));
  EXPECT_EQ(ts::Read(folder / "new.bin"), "second");
  EXPECT_EQ(ts::List(folder.path()), std::vector<std::string>{"new.bin"});
}

TEST(Replace, AFailureAtAnyStepLeavesTheTargetAndNoStrayFile) {
  ts::Fault_Guard guard;
  ts::Folder folder;
  const std::string big(300000, 'n');  // several writes
  int failures = 0;
  for (int k = 1; k < 50; ++k) {
    ts::Write(folder / "target", "old contents");
    platform::Fail_Nth(Op::Any, k);
    const bool ok = platform::Replace_File(folder / "target", big);
    const int counted = platform::Operations_Counted();
    platform::Clear_Failure();
    EXPECT_EQ(ts::List(folder.path()), std::vector<std::string>{"target"}) << "k=" << k;
    if (ok) {
      EXPECT_EQ(ts::Read(folder / "target"), big);
      EXPECT_LT(counted, k) << "a failure that was injected went unnoticed";
      break;
    }
    ++failures;
    EXPECT_EQ(ts::Read(folder / "target"), "old contents") << "k=" << k;
  }
  EXPECT_GE(failures, 4);  // create, at least two writes, flush, rename
}

TEST(Replace, AMissingFolderIsAFailure) {
  ts::Folder folder;
  EXPECT_FALSE(platform::Replace_File(folder / "none\\file", "x"));
}

#ifndef _WIN32
TEST(Replace, ReadOnlyTargetIsRefusedAndModeIsKept) {
  ts::Folder folder;
  ts::Write(folder / "ro", "keep");
  ASSERT_EQ(chmod((folder.path().substr(0, folder.path().size() - 1) + "/ro").c_str(), 0444), 0);
  EXPECT_FALSE(platform::Replace_File(folder / "ro", "new"));
  EXPECT_EQ(ts::Read(folder / "ro"), "keep");

  ts::Write(folder / "rw", "a");
  const std::string rw = folder.path().substr(0, folder.path().size() - 1) + "/rw";
  ASSERT_EQ(chmod(rw.c_str(), 0640), 0);
  EXPECT_TRUE(platform::Replace_File(folder / "rw", "b"));
  struct stat st;
  ASSERT_EQ(stat(rw.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Replace, ASymbolicLinkKeepsPointingAtTheReplacedFile) {
  ts::Folder folder;
  const std::string base = folder.path().substr(0, folder.path().size() - 1);
  ts::Make_Folder(folder / "real");
  ts::Write(folder / "real\\data", "old");
  ASSERT_EQ(symlink((base + "/real/data").c_str(), (base + "/link").c_str()), 0);
  EXPECT_TRUE(platform::Replace_File(folder / "link", "new"));
  struct stat st;
  ASSERT_EQ(lstat((base + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ts::Read(folder / "real\\data"), "new");
  EXPECT_EQ(ts::List(folder / "real"), std::vector<std::string>{"data"});
}
#endif
