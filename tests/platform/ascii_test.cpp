/*
 * Checks that case is folded for the ASCII letters alone, and how the comparisons built on that
 * differ. Text is compared without regard to case, game paths also take "/" and "\" as equal, and
 * native names follow the platform the test is built for. The comparison table runs each pair in
 * both orders, so a result that depends on the order fails.
 */
#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

// Only A to Z fold; every other byte, UTF-8 and the bytes a locale might
// fold included, stays as it is.
TEST(Ascii, FoldsOnlyCapitalsWhateverTheLocale) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  // Copied, because a later setlocale may overwrite the string that the pointer refers to.
  const std::string before = saved != nullptr ? saved : "C";
  for (const char* locale : {"C", "de_DE.UTF-8", "de_DE.ISO-8859-1"}) {
    // A locale that is not installed makes this call fail and leaves the current one in force, so
    // the checks still hold there but prove less.
    std::setlocale(LC_ALL, locale);
    // "@", "[", "`" and "{" are the direct neighbours of the two letter ranges and catch a bound
    // that is off by one.
    EXPECT_EQ(platform::Ascii_Lower(std::string("AZaz@[`{09 \xC3\x84\xC4\xD6")),
              "azaz@[`{09 \xC3\x84\xC4\xD6");
    // In ISO-8859-1 these two bytes are one letter in two cases.
    EXPECT_FALSE(platform::Same_Text_No_Case("\xC4", "\xE4"));
  }
  std::setlocale(LC_ALL, before.c_str());
}

TEST(Ascii, Comparisons) {
  const struct {
    const char* a;
    const char* b;
    bool text, game_path;
  } cases[] = {
      {"Base", "bASE", true, true},
      {"base", "bases", false, false},
      {"", "", true, true},
      {"@", "`", false, false},  // one bit apart, no letters
      {"[", "{", false, false},
      {"global_layer\\GSL.lib", "Global_Layer/gsl.LIB", false, true},
      {"a\\b", "a\\\\", false, false},
      {"a/b", "a\\b", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(platform::Same_Text_No_Case(c.a, c.b), c.text);
    EXPECT_EQ(platform::Same_Text_No_Case(c.b, c.a), c.text);
    EXPECT_EQ(platform::Same_Game_Path(c.a, c.b), c.game_path);
    EXPECT_EQ(platform::Same_Game_Path(c.b, c.a), c.game_path);
  }
#ifdef _WIN32
  EXPECT_TRUE(platform::Same_Native_Name("GSL.LIB", "gsl.lib"));
#else
  EXPECT_FALSE(platform::Same_Native_Name("GSL.LIB", "gsl.lib"));
#endif
  EXPECT_TRUE(platform::Same_Native_Name("gsl.lib", "gsl.lib"));
  EXPECT_FALSE(platform::Same_Native_Name("gsl.lib", "gsl.li"));
}

TEST(Ascii, PartsAndEnds) {
  EXPECT_TRUE(platform::Ends_With_No_Case("Readme.TXT", ".txt"));
  EXPECT_TRUE(platform::Ends_With_No_Case(".txt", ".TXT"));
  EXPECT_FALSE(platform::Ends_With_No_Case("txt", ".txt"));
  // The text must stand at the given position, it is not searched for: "EDITED" starts at 9, so 10
  // fails.
  EXPECT_TRUE(platform::Holds_No_Case("is being EDITED", 9, "edited"));
  EXPECT_FALSE(platform::Holds_No_Case("is being EDITED", 10, "edited"));
  EXPECT_FALSE(platform::Holds_No_Case("abc", 4, ""));  // past the end
  // Position 3 is the end of "abc", where an empty text still fits.
  EXPECT_TRUE(platform::Holds_No_Case("abc", 3, ""));
}
