// The package manager's commands on the demo game: every problem of a
// package at once, upgrades, several packages in one command, verify's
// differences and profiles.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "gsl/gsl.h"
#include "package/commands.h"
#include "package/install.h"
#include "package/profile.h"
#include "package/store.h"
#include "package/verify.h"
#include "platform/file.h"
#include "platform/replace.h"
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
namespace pf = package_fixtures;

namespace {

using Files = std::map<std::string, std::string>;

// The tests read both package folders as sources only. A test that needs another version changes a
// copy made by Version_Of.
const std::string kTarvick = pf::Source("packages\\tarvick");
const std::string kSkovby = pf::Source("demo\\packages\\skovby");

// A copy of the demo game for one test, so that installs and edits in one test cannot show in
// another.
struct Demo_Game {
  ts::Folder work;
  // This must stay below work: members are initialised in the order they are declared, and the
  // path is built from that folder.
  std::string game = work / "game";
  Demo_Game() { pf::Copy_Tree(pf::Source("demo\\game"), game); }
  Files Now() const { return pf::Snapshot(game); }
};

std::string Fac(const std::string& id, double lat, double lon) {
  return "Norway\nVik\nVik Field\n" + id + "\n\nairbase_single_1\n1\n1\n" + std::to_string(lat) +
         "\n" + std::to_string(lon) + "\n0\n0.0\nCFS3Europe\n";
}

// A package folder of the FAC records given, and a definition.
std::string Write_Package(const std::string& folder, const std::string& name,
                          const std::string& version,
                          const std::vector<std::pair<std::string, std::string>>& facs,
                          const std::string& definition = "port_vik_1.xml") {
  // Needs at least one record, because check_id in package.ini is taken from the first one.
  ts::Make_Folder(folder);
  ts::Make_Folder(folder + "\\Facilities");
  // The first record's ID, its fourth line.
  std::string id = facs[0].second;
  // Each pass drops one line with its newline, so "Norway", "Vik" and "Vik Field" go and the text
  // begins with the ID. The cut at the next newline then leaves, for example, "aa1".
  for (int i = 0; i < 3; ++i) id.erase(0, id.find('\n') + 1);
  id.erase(id.find('\n'));
  ts::Write(folder + "\\package.ini", "[package]\nname = " + name + "\nversion = " + version +
                                          "\ndescription = test\ncheck_id = " + id + "\n");
  for (const auto& [file, text] : facs) ts::Write(folder + "\\" + file, text);
  ts::Write(folder + "\\Facilities\\" + definition, "<Facility Type=\"\">\n</Facility>\n");
  return folder;
}

// A copy of the package folder with another version.
std::string Version_Of(const std::string& from, const std::string& to, const std::string& version) {
  pf::Copy_Tree(from, to);
  std::string ini = ts::Read(to + "\\package.ini");
  // The file must hold a "version = " line: without one, replace would get npos and throw. Only
  // the text up to the newline is replaced, so the lines after it stay as they were.
  const size_t at = ini.find("version = ");
  ini.replace(at, ini.find('\n', at) - at, "version = " + version);
  ts::Write(to + "\\package.ini", ini);
  return to;
}

package::Command_Options Options(const std::string& target, const std::string& game) {
  package::Command_Options o;
  o.target = target;
  o.game = game;
  // JSON is the default here; tests that compare the plain text set it to false.
  o.json = true;
  return o;
}

TEST(PackageCheck, EveryProblemAtOnceWithFileAndLine) {
  Demo_Game game;
  // Skovby goes in first, so that the checked package can clash with an installed package as well
  // as with the game itself.
  ASSERT_TRUE(pf::Install_Folder(game.game, kSkovby, false).ok);
  const Files before = game.Now();
  // dm101 and dm102 are the game's (dm101 at 54.7833 N, 5.5833 W), dk601
  // and dk602 Skovby's (dk601 at 55.4 N, 10.3 E), and Skovby wrote
  // Facilities\port_skovby_1.xml.
  const std::string folder = Write_Package(game.work / "many", "Many", "1",
                                           {{"a.fac", Fac("dm101", 10, 10)},
                                            {"b.fac", Fac("DK602", 11, 10)},
                                            {"c.fac", Fac("dk601", 12, 10)},
                                            {"d.fac", Fac("xx1", 54.8017, -5.6)},
                                            {"e.fac", Fac("xx2", 55.401, 10.3)},
                                            {"f.fac", Fac("m102", 13, 10)}},
                                           "port_skovby_1.xml");
  const package::Command_Output output = package::Check_Command(Options(folder, game.game));
  EXPECT_EQ(output.status, 1);
  const nlohmann::json result = nlohmann::json::parse(output.out);
  std::vector<std::string> texts;
  // Severity and text are joined, so one comparison covers the wording, the severity and the order
  // of the list.
  for (const auto& p : result["problems"]) {
    texts.push_back(p["severity"].get<std::string>() + " " + p["text"].get<std::string>());
  }
  // Errors come before warnings. Within the errors the definition is first, then the records by
  // file name.
  const std::vector<std::string> expected = {
      "error Facilities\\port_skovby_1.xml: the definition Facilities\\port_skovby_1.xml belongs "
      "to the installed package Skovby",
      "error a.fac line 4: the facility ID dm101 is already used by the game (in the tile "
      "2e3f0.gob of the scenery library)",
      "error c.fac line 4: the facility ID dk601 is already used by the installed package Skovby "
      "(in the tile 2e81c.gob of the scenery library)",
      "error f.fac line 4: the facility ID m102 is the end of dm102 of the game, and the game "
      "finds a facility by the end of its ID",
      "warning b.fac line 4: the facility ID DK602 differs only in case from dk602 of the "
      "installed package Skovby",
      "warning d.fac line 9: the facility xx1 of Many lies 189 m from dm101 of the game",
      "warning e.fac line 9: the facility xx2 of Many lies 111 m from dk601 of the installed "
      "package Skovby",
  };
  EXPECT_EQ(texts, expected) << output.out;
  // The last of the seven is the warning for e.fac: 55.401 against 55.4 is 0.001 degree of
  // latitude, about 111 m, on the same longitude.
  const auto near = result["problems"][6];
  EXPECT_EQ(near["id"], "xx2");
  EXPECT_EQ(near["owner"], "Many");
  EXPECT_EQ(near["other_id"], "dk601");
  EXPECT_EQ(near["other_owner"], "Skovby");
  EXPECT_NEAR(near["distance_m"].get<double>(), 111.1, 0.2);

  // Install and its dry run refuse with the same problems; nothing changes.
  for (const bool dry_run : {true, false}) {
    const package::Outcome outcome = pf::Install_Folder(game.game, folder, dry_run);
    EXPECT_FALSE(outcome.ok);
    // The outcome carries all seven problems, while its message counts just the four errors. The
    // rfind from position 0 tests how the message begins and leaves the rest open.
    EXPECT_EQ(outcome.problems.size(), expected.size());
    EXPECT_EQ(outcome.message.rfind("4 problems, so nothing was changed: ", 0), 0u)
        << outcome.message;
    EXPECT_TRUE(game.Now() == before);
  }

  // Warnings alone: exit 0, and the install runs, telling them. --near
  // moves the bound; 0 turns the check off.
  const std::string near_only =
      Write_Package(game.work / "near", "Near", "1", {{"d.fac", Fac("xx1", 54.8017, -5.6)}});
  package::Command_Options o = Options(near_only, game.game);
  EXPECT_EQ(package::Check_Command(o).status, 0);
  o.json = false;
  EXPECT_EQ(package::Check_Command(o).out,
            "warning: d.fac line 9: the facility xx1 of Near lies 189 m from dm101 of the game\n"
            "Near: 0 errors, 1 warning\n");
  // 150 is below the 189 m between xx1 and dm101, so the warning goes.
  o.near_metres = 150;
  EXPECT_EQ(package::Check_Command(o).out, "Near: ok\n");
  o.near_metres = 0;
  EXPECT_EQ(package::Check_Command(o).out, "Near: ok\n");
  const package::Outcome installed = pf::Install_Folder(game.game, near_only, false);
  ASSERT_TRUE(installed.ok) << installed.message;
  // An install that succeeds still hands back its warnings. This is an assertion because the next
  // line reads the first element.
  ASSERT_EQ(installed.problems.size(), 1u);
  EXPECT_EQ(installed.problems[0].kind, "near");

  // Without a game: whether it is a package.
  o.game.clear();
  // The distance check is on again, so the "ok" below shows that the warning came from comparing
  // with the game: the package has one facility and nothing of its own to be near.
  o.near_metres = package::kDefaultNearMetres;
  EXPECT_EQ(package::Check_Command(o).out, "Near: ok\n");
  // A record cut to its first line cannot be read, which is an error even with no game to compare
  // with.
  ts::Write(near_only + "\\d.fac", "Norway\n");
  EXPECT_EQ(package::Check_Command(o).status, 1);
}

TEST(PackageCheck, FacilitiesOfTwoPackagesInstalledTogether) {
  Demo_Game game;
  // The two packages clash with each other and not with the game. Both write port_a.xml, bb1 is
  // 0.001 degree of latitude (111 m) from aa1, and AA1 differs from aa1 in case but lies at 40,
  // 40, far from both.
  const std::string a =
      Write_Package(game.work / "a", "A", "1", {{"a.fac", Fac("aa1", 30, 30)}}, "port_a.xml");
  const std::string b = Write_Package(
      game.work / "b", "B", "1", {{"b.fac", Fac("bb1", 30.001, 30)}, {"c.fac", Fac("AA1", 40, 40)}},
      "port_a.xml");
  package::Change_Options options;
  const package::Outcome outcome = package::Install_Folders(game.game, {a, b}, options);
  EXPECT_FALSE(outcome.ok);
  std::vector<std::string> texts;
  for (const package::Problem& p : outcome.problems)
    texts.push_back(package::Problem_Text(p, true));
  // Each problem is told once, against B, the later of the two in the list, and names A as the
  // other side.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "B: Facilities\\port_a.xml: the definition Facilities\\port_a.xml belongs "
                       "to the package, installed with it, A",
                       "B: b.fac line 9: the facility bb1 of B lies 111 m from aa1 of the package "
                       "A, installed with it",
                       "B: c.fac line 4: the facility ID AA1 differs only in case from aa1 of the "
                       "package A (a.fac), installed with it",
                   }));
}

TEST(PackageManager, UpgradeInPlaceKeepsThePlayersFile) {
  Demo_Game game;
  const std::string users = "<Facility>the player's own</Facility>\r\n";
  ts::Write(game.game + "\\Facilities\\port_tarvick_1.xml", users);
  // Taken after the player's file is written, so the comparison at the end also requires that file
  // back under its own name.
  const Files original = game.Now();
  ASSERT_TRUE(pf::Install_Folder(game.game, kTarvick, false).ok);
  ASSERT_TRUE(pf::Install_Folder(game.game, kSkovby, false).ok);
  // 1.10 and 1.9 are chosen because comparing them as text would put them the wrong way round: by
  // numbers 10 is above 9, so the first is the newer.
  const std::string newer = Version_Of(kTarvick, game.work / "tarvick11", "1.10");
  const std::string older = Version_Of(kTarvick, game.work / "tarvick09", "1.9");
  // The new version's definition has other bytes than the old one's, so the test can tell whether
  // the upgrade rewrote it.
  ts::Write(newer + "\\Facilities\\port_tarvick_1.xml", "<Facility Type=\"new\">\n</Facility>\n");

  const package::Outcome upgraded = pf::Install_Folder(game.game, newer, false);
  ASSERT_TRUE(upgraded.ok) << upgraded.message;
  EXPECT_EQ(upgraded.message, "upgraded Tarvick 1.0 to 1.10");
  std::vector<package::Record> records;
  std::string error;
  ASSERT_TRUE(package::Installed_Packages(game.game, records, error));
  ASSERT_EQ(records.size(), 2u);
  // Tarvick was installed first but now comes after Skovby: an upgrade moves the package to the
  // end of the list.
  EXPECT_EQ(records[0].name + records[1].name + records[1].version, "SkovbyTarvick1.10");
  // The saved file must still hold the player's bytes. If the upgrade saved whatever it found in
  // place, it would put the definition of Tarvick 1.0 here and the player's file would be lost.
  EXPECT_EQ(ts::Read(game.game + "\\Facilities\\port_tarvick_1.xml.before-tarvick"), users);
  EXPECT_EQ(ts::Read(game.game + "\\Facilities\\port_tarvick_1.xml"),
            "<Facility Type=\"new\">\n</Facility>\n");
  EXPECT_EQ(pf::Verify_Differences(game.game), "");

  // Neither the repeated install nor the refused downgrade may write anything, so one snapshot
  // serves for both.
  const Files now = game.Now();
  const package::Outcome again = pf::Install_Folder(game.game, newer, false);
  EXPECT_EQ(again.message,
            "Tarvick 1.10 is already installed in \"" + game.game + "\"; nothing was changed");
  const package::Outcome refused = pf::Install_Folder(game.game, older, false);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "Tarvick 1.10 is installed in \"" + game.game +
                                 "\", and 1.9 is an earlier version, which replaces it only when a "
                                 "downgrade is asked for (gsl package install --allow-downgrade)");
  EXPECT_TRUE(game.Now() == now);
  package::Change_Options downgrade;
  downgrade.allow_downgrade = true;
  const package::Outcome downgraded = package::Install_Folders(game.game, {older}, downgrade);
  ASSERT_TRUE(downgraded.ok) << downgraded.message;
  EXPECT_EQ(downgraded.message, "downgraded Tarvick 1.10 to 1.9");

  // Several at once, all or nothing: one that cannot go refuses them all.
  const Files both = game.Now();
  package::Command_Options o = Options("", game.game);
  o.json = false;
  // Skovby could be removed but Vik is not installed. Skovby comes first, so a command that
  // removed packages one by one before checking them all would change the folder.
  o.targets = {"Skovby", "Vik"};
  const package::Command_Output missing = package::Remove_Command(o);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.error, "no package Vik is installed in \"" + game.game +
                               "\" (no record \"global_layer\\packages\\Vik.txt\")");
  EXPECT_TRUE(game.Now() == both);
  o.targets = {"Tarvick", "Skovby"};
  const package::Command_Output removed = package::Remove_Command(o);
  EXPECT_EQ(removed.out, "removed Tarvick 1.9 and Skovby 0.3\n");
  // This covers the player's file back in its place, its saved copy gone, and no records or stored
  // packages left.
  EXPECT_TRUE(game.Now() == original);
}

TEST(PackageManager, VersionsCompareByNumbers) {
  // The cases, in order: parts compare as numbers, a missing part counts as zero, a further part
  // above zero is later, and leading zeros do not matter. A letter after the number orders by the
  // letter, and no letter comes before any.
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"1.10", "1.9", 1}, {"1.0", "1", 0},     {"1.0.1", "1", 1},   {"2", "10", -1},
      {"01.2", "1.2", 0}, {"1.2b", "1.2a", 1}, {"1.2", "1.2a", -1}, {"0.3", "0.3", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    const int order = package::Compare_Versions(c.a, c.b);
    // Only the sign of the result is compared. Each pair is also tried the other way round, which
    // must give the opposite sign.
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
    const int back = package::Compare_Versions(c.b, c.a);
    EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.order);
  }
}

TEST(PackageVerify, EachDifferenceNamed) {
  Demo_Game game;
  EXPECT_EQ(pf::Verify_Differences(game.game), "");
  ASSERT_TRUE(pf::Install_Folder(game.game, kTarvick, false).ok);
  ASSERT_TRUE(pf::Install_Folder(game.game, kSkovby, false).ok);
  // The second install changed files the first had written to, and verify must not take that for
  // another program's edit.
  EXPECT_EQ(pf::Verify_Differences(game.game), "");
  package::Command_Options o = Options("", game.game);
  EXPECT_EQ(package::Verify_Command(o).status, 0);

  ts::Write(game.game + "\\Facilities\\port_skovby_1.xml", "<Facility/>\n");
  const std::string table = game.game + "\\global_layer\\global_layer.csv";
  // The row is removed through the library and not by a package command, so it stands for another
  // program's edit. The 1 confirms that one row went.
  ASSERT_EQ(GSL_Remove_CSV(table.c_str(), "kv501"), 1);
  // The table gives two differences, one for the file as a whole and one for the missing row with
  // its package. The changed definition gives one.
  EXPECT_EQ(pf::Verify_Differences(game.game),
            "global_layer\\global_layer.csv: changed by another program since the last package "
            "command\n"
            "global_layer\\global_layer.csv: Tarvick: the table row of kv501 is missing\n"
            "Facilities\\port_skovby_1.xml: Skovby: the definition differs from the one the "
            "package wrote\n");
  const package::Command_Output output = package::Verify_Command(o);
  EXPECT_EQ(output.status, 1);
  const nlohmann::json result = nlohmann::json::parse(output.out);
  EXPECT_FALSE(result["ok"].get<bool>());
  // Index 1 is the missing row; the difference before it is about the whole file and names no
  // package in its text.
  EXPECT_EQ(result["differences"][1]["package"], "Tarvick");
  EXPECT_EQ(result["differences"][1]["file"], "global_layer\\global_layer.csv");
}

TEST(PackageProfiles, SwitchingThereAndBackIsByteIdentical) {
  Demo_Game game;
  const Files original = game.Now();
  ASSERT_TRUE(pf::Install_Folder(game.game, kTarvick, false).ok);
  ASSERT_TRUE(package::Save_Profile(game.game, "Tarvick only", false).ok);
  ASSERT_TRUE(pf::Install_Folder(game.game, kSkovby, false).ok);
  const package::Outcome saved = package::Save_Profile(game.game, "both", false);
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(saved.message, "saved the profile both: Tarvick 1.0, Skovby 0.3");
  // Taken after both profiles are saved, so the comparison after switching back also covers the
  // stored packages and the profile files.
  const Files both = game.Now();

  const package::Outcome there = package::Switch_Profile(game.game, "Tarvick only", {});
  ASSERT_TRUE(there.ok) << there.message;
  EXPECT_EQ(there.message, "switched to the profile Tarvick only: removed Skovby 0.3");
  // The package folders are not needed: the store has them.
  const package::Outcome back = package::Switch_Profile(game.game, "both", {});
  ASSERT_TRUE(back.ok) << back.message;
  EXPECT_TRUE(game.Now() == both);
  EXPECT_EQ(package::Switch_Profile(game.game, "both", {}).message,
            "the installed packages are those of the profile both already");

  // A stored package that is not what it is stored as is refused.
  std::vector<package::Record> records;
  std::string error;
  // Both records are read while both packages are installed. After the switch below Skovby has no
  // record, and the key of its stored file comes from records[1].
  ASSERT_TRUE(package::Installed_Packages(game.game, records, error));
  ASSERT_TRUE(package::Switch_Profile(game.game, "Tarvick only", {}).ok);
  const std::string stored = game.game + "\\" + package::Store_Path(package::Store_Key(records[1]));
  std::string text = ts::Read(stored);
  // The new ID is as long as the old one, so the file keeps its length and its form, and only its
  // content tells that it was altered.
  text.replace(text.find("dk602"), 5, "dk609");
  ts::Write(stored, text);
  // Taken after the edit, so the comparison below shows that the refused switch itself wrote
  // nothing.
  const Files tampered = game.Now();
  const package::Outcome refused = package::Switch_Profile(game.game, "both", {});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.kind, platform::Error_Kind::Malformed) << refused.message;
  EXPECT_NE(refused.message.find(package::Store_Path(package::Store_Key(records[1]))),
            std::string::npos)
      << refused.message;
  EXPECT_TRUE(game.Now() == tampered);

  // Deleting the profiles and removing the packages leaves no trace.
  ASSERT_TRUE(package::Delete_Profile(game.game, "both", false).ok);
  ASSERT_TRUE(package::Delete_Profile(game.game, "Tarvick only", false).ok);
  // Only Tarvick is left to remove, since the refused switch did not bring Skovby back. The stored
  // files must go as well, the altered one of Skovby included, for the folder to equal the
  // original.
  ASSERT_TRUE(package::Remove_Package(game.game, "Tarvick", false).ok);
  EXPECT_TRUE(game.Now() == original);

  // A package installed before the store was kept (its store file gone):
  // saving a profile keeps it from its record and the definitions it wrote,
  // and refuses when one of them was changed since.
  ASSERT_TRUE(pf::Install_Folder(game.game, kSkovby, false).ok);
  ASSERT_TRUE(package::Installed_Packages(game.game, records, error));
  // The list still held two records from above, so a size of 1 also shows that the call fills it
  // anew.
  ASSERT_EQ(records.size(), 1u);
  const std::string skovby_store =
      game.game + "\\" + package::Store_Path(package::Store_Key(records[0]));
  // Kept to compare with the file that saving a profile builds again below.
  const std::string kept_text = ts::Read(skovby_store);
  ASSERT_TRUE(platform::Delete_File(skovby_store));
  const std::string definition = game.game + "\\Facilities\\port_skovby_1.xml";
  const std::string written = ts::Read(definition);
  ts::Write(definition, "<Facility/>\n");
  const package::Outcome changed = package::Save_Profile(game.game, "again", false);
  EXPECT_FALSE(changed.ok);
  EXPECT_EQ(changed.kind, platform::Error_Kind::Conflict) << changed.message;
  EXPECT_NE(changed.message.find("port_skovby_1.xml\""), std::string::npos) << changed.message;
  ts::Write(definition, written);
  ASSERT_TRUE(package::Save_Profile(game.game, "again", false).ok);
  // The file built from the record and the definition is byte for byte the one the install had
  // stored.
  EXPECT_EQ(ts::Read(skovby_store), kept_text);
  ASSERT_TRUE(package::Delete_Profile(game.game, "again", false).ok);
  ASSERT_TRUE(package::Remove_Package(game.game, "Skovby", false).ok);

  // Windows reserves device names such as CON and COM1 in any case and also with an extension, and
  // a file name cannot end in a dot. "Console" below is allowed because it only begins with such a
  // name.
  for (const char* name : {"CON", "nul.txt", "Com1", "a\\b", "", " x", "x.", "lpt9.profile"}) {
    EXPECT_FALSE(package::Valid_Profile_Name(name)) << name;
    EXPECT_FALSE(package::Save_Profile(game.game, name, false).ok) << name;
  }
  EXPECT_TRUE(package::Valid_Profile_Name("Airfields 2"));
  EXPECT_TRUE(package::Valid_Profile_Name("Console"));
  EXPECT_TRUE(game.Now() == original);
}

}  // namespace
