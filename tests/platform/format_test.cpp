/*
 * Pins number formatting and parsing to exact results, including rounding, padding, overflow and
 * how much text a number takes up. Most cases are tables of input and expected output. The last
 * test repeats a few of them under a decimal-comma locale, because the C library's own conversions
 * change with the locale and these must not.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using platform::Format;
using platform::Parse_Double;
using platform::Parse_Int;

TEST(Format, ConversionsOfTheGameFormats) {
  struct Case {
    std::string got, want;
  };
  // The width is a minimum: %04f of 12.0 already has nine characters, so no zero is added. For
  // %5.5x the precision sets the digit count, and 189422 is 2e3ee in hexadecimal. A negative value
  // that rounds to zero keeps its sign, as in -0.00.
  const Case cases[] = {
      {Format("%f", 0.0), "0.000000"},
      {Format("%f", -5.8625), "-5.862500"},
      {Format("%0.2f", 22.0), "22.00"},
      {Format("%0.2f", -0.004), "-0.00"},
      {Format("%0.4f", 24.4416), "24.4416"},
      {Format("%0.1f", 0.05), "0.1"},  // 0.05 is slightly above one twentieth
      {Format("%0.1f", 0.25), "0.2"},  // exact ties go to even
      {Format("%04f", 12.0), "12.000000"},
      {Format("%6.2f|%-6.1f|%+f", 1.5, 2.25, 3.0), "  1.50|2.2   |+3.000000"},
      {Format("%08.3f", -1.5), "-001.500"},
      {Format("%.0f", 2.5), "2"},
      {Format("%f", 1e20), "100000000000000000000.000000"},
      {Format("%d|%5d|%-3d|%03d", -42, 7, 1, 5), "-42|    7|1  |005"},
      {Format("%5.5x.gob", 189422u), "2e3ee.gob"},
      {Format("%6.6x.gob", 0u), "000000.gob"},
      {Format("%X %u %lld", 255u, 4294967295u, -9000000000LL), "FF 4294967295 -9000000000"},
      {Format("%c%d* %f'", 'N', 54, 43.5), "N54* 43.500000'"},
      {Format("%s|%.3s|%5s|%%", "abc", "abcdef", "x"), "abc|abc|    x|%"},
      {Format("%e %g %g", 12345.678, 0.0001, 1e20), "1.234568e+04 0.0001 1e+20"},
      {Format("%f %f", INFINITY, -INFINITY), "inf -inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Parse, DoubleHasStrtodSemantics) {
  struct Case {
    const char* text;
    double value;
    int consumed;
  };
  // The consumed count includes leading blanks and the sign. An exponent without digits is left
  // unread, so 1e takes one character, and text without a number takes none. That count tells
  // 1e-999, a zero of six characters, from abc, a zero of none.
  const Case cases[] = {
      {"  -5.8625xyz", -5.8625, 9},
      {"+12.5e2", 1250.0, 7},
      {"0.000000", 0.0, 8},
      {".5", 0.5, 2},
      {"1.", 1.0, 2},
      {"1e", 1.0, 1},
      {"abc", 0.0, 0},
      {"", 0.0, 0},
      {"-", 0.0, 0},
      {"--5", 0.0, 0},
      {"0x10", 16.0, 4},
      {"\t\n 7", 7.0, 4},
      {"1e999", HUGE_VAL, 5},
      {"1e-999", 0.0, 6},
      {"22.00 22", 22.0, 5},
  };
  for (const Case& c : cases) {
    // Starts as null so that the difference below is right only if the parser sets it, even when
    // it reads nothing.
    const char* end = nullptr;
    EXPECT_EQ(Parse_Double(c.text, &end), c.value) << c.text;
    EXPECT_EQ(end - c.text, c.consumed) << c.text;
  }
  EXPECT_EQ(Parse_Double(nullptr), 0.0);
}

TEST(Parse, IntHasAtoiSemantics) {
  EXPECT_EQ(Parse_Int(" 12.9"), 12);
  EXPECT_EQ(Parse_Int("-10"), -10);
  EXPECT_EQ(Parse_Int("+7x"), 7);
  EXPECT_EQ(Parse_Int("0.000000"), 0);
  EXPECT_EQ(Parse_Int("x1"), 0);
  // Values beyond the int range stop at its nearest end instead of wrapping.
  EXPECT_EQ(Parse_Int("99999999999"), 2147483647);
  EXPECT_EQ(Parse_Int("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(Parse_Int(nullptr), 0);
}

TEST(Format, ADecimalCommaLocaleChangesNothing) {
  // The same locale goes by different names on different systems; the first one accepted is used.
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "de-DE"};
  const char* chosen = nullptr;
  for (const char* name : names) {
    if (setlocale(LC_ALL, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no decimal-comma locale installed";
  // Asks the C library itself whether the locale took effect, since a locale of that name might
  // still print a point.
  char probe[32];
  snprintf(probe, sizeof probe, "%0.1f", 1.5);
  const bool comma = std::string(probe) == "1,5";
  EXPECT_EQ(Format("%0.4f|%f", 37.5, -5.8625), "37.5000|-5.862500");
  EXPECT_EQ(Parse_Double("54.625"), 54.625);
  EXPECT_EQ(Parse_Double("1,5"), 1.0);
  // The locale belongs to the whole process, so it is restored before the skip below can leave the
  // test.
  setlocale(LC_ALL, "C");
  if (!comma) GTEST_SKIP() << chosen << " does not use a decimal comma";
}
