/*
 * Checks how a Windows command line is split into arguments, that the program can find its own
 * file, and that arguments set by hand take the place of those from main(). The splitting is given
 * plain strings, so its cases do not depend on how the test was started.
 */
#include "platform/cmdline.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/path.h"

using Args = std::vector<std::string>;

// The program name has its own rule: a backslash before a quote does not escape it there, while in
// later arguments it does. An empty line still gives one argument, an empty one.
TEST(CommandLine, SplitsAsWindowsDoes) {
  const struct {
    const char* line;
    Args expected;
  } cases[] = {
      {R"(tool.exe C:\Games\Sim)", {"tool.exe", R"(C:\Games\Sim)"}},
      {R"("C:\Program Files\Sim\tool.exe" "C:\Program Files\Sim")",
       {R"(C:\Program Files\Sim\tool.exe)", R"(C:\Program Files\Sim)"}},
      {"tool  \t a\tb  ", {"tool", "a", "b"}},
      {R"(tool "" x)", {"tool", "", "x"}},
      {R"(tool C:\Sim\\)", {"tool", R"(C:\Sim\\)"}},            // no quote: literal
      {R"(tool "C:\Sim\\")", {"tool", R"(C:\Sim\)"}},           // 2n: n, quote closes
      {R"(tool "C:\Sim\" next)", {"tool", R"(C:\Sim" next)"}},  // 2n + 1: a literal quote
      {R"(tool a\\\"b)", {"tool", R"(a\"b)"}},
      {R"(tool "say ""hi""" x)", {"tool", R"(say "hi")", "x"}},  // "" inside quotes
      {R"(tool ab"c d"e)", {"tool", "abc de"}},
      {R"("C:\a b\t.exe"rest x)", {R"(C:\a b\t.exerest)", "x"}},  // program: backslashes literal
      {"", {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Split_Windows_Command_Line(c.line), c.expected) << c.line;
  }
}

TEST(CommandLine, TheExecutablePathNamesThisProgram) {
  const std::string path = platform::Executable_Path();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(platform::Path_Exists(path));
  const std::string name = path.substr(platform::Folder_Part(path).size());
  // Only the start is compared, which leaves room for a suffix such as .exe.
  EXPECT_EQ(name.rfind("platform_cmdline_test", 0), 0u) << path;
}

TEST(CommandLine, SetArgumentsReplaceTheProcessOnes) {
  platform::Set_Command_Line_Arguments({"prog", "C:\\Games\\Sim"});
  EXPECT_EQ(platform::Command_Line_Arguments(), (Args{"prog", "C:\\Games\\Sim"}));
  char a0[] = "other";
  char* argv[] = {a0, nullptr};
  // Called after the list was set, so a version in which the last call wins would return "other"
  // and fail.
  platform::Record_Main_Arguments(1, argv);  // a set list wins over main()'s
  EXPECT_EQ(platform::Command_Line_Arguments(), (Args{"prog", "C:\\Games\\Sim"}));
}
