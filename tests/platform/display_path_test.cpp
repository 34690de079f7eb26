/*
 * Checks how paths are spelled for people, with one table for each platform, and how text is added
 * to a log file in a scratch folder.
 */
#include "platform/display_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/append.h"
#include "platform/error.h"
#include "platform/file.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

// Paths as people read them: absolute, the platform's separators, dots
// resolved by name, no separator at the end.
TEST(DisplayPath, AbsoluteWithThePlatformsSeparators) {
  // Relative names are resolved against the current folder, which differs from run to run, so the
  // expected text is built from it.
  const std::string here = std::filesystem::current_path().string();
#ifdef _WIN32
  const struct {
    std::string given, shown;
  } cases[] = {
      {"C:\\Games\\Sim", "C:\\Games\\Sim"},
      {"C:/Games/Sim/", "C:\\Games\\Sim"},
      {"C:\\Games\\.\\Sim\\..\\Sim2\\\\", "C:\\Games\\Sim2"},
      {"C:\\", "C:\\"},
      {"game", here + "\\game"},
  };
#else
  // A backslash separates here too, and ".." at the root stays at the root. In "./a/../game\x" the
  // "a" is cancelled by name, so it need not exist, leaving here + "/game/x".
  const struct {
    std::string given, shown;
  } cases[] = {
      {"/games/sim", "/games/sim"},
      {"/games\\sim\\", "/games/sim"},
      {"/games/./sim/../sim2//", "/games/sim2"},
      {"/", "/"},
      {"/..", "/"},
      {"game", here + "/game"},
      {"./a/../game\\x", here + "/game/x"},
      {"/games/日本/x", "/games/日本/x"},
  };
#endif
  for (const auto& c : cases) EXPECT_EQ(platform::Display_Path(c.given), c.shown) << c.given;
}

// A log is appended to, never truncated; what is not a plain file is refused.
TEST(AppendToFile, AppendsAndRefusesWhatIsNoFile) {
  ts::Folder folder;
  const std::string log = folder / "a.log";
  ASSERT_TRUE(platform::Append_To_File(log, "one\n")) << platform::Error();
  ASSERT_TRUE(platform::Append_To_File(log, "two\n")) << platform::Error();
  EXPECT_EQ(ts::Read(log), "one\ntwo\n");
  EXPECT_FALSE(platform::Append_To_File(folder.path(), "x"));
  EXPECT_NE(platform::Error().find("log file"), std::string::npos) << platform::Error();
  // A missing parent folder is a failure, and the call must not create that folder on the way.
  EXPECT_FALSE(platform::Append_To_File(folder / "missing\\a.log", "x"));
  EXPECT_FALSE(ts::Exists(folder / "missing"));
}
