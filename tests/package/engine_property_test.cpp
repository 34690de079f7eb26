// The install engine on random packages and random games, from fixed seeds:
// Install then Remove gives the game back byte for byte, and A and B
// installed then A removed gives what B alone gives.
#include <gtest/gtest.h>

#include <random>

#include "gsl/gsl.h"
#include "package/install.h"
#include "platform/format.h"
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
namespace pf = package_fixtures;

namespace {

using Files = std::map<std::string, std::string>;

std::string Fac(const std::string& id, const std::string& name, double lat, double lon, int qc,
                int csv) {
  return platform::Format(
      "Norway\nVik %s\nVik %s\n%s\n\n%s\n%d\n%d\n%.5f\n%.5f\n0\n0.0\nCFS3Europe\n", id.c_str(),
      id.c_str(), id.c_str(), name.c_str(), qc, csv, lat, lon);
}

// Positions near the demo game's tiles (so that packages share tiles with
// it and with each other) or anywhere (new tiles).
double Near(std::mt19937& random, double at, double spread) {
  return at + std::uniform_real_distribution<double>(-spread, spread)(random);
}

struct Random_Package {
  std::string folder;
  std::string name;
};

// A package of one to four facilities, some with quick-combat lines and
// table rows, and up to two definitions.
Random_Package Make_Package(std::mt19937& random, const std::string& folder,
                            const std::string& name, const std::string& prefix) {
  const int facilities = 1 + static_cast<int>(random() % 4);
  std::string ini = "[package]\nname = " + name +
                    "\nversion = 1\ndescription = random\ncheck_id = " + prefix + "0\n";
  ts::Make_Folder(folder);
  ts::Make_Folder(folder + "\\Facilities");
  ts::Write(folder + "\\package.ini", ini);
  for (int i = 0; i < facilities; ++i) {
    const bool near_demo = random() % 2 == 0;
    const double lat = near_demo ? Near(random, 49.5, 0.05) : Near(random, 20, 40);
    const double lon = near_demo ? Near(random, 1.2, 0.05) : Near(random, 0, 120);
    const std::string id = prefix + std::to_string(i);
    ts::Write(folder + "\\" + id + ".fac",
              Fac(id, "airbase_" + id, lat, lon, static_cast<int>(random() % 2),
                  static_cast<int>(random() % 2)));
  }
  const int definitions = static_cast<int>(random() % 3);
  for (int i = 0; i < definitions; ++i) {
    ts::Write(folder + "\\Facilities\\port_" + prefix + std::to_string(i) + ".xml",
              "<Facility Type=\"\" Flags=\"isShipyard\">\n<!-- " + name + " -->\n</Facility>\n");
  }
  return Random_Package{folder, name};
}

// The demo game with a few facilities of its own, and maybe a user's file
// where a package will write a definition.
void Make_Game(std::mt19937& random, const std::string& game, const std::string& work) {
  pf::Copy_Tree(pf::Source("demo\\game"), game);
  const int own = static_cast<int>(random() % 3);
  for (int i = 0; i < own; ++i) {
    const std::string id = "gm" + std::to_string(i);
    const std::string fac = work + "\\own.fac";
    ts::Write(fac, Fac(id, "tower_" + id, Near(random, 49.5, 0.05), Near(random, 1.2, 0.05),
                       static_cast<int>(random() % 2), static_cast<int>(random() % 2)));
    ASSERT_GE(GSL_Add_FAC(game.c_str(), fac.c_str()), 1);
  }
  if (random() % 2 == 0) {
    ts::Write(game + "\\Facilities\\port_pa0.xml", "<Facility>the user's own</Facility>\r\n");
  }
}

using package_fixtures::Diff;

struct EnginePropertySweep : ts::Sweep_Part {};

TEST_P(EnginePropertySweep, InstallThenRemoveAndRemovingTheFirstOfTwo) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    if (!Mine(seed)) continue;
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    ts::Folder work;
    const Random_Package a = Make_Package(random, work / "a", "Pa", "pa");
    const Random_Package b = Make_Package(random, work / "b", "Pb", "pb");
    const unsigned game_seed = static_cast<unsigned>(random());
    auto fresh_game = [&](const std::string& name) {
      std::mt19937 game_random(game_seed);
      Make_Game(game_random, work / name, work.path());
      return work / name;
    };

    const std::string game = fresh_game("game");
    const Files original = pf::Snapshot(game);
    const package::Outcome installed = pf::Install_Folder(game, a.folder, false);
    ASSERT_TRUE(installed.ok) << installed.message;
    EXPECT_FALSE(pf::Snapshot(game) == original);
    const package::Outcome removed = package::Remove_Package(game, a.name, false);
    ASSERT_TRUE(removed.ok) << removed.message;
    EXPECT_TRUE(pf::Snapshot(game) == original) << Diff(original, pf::Snapshot(game));

    ASSERT_TRUE(pf::Install_Folder(game, a.folder, false).ok);
    ASSERT_TRUE(pf::Install_Folder(game, b.folder, false).ok);
    ASSERT_TRUE(package::Remove_Package(game, a.name, false).ok);
    const std::string alone = fresh_game("alone");
    ASSERT_TRUE(pf::Install_Folder(alone, b.folder, false).ok);
    EXPECT_TRUE(pf::Snapshot(game) == pf::Snapshot(alone))
        << Diff(pf::Snapshot(alone), pf::Snapshot(game));
    ASSERT_TRUE(package::Remove_Package(game, b.name, false).ok);
    EXPECT_TRUE(pf::Snapshot(game) == original) << Diff(original, pf::Snapshot(game));
  }
}
INSTANTIATE_TEST_SUITE_P(Parts, EnginePropertySweep, ts::Sweep_Parts());

}  // namespace
