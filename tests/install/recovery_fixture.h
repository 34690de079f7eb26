// What the recovery tests share: a game folder with a folder beside it that
// no journal may reach.
#pragma once

#include <map>
#include <string>

#include "platform/path.h"
#include "tests/support/testing.h"

namespace install::recovery_testing {

namespace ts = testing_support;
using Files = std::map<std::string, std::string>;

inline std::string Native(const std::string& path) {
  return platform::Native_Path(path);
}

// A game folder and, beside it, a folder outside it that a forged journal
// must never reach.
struct Layout {
  ts::Folder root;
  std::string game = root / "game\\";
  std::string outside = root / "outside\\";
  Layout() {
    ts::Make_Folder(game);
    ts::Make_Folder(game + "global_layer");
    ts::Make_Folder(game + "Facilities");
    ts::Make_Folder(outside);
    ts::Write(game + "global_layer\\gsl.lib", "the library");
    ts::Write(game + "qclocations.xml", "the locations\r\n");
    ts::Write(game + "mynotes.txt", "the player's notes");
    ts::Write(outside + "outside.txt", "a file outside the game folder");
  }
  Files Inside() const { return ts::Contents(game); }
  Files Outside() const { return ts::Contents(outside); }
};

}  // namespace install::recovery_testing
