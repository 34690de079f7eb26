#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/stream.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {
std::vector<std::string> Lines(const std::string& bytes, int size) {
  ts::Folder folder;
  ts::Write(folder / "in.txt", bytes);
  platform::InStream in = platform::InStream::Open(folder / "in.txt");
  platform::TextReader reader(in);
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<size_t>(size));
  while (reader.Read_Line(buffer.data(), size)) lines.push_back(buffer.data());
  return lines;
}
}  // namespace

// CR LF, LF and a CR alone each end a line, and each is read as one LF.
TEST(TextMode, ReadingTurnsEveryLineEndIntoLf) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines("a\r\nb\nc", 256), (V{"a\n", "b\n", "c"}));
  EXPECT_EQ(Lines("x\ry\r\r\n", 256), (V{"x\n", "y\n", "\n"}));
  EXPECT_EQ(Lines("x\r\r", 256), (V{"x\n", "\n"}));
  EXPECT_EQ(Lines("\n\r", 256), (V{"\n", "\n"}));
  EXPECT_EQ(Lines("", 256), V{});
}

TEST(TextMode, LinesAreReadAtMostSizeMinusOneCharactersAtATime) {
  // 254 characters after translation fit one read of a 255-byte limit.
  const std::string long_line(300, 'a');
  // A size of 255 leaves room for 254 characters and the null, so 300 - 254 = 46 are left for the
  // second read.
  const auto lines = Lines(long_line + "\r\nz\r\n", 255);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 254u);
  EXPECT_EQ(lines[1], std::string(46, 'a') + "\n");
  EXPECT_EQ(lines[2], "z\n");
  // The CR LF pair counts as one character.
  const auto exact = Lines(std::string(253, 'b') + "\r\n", 255);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0].size(), 254u);
}

TEST(TextMode, WritingTurnsLfIntoCrLf) {
  ts::Folder folder;
  {
    platform::OutStream out(platform::File::Create(folder / "out.txt"));
    platform::TextWriter writer(out);
    writer.Write("one\ntwo\n");
    writer.Printf("%s=%d\n", "three", 3);
    ASSERT_TRUE(out.Close());
  }
  EXPECT_EQ(ts::Read(folder / "out.txt"), "one\r\ntwo\r\nthree=3\r\n");
  EXPECT_EQ(platform::To_Text_Mode("a\nb"), "a\r\nb");
}
