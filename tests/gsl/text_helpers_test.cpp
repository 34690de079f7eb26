/*
 * Each check feeds a short line or a few bytes to the gsl helpers and compares the result exactly.
 * The text checks work on strings in memory, while the byte checks write a small file and read it
 * through one stream, so each read starts where the last one stopped. Null, short and unclosed
 * input has a defined result here too.
 */
#include "gsl/toolkit/text_helpers.h"

#include <gtest/gtest.h>

#include "gsl/toolkit/bytes.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
using namespace gsl;

// Fields count from 0, and a comma or a space ends one, so "a, b" has an empty field 1 between the
// two and "b" as field 2.
TEST(TextHelpers, NthField) {
  struct Case {
    const char* line;
    int n;
    const char* field;
  };
  const Case cases[] = {
      {"a,b,c", 2, "c"},     {"a,,b", 2, "b"},        {"a,,b", 1, ""}, {"a,b", 5, ""},
      {"x,1.5\n", 1, "1.5"}, {"x,2.5\r\n", 1, "2.5"}, {"x,3", 1, "3"}, {"V1.0,N54 37.5", 2, "37.5"},
      {"a, b", 1, ""},       {"a, b", 2, "b"},        {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Nth_Field(c.line, c.n), c.field) << c.line << " " << c.n;
  EXPECT_EQ(Nth_Field(nullptr, 0), "");
}

TEST(TextHelpers, QuotedAndAttributeValues) {
  EXPECT_EQ(First_Quoted("<City Name=\"Tarvick\">"), "Tarvick");
  EXPECT_EQ(First_Quoted("a \"open"), "open");
  EXPECT_EQ(First_Quoted("none"), "");
  // Attributes count from 1, and the comma inside "1,2" does not split the value.
  const char* unit = "<Unit Type=\"x\" Position=\"1,2\" Angle=\"3\"/>";
  EXPECT_EQ(Nth_Attribute_Value(unit, 1), "x");
  EXPECT_EQ(Nth_Attribute_Value(unit, 2), "1,2");
  EXPECT_EQ(Nth_Attribute_Value(unit, 3), "3");
  EXPECT_EQ(Nth_Attribute_Value(unit, 4), "");
  EXPECT_EQ(Nth_Attribute_Value("a=\"unclosed", 1), "unclosed");
  EXPECT_EQ(Nth_Attribute_Value("a=", 1), "");
}

TEST(TextHelpers, LineStartsWith) {
  EXPECT_TRUE(Line_Starts_With("   </city>", "</City>"));
  EXPECT_TRUE(Line_Starts_With("\t\t<City Name=\"x\">", "<City"));
  EXPECT_FALSE(Line_Starts_With("<Cit", "<City"));
  EXPECT_TRUE(Line_Starts_With("anything", ""));
  EXPECT_TRUE(Line_Starts_With("\xC3\xA9<fin", "<FIN"));  // bytes 128 to 255 are skipped too
  EXPECT_TRUE(Line_Starts_With("@", "`"));                // bit 5 folding, not just letters
  EXPECT_FALSE(Line_Starts_With("<Count", "<Country"));
  EXPECT_FALSE(Line_Starts_With(nullptr, "x"));
}

TEST(TextHelpers, StripLineEnd) {
  char text[] = "abc\r\nmore";
  Strip_Line_End(text);
  EXPECT_STREQ(text, "abc");
  std::string s = "x\ny";
  Strip_Line_End(s);
  EXPECT_EQ(s, "x");
}

TEST(Bytes, LittleEndianReads) {
  ts::Folder folder;
  ts::Write(folder / "one", std::string(1, '\x07'));
  {
    platform::InStream in = platform::InStream::Open(folder / "one");
    // A missing byte counts as -1, not 0: 7 - 256 is -249, then -1 - 256 is -257, and four missing
    // bytes add up to -16843009.
    EXPECT_EQ(Read_U16_LE(in), 7 - 256);
    EXPECT_EQ(Read_U16_LE(in), -257);
    EXPECT_EQ(Read_U32_LE(in), -16843009);
  }
  ts::Write(folder / "four", ts::Hex("ff ff ff ff 78 56 34 12"));
  {
    platform::InStream in = platform::InStream::Open(folder / "four");
    EXPECT_EQ(Read_U32_LE(in), -1);
    EXPECT_EQ(Read_U32_LE(in), 0x12345678);
  }
}
