// A general file copy copies exactly the bytes the source has: one that
// shrinks during the copy fails it, and nothing padded with zeros is put in
// place.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/replace.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {

TEST(Copy, ASourceThatShrinksFailsTheCopyInsteadOfBeingPadded) {
  ts::Folder folder;
  const std::string source = folder / "source", target = folder / "target";
  ts::Write(source, std::string(100000, 'x'));
  ts::Write(target, "the target before");
  platform::File in = platform::File::Open_Read(source);
  ASSERT_TRUE(in.Is_Open());
  const int64_t size = in.Size();
  ts::Write(source, "short now");  // the same file, cut down
  {
    platform::Replacement replacement(target);
    ASSERT_TRUE(replacement.Ok());
    replacement.Out().Copy_Exactly(in, 0, static_cast<uint64_t>(size));
    EXPECT_FALSE(replacement.Commit());
    EXPECT_EQ(platform::Error_Kind_Of_Last(), platform::Error_Kind::Conflict) << platform::Error();
    EXPECT_NE(platform::Error().find("source\""), std::string::npos) << platform::Error();
  }
  EXPECT_EQ(ts::Read(target), "the target before");
  EXPECT_EQ(ts::List(folder.path()), (std::vector<std::string>{"source", "target"}));
}

}  // namespace
