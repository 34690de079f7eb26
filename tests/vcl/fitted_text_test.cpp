#include <gtest/gtest.h>

#include "vcl/backend.h"

using namespace vcl;

namespace {

// Fits when it has at most `n` characters (UTF-8).
std::function<bool(const std::string&)> At_Most(size_t n) {
  return [n](const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count <= n;
  };
}

}  // namespace

TEST(FittedText, PathsLoseTheirMiddleAndKeepTheirLastComponent) {
  const std::string path = "Game folder: C:\\Games\\Combat Sim\\Europe 1943\\CFS3";
  const struct {
    TEllipsisPosition position;
    size_t room;
    std::string shown;
  } cases[] = {
      {epPathEllipsis, 100, path},
      {epPathEllipsis, 31, "Game folder: C:\\Games\\C...\\CFS3"},
      {epPathEllipsis, 20, "Game folder:...\\CFS3"},
      {epPathEllipsis, 9, "G...\\CFS3"},
      {epPathEllipsis, 8, "...\\CFS3"},
      {epPathEllipsis, 5, "...S3"},
      {epEndEllipsis, 16, "Game folder: ..."},
      {epNone, 10, path},
  };
  for (const auto& c : cases) {
    const std::string shown = Fitted_Text(path, c.position, At_Most(c.room));
    EXPECT_EQ(shown, c.shown) << c.room;
    if (c.position != epNone) {
      EXPECT_TRUE(At_Most(c.room)(shown)) << shown;
    }
  }
  // Whole characters only: a name of the Japanese script is cut between
  // characters, never inside one.
  const std::string japanese = "/ゲーム/日本語のフォルダ/最後";
  const std::string shown = Fitted_Text(japanese, epPathEllipsis, At_Most(10));
  EXPECT_EQ(shown, "/ゲーム.../最後");
  // A folder that ends with a separator keeps its last name.
  EXPECT_EQ(Fitted_Text("/aaaaaaaa/bbbbbbbb/last/", epPathEllipsis, At_Most(14)), "/aaaa.../last/");
}
