/*
 * Runs Parse_Arguments over a table of command lines and compares the action, folder and error
 * text it gives.
 */
#include "app/arguments.h"

#include <gtest/gtest.h>

TEST(Arguments, FolderOptionsAndUsageErrors) {
  // The first word is the program's name. After "--" a word is a folder even if it starts with a
  // dash, and so is a second "--", which makes the last row a case of two folders. A single "-" is
  // a folder too.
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
      {{"tool", "--install"}, Arguments::kUsage, "", "unknown option: --install"},
      {{"tool", "C:\\A", "C:\\B"}, Arguments::kUsage, "", "more than one game folder"},
      {{"tool", "--", "--help"}, Arguments::kRun, "--help", ""},
      {{"tool", "--", "-dash"}, Arguments::kRun, "-dash", ""},
      {{"tool", "-"}, Arguments::kRun, "-", ""},
      {{"tool", "--", "a", "--"}, Arguments::kUsage, "", "more than one game folder"},
  };
  for (const auto& c : cases) {
    const Arguments parsed = Parse_Arguments(c.arguments);
    const std::string shown = c.arguments.size() > 1 ? c.arguments[1] : "(none)";
    EXPECT_EQ(parsed.action, c.action) << shown;
    // A folder has meaning only for a run, so the other rows leave it unchecked.
    if (c.action == Arguments::kRun) {
      EXPECT_EQ(parsed.folder, c.folder) << shown;
    }
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << shown << ": " << parsed.error;
  }
}
