/*
 * Installs, removes and adopts packages on fresh copies of the demo game and judges the result by
 * snapshots of the whole folder, taken before and after or from a second game brought to the same
 * state another way. Demo_Game holds one copy and wraps the calls on it, Old_Install builds the
 * state that has no package record, and Game_Files drops the records where only the game's own
 * files should be compared. Refused and dry runs must leave the snapshot equal, and the sweep at
 * the end asks the same of runs in which a file operation is made to fail.
 */
#include "package/install.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gsl/gsl.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/link.h"
#include "platform/replace.h"
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
namespace pf = package_fixtures;

namespace {

using Files = std::map<std::string, std::string>;

// A fresh copy of the demo game folder.
struct Demo_Game {
  ts::Folder work;
  std::string game = work / "game";
  Demo_Game() { pf::Copy_Tree(pf::Source("demo\\game"), game); }
  // The folder is read again at each call and returned by value, so a snapshot kept in a variable
  // still shows the game as it was at that moment.
  Files Now() const { return pf::Snapshot(game); }
  package::Outcome Install(const std::string& folder, bool dry_run = false) const {
    return pf::Install_Folder(game, folder, dry_run);
  }
  package::Outcome Remove(const std::string& name, bool dry_run = false) const {
    return package::Remove_Package(game, name, dry_run);
  }
};

// These constants are initialised from top to bottom, and the three texts below are read through
// kTarvick, so it has to stay above them. Expected bytes thus come from the package itself and
// follow it when it changes.
const std::string kTarvick = pf::Source("packages\\tarvick");
const std::string kSkovby = pf::Source("demo\\packages\\skovby");
const std::string kShipyardDefinition = ts::Read(kTarvick + "\\Facilities\\port_tarvick_1.xml");
const std::string kAirbaseRecord = ts::Read(kTarvick + "\\airbase.fac");
const std::string kDocksRecord = ts::Read(kTarvick + "\\docks.fac");

// What an older version of the installer did for Install: the definition,
// then each record through the FAC driver, and no record of it.
void Old_Install(const std::string& game) {
  // A failed ASSERT leaves this helper only; the calling test carries on and fails at its own
  // comparisons.
  ASSERT_TRUE(
      platform::Replace_File(game + "\\Facilities\\port_tarvick_1.xml", kShipyardDefinition));
  // The airbase goes in before the docks, the order in which an installed Tarvick record lists
  // them too: its facs[0] is the airbase.
  for (const std::string& record : {kAirbaseRecord, kDocksRecord}) {
    // The temporary file lies beside the game folder, not in it, so it cannot turn up in a
    // snapshot of the game.
    const std::string fac = game + "\\..\\4768345.dat";
    ts::Write(fac, record);
    GSL_Add_FAC(game.c_str(), fac.c_str());
    platform::Delete_File(fac);
  }
}

// The game files, without the package records.
Files Game_Files(Files files) {
  // erase gives back the iterator after the removed entry, while the removed one is no longer
  // valid, so the step is made here and not in the for line. The key
  // global_layer\packages\Tarvick.txt goes; global_layer\gsl.lib stays.
  for (auto it = files.begin(); it != files.end();) {
    it = it->first.rfind("global_layer\\packages\\", 0) == 0 ? files.erase(it) : std::next(it);
  }
  return files;
}

using package_fixtures::Diff;

TEST(PackageInstall, TarvickFolderGivesTheOldBuiltInInstallsFiles) {
  Demo_Game built_in;
  Old_Install(built_in.game);
  Demo_Game game;
  const package::Outcome outcome = game.Install(kTarvick);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const Files installed = game.Now();
  // Only the new install's side is filtered, since Old_Install writes no package record. The next
  // check makes sure that the record left out here does exist.
  EXPECT_TRUE(Game_Files(installed) == built_in.Now()) << Diff(built_in.Now(), installed);
  EXPECT_EQ(installed.count("global_layer\\packages\\Tarvick.txt"), 1u);
}

// A game an older version left with Tarvick installed, and no record: it
// shows as installed, and Remove gives what the older Remove gave (with a
// user's definition put back), after which nothing of the packages is left.
TEST(PackageInstall, TarvickLeftByAnOlderVersionShowsInstalledAndRemoves) {
  for (const bool users_own : {false, true}) {
    SCOPED_TRACE(users_own ? "with the user's definition" : "without");
    Demo_Game game, old_remove;
    // Both games get the same starting state; afterwards one is cleaned by hand and the other by
    // Remove.
    for (Demo_Game* g : {&game, &old_remove}) {
      if (users_own) {
        const std::string xml = g->game + "\\Facilities\\port_tarvick_1.xml";
        ts::Write(xml, "<Facility>mine</Facility>\n");
        // This has to come before Old_Install, which writes its definition to the same path and
        // would replace the user's text.
        ASSERT_TRUE(platform::Rename_File(xml, xml + ".before-tarvick"));
      }
      Old_Install(g->game);
    }
    package::Status status;
    std::string error;
    ASSERT_TRUE(package::Package_Status(game.game, "Tarvick", "", status, error)) << error;
    // With no record to go by, installed must be found from the game's own files; recorded tells
    // the two situations apart.
    EXPECT_TRUE(status.installed);
    EXPECT_FALSE(status.recorded);
    // The older Remove: each record through the driver, then the definition.
    for (const std::string& record : {kAirbaseRecord, kDocksRecord}) {
      const std::string fac = old_remove.work / "4768345.dat";
      ts::Write(fac, record);
      GSL_Remove_FAC(old_remove.game.c_str(), fac.c_str());
    }
    const std::string xml = old_remove.game + "\\Facilities\\port_tarvick_1.xml";
    // The installed definition is deleted first to free its name for the user's file, which is
    // then renamed back.
    ASSERT_TRUE(platform::Delete_File(xml));
    if (users_own) {
      ASSERT_TRUE(platform::Rename_File(xml + ".before-tarvick", xml));
    }

    const package::Outcome removed = game.Remove("Tarvick");
    ASSERT_TRUE(removed.ok) << removed.message;
    EXPECT_TRUE(game.Now() == old_remove.Now()) << Diff(old_remove.Now(), game.Now());
  }
}

// Another program's change of a game file is never built over: the command
// refuses until the player adopts the files as they are, which keeps that
// change through every later install and remove.
TEST(PackageInstall, AnotherProgramsChangeIsRefusedThenAdopted) {
  Demo_Game game;
  ASSERT_TRUE(game.Install(kSkovby).ok);
  const std::string library = game.game + "\\global_layer\\gsl.lib";
  // The facility goes straight into the library through the GSL call, past the package functions,
  // which is how a change by another program looks to them.
  ASSERT_EQ(GSL_Add_Facility(library.c_str(), "tower_1", "uu001", 49.5, 1.2, 10, 0), 1);
  const Files changed = game.Now();
  // Both directions are tried: removing the package that is installed and installing one that is
  // not. Neither may touch a byte, so the second round starts from the same files as the first.
  for (const bool removing : {false, true}) {
    const package::Outcome refused = removing ? game.Remove("Skovby") : game.Install(kTarvick);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.kind, platform::Error_Kind::Conflict) << refused.message;
    EXPECT_EQ(refused.refusal, install::Refusal::kChangedByOther) << refused.message;
    // It names the file and how to keep the change.
    EXPECT_NE(refused.message.find("gsl.lib\""), std::string::npos) << refused.message;
    EXPECT_NE(refused.message.find("gsl package adopt"), std::string::npos);
    EXPECT_TRUE(game.Now() == changed) << Diff(changed, game.Now());
  }
  const package::Outcome adopted = package::Adopt_Game(game.game, false);
  ASSERT_TRUE(adopted.ok) << adopted.message;
  // Adopting may alter what is kept under global_layer\packages, so that part is left out on both
  // sides; the game files themselves must stay as the other program left them.
  EXPECT_TRUE(Game_Files(game.Now()) == Game_Files(changed));
  ASSERT_TRUE(game.Install(kTarvick).ok);
  ASSERT_TRUE(game.Remove("Skovby").ok);
  ASSERT_TRUE(game.Remove("Tarvick").ok);
  // The adopted facility outlives the removal of both packages, while Skovby's own ID is gone.
  // With no package left, the records folder must be gone as well.
  EXPECT_TRUE(package::Library_Holds(game.game, "uu001"));
  EXPECT_FALSE(package::Library_Holds(game.game, "dk601"));
  EXPECT_FALSE(platform::Path_Exists(game.game + "\\global_layer\\packages"));
}

// Whether the scenery library holds each ID, as "id:0/1 ...".
std::string Held(const Demo_Game& game, const std::vector<std::string>& ids) {
  // Puts the answers for all IDs in one string, so a single comparison shows each of them when it
  // fails. For kv501 held and dk601 not, it gives "kv501:1 dk601:0 ", and the space at the end
  // belongs to the expected text.
  std::string out;
  for (const std::string& id : ids)
    out += id + (package::Library_Holds(game.game, id) ? ":1 " : ":0 ");
  return out;
}

TEST(PackageInstall, TwoPackagesSideBySideAndRemovedOneByOne) {
  Demo_Game game;
  const Files original = game.Now();
  const std::vector<std::string> ids = {"kv501", "kv502", "dk601", "dk602"};
  ASSERT_TRUE(game.Install(kSkovby).ok);
  const Files skovby_only = game.Now();
  EXPECT_EQ(skovby_only.at("Facilities\\port_skovby_1.xml").rfind("<Facility", 0), 0u);
  EXPECT_EQ(Held(game, ids), "kv501:0 kv502:0 dk601:1 dk602:1 ");

  const package::Outcome tarvick = game.Install(kTarvick);
  ASSERT_TRUE(tarvick.ok) << tarvick.message;
  EXPECT_EQ(Held(game, ids), "kv501:1 kv502:1 dk601:1 dk602:1 ");
  std::vector<package::Record> records;
  std::string error;
  ASSERT_TRUE(package::Installed_Packages(game.game, records, error)) << error;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "Skovby");
  EXPECT_EQ(records[1].name, "Tarvick");
  EXPECT_EQ(records[1].wrote, std::vector<std::string>{"Facilities\\port_tarvick_1.xml"});
  ASSERT_EQ(records[1].facs.size(), 2u);
  // The record holds the full text of each .fac file. Remove is given just a name, never the
  // package's folder, so what it needs to know has to be in the game.
  EXPECT_EQ(records[1].facs[0].text, kAirbaseRecord);

  package::Status status;
  // The lower-case name must find the record that was written as Skovby.
  ASSERT_TRUE(package::Package_Status(game.game, "skovby", "", status, error)) << error;
  EXPECT_TRUE(status.recorded && status.installed);
  EXPECT_EQ(status.record.version, "0.3");

  // Removing the first of two packages gives what installing the second
  // alone gives, byte for byte (the library's tiles included); removing the
  // last gives the game as it was, without a trace.
  const package::Outcome removed = game.Remove("Skovby");
  ASSERT_TRUE(removed.ok) << removed.message;
  EXPECT_EQ(Held(game, ids), "kv501:1 kv502:1 dk601:0 dk602:0 ");
  Demo_Game tarvick_alone;
  ASSERT_TRUE(tarvick_alone.Install(kTarvick).ok);
  EXPECT_TRUE(game.Now() == tarvick_alone.Now()) << Diff(tarvick_alone.Now(), game.Now());
  // Asking about a package that is not there is no error: the call succeeds and both flags are
  // false.
  ASSERT_TRUE(package::Package_Status(game.game, "Skovby", "", status, error));
  EXPECT_FALSE(status.recorded || status.installed);

  ASSERT_TRUE(game.Remove("Tarvick").ok);
  EXPECT_EQ(Held(game, ids), "kv501:0 kv502:0 dk601:0 dk602:0 ");
  EXPECT_TRUE(game.Now() == original) << Diff(original, game.Now());
}

TEST(PackageInstall, ConflictsAreRefusedAndChangeNothing) {
  Demo_Game game;
  ASSERT_TRUE(game.Install(kSkovby).ok);
  const Files before = game.Now();
  // Each case spoils one thing in an otherwise valid small package: the first two its facility ID,
  // the third its definition's file name. In the third, fac_id is the sm1 already there, so
  // replacing it changes nothing.
  const struct {
    const char* what;
    std::string fac_id;      // the small package's facility ID
    std::string definition;  // and its definition's name
    std::string reason;
  } cases[] = {
      {"an ID of the game", "dm101", "port_vik_1.xml",
       "vik.fac line 4: the facility ID dm101 is already used by the game"},
      {"an ID of another package", "dk601", "port_vik_1.xml",
       "vik.fac line 4: the facility ID dk601 is already used by the installed package Skovby"},
      {"a definition of another package", "sm1", "port_skovby_1.xml",
       "Facilities\\port_skovby_1.xml: the definition Facilities\\port_skovby_1.xml belongs to the "
       "installed package Skovby"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pf::Small_Package p;
    // The ID stands in both package.ini and the .fac text and is changed in both, so the clash
    // with the game stays the package's one problem. The 3 is the length of sm1; the new ID may be
    // longer.
    p.ini.replace(p.ini.find("sm1"), 3, c.fac_id);
    p.fac.replace(p.fac.find("sm1"), 3, c.fac_id);
    const std::string folder = game.work / c.what;
    p.Write_To(folder);
    // Write_To has put the definition under port_vik_1.xml. It is deleted and written under the
    // case's name, so that the package has one definition and not two.
    platform::Delete_File(folder + "\\Facilities\\port_vik_1.xml");
    ts::Write(folder + "\\Facilities\\" + c.definition, p.xml);
    // The dry run must give the same refusal as the real one. Both are compared with the same
    // snapshot, as neither may change the game.
    for (const bool dry_run : {true, false}) {
      const package::Outcome outcome = game.Install(folder, dry_run);
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(outcome.message.rfind(c.reason, 0), 0u) << outcome.message;
      EXPECT_TRUE(game.Now() == before) << Diff(before, game.Now());
    }
  }
  const package::Outcome again = game.Install(kSkovby);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.message,
            "Skovby 0.3 is already installed in \"" + game.game + "\"; nothing was changed");
  EXPECT_EQ(again.kind, platform::Error_Kind::Conflict);
  EXPECT_TRUE(game.Now() == before);
  // Removing a package that was not installed fails too, and leaves Skovby's files and record
  // alone.
  EXPECT_FALSE(game.Remove("Tarvick").ok);
  EXPECT_TRUE(game.Now() == before);
}

TEST(PackageInstall, UsersOwnDefinitionIsKeptAndPutBack) {
  Demo_Game game;
  ts::Write(game.game + "\\Facilities\\port_tarvick_1.xml", "<Facility>mine</Facility>\n");
  const Files original = game.Now();
  const package::Outcome dry = game.Install(kTarvick, true);
  ASSERT_TRUE(dry.ok) << dry.message;
  // The dry run has to announce the renaming of the user's file in its list of changes, although
  // it carries out none of them.
  EXPECT_NE(std::find(dry.changes.begin(), dry.changes.end(),
                      "keep Facilities\\port_tarvick_1.xml as "
                      "Facilities\\port_tarvick_1.xml.before-tarvick"),
            dry.changes.end());
  EXPECT_TRUE(game.Now() == original) << Diff(original, game.Now());

  ASSERT_TRUE(game.Install(kTarvick).ok);
  const Files installed = game.Now();
  EXPECT_EQ(installed.at("Facilities\\port_tarvick_1.xml"), kShipyardDefinition);
  EXPECT_EQ(installed.at("Facilities\\port_tarvick_1.xml.before-tarvick"),
            "<Facility>mine</Facility>\n");
  // A second install would find the kept copy in the way.
  ASSERT_TRUE(game.Remove("Tarvick").ok);
  // Nothing is installed now, so this file is nobody's kept copy. Its text, "old", would be lost
  // if the install moved the user's definition onto it.
  ts::Write(game.game + "\\Facilities\\port_tarvick_1.xml.before-tarvick", "old");
  const Files in_the_way = game.Now();
  const package::Outcome refused = game.Install(kTarvick);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.kind, platform::Error_Kind::Conflict) << refused.message;
  // The refusal also comes in structured form: one problem, whose game_file is the full path of
  // the file in the way.
  ASSERT_EQ(refused.problems.size(), 1u) << refused.message;
  EXPECT_EQ(refused.problems[0].kind, "kept");
  EXPECT_EQ(refused.problems[0].game_file,
            game.game + "\\Facilities\\port_tarvick_1.xml.before-tarvick");
  EXPECT_TRUE(game.Now() == in_the_way);
  platform::Delete_File(game.game + "\\Facilities\\port_tarvick_1.xml.before-tarvick");
  ASSERT_TRUE(game.Install(kTarvick).ok);
  ASSERT_TRUE(game.Remove("Tarvick", true).ok);
  // The snapshot is from the first install, so this shows two things: the dry removal changed
  // nothing, and installing again gave the same bytes, record included.
  EXPECT_TRUE(game.Now() == installed);
  ASSERT_TRUE(game.Remove("Tarvick").ok);
  EXPECT_TRUE(game.Now() == original) << Diff(original, game.Now());
}

// A definition the user edited after the install is theirs: Remove leaves it
// (and the copy kept of the one before), as the built-in Remove does.
TEST(PackageInstall, DefinitionChangedAfterTheInstallStays) {
  for (const bool had_one : {false, true}) {
    SCOPED_TRACE(had_one ? "the user had one before" : "none before");
    Demo_Game game;
    const std::string xml = game.game + "\\Facilities\\port_tarvick_1.xml";
    if (had_one) ts::Write(xml, "<Facility>mine</Facility>\n");
    const Files original = game.Now();
    ASSERT_TRUE(game.Install(kTarvick).ok);
    // The edit comes after the install, so the file no longer matches what the install wrote, and
    // Remove must not treat it as the package's own.
    ts::Write(xml, "<Facility>edited</Facility>\n");
    const package::Outcome dry = game.Remove("Tarvick", true);
    ASSERT_TRUE(dry.ok) << dry.message;
    // Exactly one line of the plan may say that a file is left; the facilities are still to be
    // removed.
    EXPECT_EQ(
        std::count_if(dry.changes.begin(), dry.changes.end(),
                      [](const std::string& c) { return c.rfind("leave Facilities", 0) == 0; }),
        1);
    const package::Outcome removed = game.Remove("Tarvick");
    ASSERT_TRUE(removed.ok) << removed.message;
    EXPECT_NE(removed.note.find("is not the definition that the install wrote"), std::string::npos)
        << removed.note;
    // Built from the game before the install, so everything else the package added must be gone.
    // The edited definition stays, and if the user had one before, its copy stays under the kept
    // name and is not put back over the edit.
    Files expected = original;
    expected["Facilities\\port_tarvick_1.xml"] = "<Facility>edited</Facility>\n";
    if (had_one) {
      expected["Facilities\\port_tarvick_1.xml.before-tarvick"] = "<Facility>mine</Facility>\n";
    }
    EXPECT_TRUE(game.Now() == expected) << Diff(expected, game.Now());
  }
}

// A record written before the hash was kept still removes what it lists.
TEST(PackageInstall, RecordWithoutHashesStillRemoves) {
  Demo_Game game;
  ASSERT_TRUE(game.Install(kSkovby).ok);
  const std::string record = game.game + "\\global_layer\\packages\\Skovby.txt";
  std::string text = ts::Read(record);
  const size_t at = text.find("port_skovby_1.xml ");
  ASSERT_NE(at, std::string::npos) << text;
  // port_skovby_1.xml is 17 characters long, so at + 17 is the space after it. The second 17 takes
  // that space and the 16 characters that follow, which leaves the bare file name.
  text.erase(at + 17, 17);
  ts::Write(record, text);
  ASSERT_TRUE(game.Remove("Skovby").ok);
  EXPECT_FALSE(platform::Path_Exists(game.game + "\\Facilities\\port_skovby_1.xml"));
  EXPECT_FALSE(platform::Path_Exists(record));
}

TEST(PackageInstall, DamagedLibraryOrRecordIsReportedAndChangesNothing) {
  Demo_Game game;
  ASSERT_TRUE(game.Install(kSkovby).ok);
  const std::string library = game.game + "\\global_layer\\gsl.lib";
  const std::string record = game.game + "\\global_layer\\packages\\Skovby.txt";
  const std::string library_bytes = ts::Read(library), record_bytes = ts::Read(record);
  const struct {
    const char* what;
    std::string file, bytes, reason;
  } cases[] = {
      {"library", library, "BSGIAB3",
       "\"" + game.game +
           "\\global_layer\\gsl.lib\" was changed by another program since the "
           "last package command"},
      {"record", record, "tarvick package record 1\r\nname Skovby\r\nversion 1\r\n",
       "the package record " + game.game +
           "\\global_layer\\packages\\Skovby.txt is damaged (line 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ts::Write(c.file, c.bytes);
    // Taken after the damage is done: a failed Remove must leave even the damaged file as it found
    // it.
    const Files before = game.Now();
    const package::Outcome outcome = game.Remove("Skovby");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message.rfind(c.reason, 0), 0u) << outcome.message;
    EXPECT_TRUE(game.Now() == before) << Diff(before, game.Now());
    // Both files are put back whichever one was damaged, so the next case starts from a good game
    // and the last Remove can succeed.
    ts::Write(library, library_bytes);
    ts::Write(record, record_bytes);
  }
  EXPECT_TRUE(game.Remove("Skovby").ok);
}

// Splits the sweep into parts that can run as separate tests; Mine tells a part which values of k
// it has to run.
struct PackageInstallSweep : ts::Sweep_Part {};

TEST_P(PackageInstallSweep, FailureAtAnyStepLeavesTheGameAsItWas) {
  ts::Fault_Guard guard;
  // A package with a quick-combat line, a table row and a definition that
  // replaces one of the user's: every kind of file an install touches.
  ts::Folder work;
  pf::Small_Package small;
  // Turns the first two zero lines in a row into ones, which asks for the quick-combat line and
  // the table row.
  small.fac.replace(small.fac.find("0\n0\n"), 4, "1\n1\n");
  small.Write_To(work / "small");
  int failed_runs = 0;
  for (const bool removing : {false, true}) {
    // The loop has no end of its own, because the number of operations is not known beforehand. If
    // an install took 30, a run with k = 31 would succeed without the failure being reached and
    // end the loop. Each part stops at its own first k past the end.
    for (int k = 1;; ++k) {
      if (!Mine(k)) continue;
      SCOPED_TRACE(k);
      Demo_Game game;
      // With a user's file at this path, the install has to keep it and the removal has to put it
      // back, so those steps get their failures as well.
      ts::Write(game.game + "\\Facilities\\port_vik_1.xml", "<Facility/>");
      if (removing) {
        // Done before the failure is armed, so that in the second round it strikes the removal and
        // not this preparation.
        ASSERT_TRUE(game.Install(work / "small").ok);
      }
      const Files before = game.Now();
      // Armed after the snapshot and just before the command, so that k counts the command's
      // operations.
      platform::Fail_Nth(platform::Op::Any, k);
      const package::Outcome outcome =
          removing ? game.Remove("Small") : game.Install(work / "small");
      // Read straight after the command, before the failure is cleared and more snapshots are
      // taken, so that it speaks for this run alone.
      const bool hook_fired = platform::Operations_Counted() >= k;
      platform::Clear_Failure();
      // A command may succeed although an operation failed, if it can do without that operation.
      // Success must then be real, with the game changed, and the sweep goes on to the next k.
      if (outcome.ok) {
        EXPECT_FALSE(game.Now() == before);
        if (!hook_fired) break;  // every operation has been failed once
        continue;
      }
      ++failed_runs;
      EXPECT_FALSE(outcome.message.empty());
      EXPECT_TRUE(game.Now() == before) << outcome.message << "\n" << Diff(before, game.Now());
      // Stops the sweep if runs keep failing however large k gets, which would otherwise loop
      // forever.
      ASSERT_LT(k, 400);
    }
  }
  EXPECT_GT(failed_runs, 2);  // the hook did reach the install's steps
}
INSTANTIATE_TEST_SUITE_P(Parts, PackageInstallSweep, ts::Sweep_Parts());

}  // namespace
