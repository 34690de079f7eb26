/*
 * Checks how a command line is parsed and how the usage text is laid out. The first test feeds a
 * table of argument lists to Parse_Arguments and compares action, folder and error, then parses
 * one longer command that sets the remaining values. The second test walks the terminal and
 * message box texts line by line and looks for the options in both.
 */
#include "app/arguments.h"

#include <gtest/gtest.h>

TEST(Arguments, FolderOptionsAndUsageErrors) {
  // The first argument stands for the program's name. Neighbouring rows show where a rule turns:
  // "--help" is an option but a folder after "--", a lone "-" is a folder, and "--install" may be
  // repeated but not joined with "--remove".
  const struct {
    std::vector<std::string> arguments;
    Arguments::Action action;
    std::string folder;
    std::string error;
  } cases[] = {
      {{"tool"}, Arguments::kRun, "", ""},
      {{"tool", ""}, Arguments::kRun, "", ""},
      {{"tool", "C:\\Games\\Sim"}, Arguments::kRun, "C:\\Games\\Sim", ""},
      {{"tool", "--help"}, Arguments::kHelp, "", ""},
      {{"tool", "C:\\Sim", "-h"}, Arguments::kHelp, "", ""},
      {{"tool", "--version"}, Arguments::kVersion, "", ""},
      {{"tool", "-x"}, Arguments::kUsage, "", "unknown option: -x"},
      {{"tool", "--instal"}, Arguments::kUsage, "", "unknown option: --instal"},
      {{"tool", "C:\\A", "C:\\B"}, Arguments::kUsage, "", "more than one game folder"},
      {{"tool", "--", "--help"}, Arguments::kRun, "--help", ""},
      {{"tool", "--", "-dash"}, Arguments::kRun, "-dash", ""},
      {{"tool", "-"}, Arguments::kRun, "-", ""},
      {{"tool", "--", "a", "--"}, Arguments::kUsage, "", "more than one game folder"},
      // Scripted commands.
      {{"tool", "--install", "C:\\Sim"}, Arguments::kInstall, "C:\\Sim", ""},
      {{"tool", "C:\\Sim", "--remove", "--quiet"}, Arguments::kRemove, "C:\\Sim", ""},
      {{"tool", "--install", "--install"}, Arguments::kInstall, "", ""},
      {{"tool", "--install", "--remove"}, Arguments::kUsage, "", "exclude each other"},
      {{"tool", "--quiet", "C:\\Sim"}, Arguments::kUsage, "", "--quiet goes with --install"},
      {{"tool", "--log"}, Arguments::kUsage, "", "--log needs a log file"},
      {{"tool", "--log="}, Arguments::kUsage, "", "--log needs a log file"},
      {{"tool", "--package"}, Arguments::kUsage, "", "--package needs a package folder"},
      {{"tool", "--", "--install"}, Arguments::kRun, "--install", ""},
  };
  for (const auto& c : cases) {
    const Arguments parsed = Parse_Arguments(c.arguments);
    std::string shown;
    for (size_t i = 1; i < c.arguments.size(); ++i) shown += c.arguments[i] + " ";
    EXPECT_EQ(parsed.action, c.action) << shown;
    // The folder is compared only for actions that work on one, so the row with "C:\\Sim" and "-h"
    // does not fix what the folder holds.
    if (c.action == Arguments::kRun || c.action == Arguments::kInstall ||
        c.action == Arguments::kRemove) {
      EXPECT_EQ(parsed.folder, c.folder) << shown;
    }
    // The table gives just a part of the message, so the wording around it may change without
    // breaking a row.
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << shown << ": " << parsed.error;
  }
  // The values of --package and --log, apart or joined by "=".
  const Arguments both = Parse_Arguments(
      {"tool", "--remove", "--log=C:\\l.txt", "--package", "C:\\P", "--quiet", "C:\\G"});
  // The value after --package must not be taken for the game folder: C:\\P and C:\\G would then be
  // two folders, and the action would be kUsage.
  EXPECT_EQ(both.action, Arguments::kRemove);
  EXPECT_EQ(both.log, "C:\\l.txt");
  EXPECT_EQ(both.package, "C:\\P");
  EXPECT_TRUE(both.quiet);
  EXPECT_EQ(both.folder, "C:\\G");
}

// The usage fits a terminal of 80 columns; the message box's has no line
// broken inside a sentence, so the box wraps it evenly.
TEST(Arguments, TheUsageIsLaidOutForATerminalAndForABox) {
  const std::string usage = Usage_Text();
  size_t start = 0;
  for (size_t end = usage.find('\n'); end != std::string::npos; end = usage.find('\n', start)) {
    // The difference leaves out the line feed itself, so 79 visible characters pass and 80 fail.
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    start = end + 1;
  }
  for (const char* option : {"--install", "--remove", "--quiet", "--log FILE", "--package"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_NE(Usage_Box_Text().find(option), std::string::npos) << option;
  }
  const std::string box = Usage_Box_Text();
  for (size_t at = box.find('\n'); at != std::string::npos; at = box.find('\n', at + 1)) {
    // Every line ends a sentence, a heading or an option's text.
    const char before = box[at - 1];
    // A line feed before a line feed is an empty line: in "A.\n\nB" the first follows the full
    // stop and the second follows the first, so both pass.
    EXPECT_TRUE(before == '.' || before == ']' || before == '\n') << box.substr(0, at);
  }
}
