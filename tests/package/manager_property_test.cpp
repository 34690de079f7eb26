// The package manager against a model, from fixed seeds: random sequences
// of installs (one or several at once), removes, upgrades, downgrades and
// profile switches over random packages (new tiles and the game's own,
// definitions, quick-combat and table lines, a user's file in the way).
// After every step the game folder is byte for byte what installing the
// model's list, in its order, on the original game gives, and verify finds
// nothing; after another program's edit verify names the file.
#include <gtest/gtest.h>

#include <random>

#include "gsl/gsl.h"
#include "package/install.h"
#include "package/profile.h"
#include "package/store.h"
#include "package/verify.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/replace.h"
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
namespace pf = package_fixtures;

namespace {

using Files = std::map<std::string, std::string>;

std::string Fac(const std::string& id, const std::string& name, double lat, double lon, int qc,
                int csv) {
  return platform::Format(
      "Norway\nVik %s\nVik %s\n%s\n\n%s\n%d\n%d\n%.5f\n%.5f\n%d\n%.1f\nCFS3Europe\n", id.c_str(),
      id.c_str(), id.c_str(), name.c_str(), qc, csv, lat, lon, static_cast<int>(lat * 7) % 500,
      lon > 0 ? lon : -lon);
}

double Near(std::mt19937& random, double at, double spread) {
  return at + std::uniform_real_distribution<double>(-spread, spread)(random);
}

// Version v (1 to 3) of the package `name`: its own facility IDs (some kept
// from version to version, some new), definitions and flags.
package::Package Make_Version(std::mt19937& random, const std::string& folder,
                              const std::string& name, const std::string& prefix, int v) {
  ts::Make_Folder(folder);
  ts::Make_Folder(folder + "\\Facilities");
  const int facilities = 1 + static_cast<int>(random() % 3);
  ts::Write(folder + "\\package.ini",
            "[package]\nname = " + name + "\nversion = " + std::to_string(v) +
                ".0\ndescription = random\n" + "check_id = " + prefix + "0\n");
  for (int i = 0; i < facilities; ++i) {
    const bool near_demo = random() % 2 == 0;
    const double lat = near_demo ? Near(random, 49.5, 0.05) : Near(random, 20, 40);
    const double lon = near_demo ? Near(random, 1.2, 0.05) : Near(random, 0, 120);
    // ID 0 in every version; the others new in some.
    const std::string id =
        prefix + std::to_string(i == 0 ? 0 : i + 10 * (random() % 2 == 0 ? v : 0));
    ts::Write(folder + "\\" + id + ".fac",
              Fac(id, "airbase_" + id, lat, lon, static_cast<int>(random() % 2),
                  static_cast<int>(random() % 2)));
  }
  const int definitions = static_cast<int>(random() % 3);
  for (int i = 0; i < definitions; ++i) {
    ts::Write(folder + "\\Facilities\\port_" + prefix + std::to_string(i) + ".xml",
              "<Facility Type=\"\" Flags=\"isShipyard\">\n<!-- " + name + " " + std::to_string(v) +
                  " -->\n</Facility>\n");
  }
  package::Package p;
  std::string error;
  EXPECT_TRUE(package::Load_Package(folder, p, error)) << error;
  return p;
}

// The demo game with facilities of its own near the packages', and a
// user's file where one package writes a definition.
void Make_Game(unsigned seed, const std::string& game, const std::string& work) {
  std::mt19937 random(seed);
  pf::Copy_Tree(pf::Source("demo\\game"), game);
  for (int i = 0; i < 2; ++i) {
    const std::string id = "gm" + std::to_string(i);
    const std::string fac = work + "\\own.fac";
    ts::Write(fac, Fac(id, "tower_" + id, Near(random, 49.5, 0.05), Near(random, 1.2, 0.05),
                       static_cast<int>(random() % 2), static_cast<int>(random() % 2)));
    ASSERT_GE(GSL_Add_FAC(game.c_str(), fac.c_str()), 1);
  }
  ts::Write(game + "\\Facilities\\port_pa0.xml", "<Facility>the user's own</Facility>\r\n");
}

// Everything in the folder but the store and the profiles, which keep what
// the history saved.
Files Without_Saved(Files files) {
  for (auto it = files.begin(); it != files.end();) {
    const bool saved = it->first.rfind("global_layer\\packages\\store\\", 0) == 0 ||
                       it->first.rfind("global_layer\\packages\\profiles\\", 0) == 0;
    it = saved ? files.erase(it) : std::next(it);
  }
  // The packages folder, when it holds nothing else.
  const auto folder = files.find("global_layer\\packages\\");
  if (folder != files.end() &&
      (std::next(folder) == files.end() ||
       std::next(folder)->first.rfind("global_layer\\packages\\", 0) != 0)) {
    files.erase(folder);
  }
  return files;
}

using package_fixtures::Diff;

// Each seed in one part of the sweep.
struct ManagerPropertySweep : ts::Sweep_Part {};

TEST_P(ManagerPropertySweep, EveryStepGivesTheFreshInstallOfTheList) {
  constexpr int kNames = 4, kVersions = 3, kSteps = 14;
  const std::string names[kNames] = {"Pa", "Pb", "Pc", "Pd"};
  for (unsigned seed = 1; seed <= 10; ++seed) {
    if (!Mine(seed)) continue;
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    ts::Folder work;
    std::vector<std::vector<package::Package>> packages(kNames);
    for (int n = 0; n < kNames; ++n) {
      std::string prefix = names[n];
      for (char& c : prefix) c = static_cast<char>(c | 0x20);
      for (int v = 1; v <= kVersions; ++v) {
        packages[n].push_back(
            Make_Version(random, work / (prefix + std::to_string(v)), names[n], prefix, v));
      }
    }
    const unsigned game_seed = static_cast<unsigned>(random());
    const std::string game = work / "game";
    Make_Game(game_seed, game, work.path());
    const Files original = pf::Snapshot(game);

    // The model: the installed list, as (name, version) indices in order,
    // and the saved profiles.
    std::vector<std::pair<int, int>> model;
    std::map<std::string, std::vector<std::pair<int, int>>> profiles;
    auto installed = [&](int n) {
      return std::find_if(model.begin(), model.end(), [n](const auto& e) { return e.first == n; });
    };
    int fresh_count = 0;
    for (int step = 0; step < kSteps; ++step) {
      SCOPED_TRACE(step);
      const int action = static_cast<int>(random() % 6);
      std::string done;
      package::Outcome outcome;
      outcome.ok = true;
      if (action <= 1) {  // install one or two that are not installed
        std::vector<const package::Package*> installs;
        std::vector<std::pair<int, int>> added;
        for (int k = 0; k < 1 + action; ++k) {
          const int n = static_cast<int>(random() % kNames);
          const bool taken =
              installed(n) != model.end() ||
              std::any_of(added.begin(), added.end(), [n](const auto& e) { return e.first == n; });
          if (taken) continue;
          const int v = static_cast<int>(random() % kVersions);
          installs.push_back(&packages[n][v]);
          added.emplace_back(n, v);
        }
        if (installs.empty()) continue;
        outcome = package::Change_Packages(game, installs, {}, package::Change_Options());
        model.insert(model.end(), added.begin(), added.end());
        done = "install";
      } else if (action == 2) {  // remove one or two
        if (model.empty()) continue;
        std::vector<std::string> removes;
        for (int k = 0; k < 2 && !model.empty(); ++k) {
          if (k == 1 && random() % 2 == 0) break;
          const size_t at = random() % model.size();
          removes.push_back(names[model[at].first]);
          model.erase(model.begin() + static_cast<long>(at));
        }
        outcome = package::Change_Packages(game, {}, removes, package::Change_Options());
        done = "remove";
      } else if (action == 3) {  // upgrade or downgrade: to the end of the list
        if (model.empty()) continue;
        const size_t at = random() % model.size();
        const auto [n, v] = model[at];
        const int to = (v + 1 + static_cast<int>(random() % (kVersions - 1))) % kVersions;
        package::Change_Options options;
        options.allow_downgrade = to < v;
        outcome = package::Change_Packages(game, {&packages[n][to]}, {}, options);
        model.erase(model.begin() + static_cast<long>(at));
        model.emplace_back(n, to);
        done = "upgrade";
      } else if (action == 4) {  // save a profile
        const std::string name = random() % 2 == 0 ? "one" : "two";
        outcome = package::Save_Profile(game, name, false);
        profiles[name] = model;
        done = "save";
      } else {  // switch to a profile
        if (profiles.empty()) continue;
        auto chosen = profiles.begin();
        std::advance(chosen, static_cast<long>(random() % profiles.size()));
        outcome = package::Switch_Profile(game, chosen->first, package::Change_Options());
        model = chosen->second;
        done = "switch to " + chosen->first;
      }
      ASSERT_TRUE(outcome.ok) << done << ": " << outcome.message;

      // The fresh install of the model's list on the original game.
      const std::string fresh = work / ("fresh" + std::to_string(fresh_count++));
      Make_Game(game_seed, fresh, work.path());
      if (!model.empty()) {
        std::vector<const package::Package*> list;
        for (const auto& [n, v] : model) list.push_back(&packages[n][v]);
        const package::Outcome installed_fresh =
            package::Change_Packages(fresh, list, {}, package::Change_Options());
        ASSERT_TRUE(installed_fresh.ok) << installed_fresh.message;
      }
      const Files now = pf::Snapshot(game);
      EXPECT_TRUE(Without_Saved(now) == Without_Saved(pf::Snapshot(fresh)))
          << done << "\n"
          << Diff(Without_Saved(pf::Snapshot(fresh)), Without_Saved(now), "in the fresh install",
                  "after the steps");
      if (model.empty() && profiles.empty()) {
        EXPECT_TRUE(now == original) << Diff(original, now);
      }
      EXPECT_EQ(pf::Verify_Differences(game), "") << done;
      // Every installed package and every package of a profile is in the store.
      std::vector<package::Record> records;
      std::string error;
      ASSERT_TRUE(package::Installed_Packages(game, records, error)) << error;
      for (const package::Record& r : records) {
        EXPECT_TRUE(platform::Path_Exists(game + "\\" + package::Store_Path(package::Store_Key(r))))
            << r.name;
      }
      platform::Remove_Tree(fresh);
    }

    // Another program's edits are named, with the file.
    if (model.empty()) continue;
    bool quick_combat = false;
    for (const auto& [n, v] : model) {
      for (const package::Fac_File& f : packages[n][v].facs) quick_combat |= f.record.QcFlag != 0;
    }
    if (quick_combat) {
      ts::Write(game + "\\qclocations.xml", ts::Read(game + "\\qclocations.xml") + "\r\n");
      EXPECT_NE(pf::Verify_Differences(game).find("qclocations.xml: changed by another program"),
                std::string::npos)
          << pf::Verify_Differences(game);
    }
    const package::Package& last = packages[model.back().first][model.back().second];
    const std::string library = game + "\\global_layer\\gsl.lib";
    for (const package::Fac_File& f : last.facs) {
      ASSERT_EQ(
          GSL_Remove_Facility(library.c_str(), f.record.FacilityName.c_str(),
                              f.record.FacilityId.c_str(), f.record.Latitude, f.record.Longitude),
          1);
    }
    const std::string found = pf::Verify_Differences(game);
    EXPECT_NE(found.find("global_layer\\gsl.lib: changed by another program"), std::string::npos)
        << found;
    EXPECT_NE(found.find("global_layer\\gsl.lib: " + last.name + ": the placement of " +
                         last.facs[0].record.FacilityId + " is missing"),
              std::string::npos)
        << found;
  }
}
INSTANTIATE_TEST_SUITE_P(Parts, ManagerPropertySweep, ts::Sweep_Parts());

}  // namespace
