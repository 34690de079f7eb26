#include "platform/encoding.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/link.h"
#include "platform/replace.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ts = testing_support;

namespace {
const std::string kCafe = "caf\xC3\xA9";                // é is in the Western code page
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本 is not

// A folder name of 260 characters: with the folder above it, the path is
// longer than the classic Windows limit.
std::string Long_Name() {
  return std::string(200, 'd') + "\\" + std::string(59, 'e');
}
}  // namespace

TEST(Encoding, Utf8AndUtf16RoundTrip) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"plain", u"plain"},
      {kCafe, u"caf\u00E9"},
      {kNihon, u"\u65E5\u672C"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},              // a pair of surrogates
      {"\xED\xA0\x80x", std::u16string{0xD800, u'x'}},  // a lone one, as Windows allows
      {"\xED\xBF\xBF", std::u16string{0xDFFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Utf16_Of(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(platform::Utf8_Of(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Encoding, BytesThatAreNoUtf8BecomeOneReplacementEach) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong
      {"\xE6\x97", u"\uFFFD\uFFFD"},                      // cut short
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond Unicode
      {"\x80", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Utf16_Of(c.utf8), c.utf16) << ts::To_Hex(c.utf8);
}

// Every file operation of the platform layer, in folders whose names the
// ANSI code page holds, does not hold, and that are longer than the classic
// limit. On POSIX the bytes pass through as they are.
TEST(Encoding, FilesAndFoldersUnderAnyName) {
  for (const std::string& name : {kCafe, kNihon, kNihon + "\\" + Long_Name()}) {
    ts::Folder root;
    const std::string folder = root / name + "\\";
    ASSERT_TRUE(platform::Make_Folders(folder)) << name;
    EXPECT_TRUE(platform::Is_Folder(folder));
    ASSERT_TRUE(platform::Replace_File(folder + kNihon + ".txt", "first"));
    ASSERT_TRUE(platform::Replace_File(folder + kNihon + ".txt", "second"));
    std::string bytes;
    ASSERT_TRUE(platform::Read_Whole_File(folder + kNihon + ".txt", bytes));
    EXPECT_EQ(bytes, "second");
    ASSERT_TRUE(platform::Copy_File(folder + kNihon + ".txt", folder + kCafe + ".txt"));
    ASSERT_TRUE(platform::Hard_Link(folder + kCafe + ".txt", folder + "link.txt"));
    EXPECT_TRUE(platform::Same_File(folder + kCafe + ".txt", folder + "link.txt"));
    ASSERT_TRUE(platform::Rename_File(folder + "link.txt", folder + kNihon + "2.txt"));
    EXPECT_EQ(ts::List(folder),
              (std::vector<std::string>{kCafe + ".txt", kNihon + ".txt", kNihon + "2.txt"}));
    std::string made;
    ASSERT_TRUE(platform::Make_Unique_Folder(folder, kNihon, made));
    EXPECT_TRUE(platform::Is_Folder(made));
    ASSERT_TRUE(platform::Delete_File(folder + kCafe + ".txt"));
    EXPECT_FALSE(platform::Path_Exists(folder + kCafe + ".txt"));
    EXPECT_TRUE(platform::Remove_Tree(folder));
    EXPECT_FALSE(platform::Path_Exists(folder));
    EXPECT_TRUE(platform::Remove_Tree(root.path()));
  }
}

TEST(Encoding, EnvironmentValuesKeepEveryCharacter) {
  const std::string long_value = std::string(5000, 'v') + kNihon;
  platform::Set_Environment("GSL_TEST_NAME", kNihon.c_str());
  platform::Set_Environment("GSL_TEST_LONG", long_value.c_str());
  EXPECT_EQ(platform::Expand_Environment("%GSL_TEST_NAME%\\" + kCafe), kNihon + "\\" + kCafe);
  EXPECT_EQ(platform::Expand_Environment("%GSL_TEST_LONG%"), long_value);
  platform::Set_Environment("GSL_TEST_NAME", nullptr);
  platform::Set_Environment("GSL_TEST_LONG", nullptr);
}

#ifdef _WIN32

TEST(Encoding, AnsiCodePageTexts) {
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are of the Western code page";
  EXPECT_EQ(platform::From_Ansi("caf\xE9"), kCafe);
  std::string ansi;
  EXPECT_TRUE(platform::To_Ansi(kCafe, ansi));
  EXPECT_EQ(ansi, "caf\xE9");
  EXPECT_FALSE(platform::To_Ansi(kNihon, ansi));
  EXPECT_FALSE(platform::To_Ansi("\xC4\x81", ansi));  // ā, which only approximates to a
  // The reason text: '?' for what has no place; bytes that are no UTF-8 stay.
  EXPECT_EQ(platform::To_Ansi_Lossy(kNihon + " " + kCafe + " \xFF"), "?? caf\xE9 \xFF");
}

TEST(Encoding, AnsiPathsFitTheCodePageOrAreShortNames) {
  ts::Folder root;
  const std::string cafe = root / kCafe + "\\";
  const std::string nihon = root / kNihon + "\\";
  ts::Make_Folder(cafe);
  ts::Make_Folder(nihon);
  ts::Write(nihon + "file.txt", "bytes");
  std::string ansi;
  ASSERT_TRUE(platform::Ansi_Path(cafe, ansi));
  EXPECT_EQ(platform::From_Ansi(ansi), cafe);  // the long form, which fits
  // The folder by its short name, with the file's own name after it; the
  // path names the same file, whether it exists yet or not.
  ASSERT_TRUE(platform::Ansi_Path(nihon + "file.txt", ansi)) << platform::Error();
  EXPECT_EQ(ts::Read(platform::From_Ansi(ansi)), "bytes");
  ASSERT_TRUE(platform::Ansi_Path(nihon + "new.txt", ansi)) << platform::Error();
  ts::Write(platform::From_Ansi(ansi), "new");
  EXPECT_EQ(ts::Read(nihon + "new.txt"), "new");
  // A name that neither fits nor exists has no short form: refused, with why.
  EXPECT_FALSE(platform::Ansi_Path(root / kNihon + "2\\x", ansi));
  EXPECT_NE(platform::Error().find("does not fit the system's code page"), std::string::npos)
      << platform::Error();
}

TEST(Encoding, LongPathsGetTheLongPathPrefix) {
  const std::string folder = "C:\\" + std::string(300, 'd');
  EXPECT_EQ(platform::Wide_Path("C:\\short\\name"), L"C:\\short\\name");
  EXPECT_EQ(platform::Wide_Path(folder), L"\\\\?\\" + platform::Wide(folder));
  // Forward slashes and dots are resolved first, as the prefix turns that off.
  EXPECT_EQ(platform::Wide_Path("C:/" + std::string(300, 'd') + "/x/../y"),
            L"\\\\?\\" + platform::Wide(folder + "\\y"));
  EXPECT_EQ(platform::Wide_Path("\\\\server\\share\\" + std::string(300, 'd')),
            L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'd'));
}

#endif
