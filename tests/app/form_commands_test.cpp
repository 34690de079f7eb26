// The dialog's Install and Remove: what they change, what a failure says
// and leaves, a stale dialog, the user's own definition, and a command cut
// short by a kill.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "install/journal.h"
#include "install/transaction.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/link.h"
#include "platform/replace.h"
#include "tests/app/form_fixture.h"

using namespace form_testing;

TEST(Form, InstallThenRemove) {
  Game game;
  const auto original = ts::Contents(game.folder.path());
  Installer installer(game);
  ASSERT_EQ(installer.Shown(), kNotInstalled);

  // At the repaint the busy text is up and the work has not begun.
  std::vector<std::string> at_repaint;
  installer.backend->On_Repaint = [&] {
    at_repaint.push_back(std::to_string(ts::Read(game.xml).size()) + " " + game.Placed("kv501"));
  };
  ASSERT_TRUE(installer.Press(installer.form->Button1));
  ASSERT_EQ(installer.backend->Repaints().size(), 1u);
  EXPECT_EQ(installer.backend->Repaints()[0].status, "Installing Tarvick.....");
  EXPECT_EQ(installer.backend->Repaints()[0].commands, std::vector<std::string>{"exit"});
  EXPECT_EQ(at_repaint, std::vector<std::string>{"0 "});
  EXPECT_EQ(installer.Shown(), kInstalled);
  EXPECT_EQ(game.Placed("kv501"), "airbase_triple_1");
  EXPECT_EQ(game.Placed("kv502"), "port_tarvick_1");
  EXPECT_EQ(ts::Read(game.xml).size(), 747u);
  EXPECT_NE(ts::Read(game.locations).find("<Airbase ID=\"kv501\""), std::string::npos);
  EXPECT_NE(ts::Read(game.table).find(",kv501,"), std::string::npos);
  EXPECT_FALSE(installer.Press(installer.form->Button1));  // disabled now

  at_repaint.clear();
  ASSERT_TRUE(installer.Press(installer.form->Button2));
  ASSERT_EQ(installer.backend->Repaints().size(), 2u);
  EXPECT_EQ(installer.backend->Repaints()[1].status, "Removing Tarvick.....");
  EXPECT_EQ(installer.backend->Repaints()[1].commands, std::vector<std::string>{"exit"});
  EXPECT_EQ(at_repaint, std::vector<std::string>{"747 airbase_triple_1"});
  EXPECT_EQ(installer.Shown(), kNotInstalled);
  EXPECT_EQ(game.Placed("kv501"), "");
  EXPECT_EQ(game.Placed("kv502"), "");
  EXPECT_EQ(ts::Read(game.locations), kLocations);
  EXPECT_EQ(ts::Read(game.table), kTable);
  EXPECT_FALSE(ts::Exists(game.xml));
  EXPECT_EQ(ts::Contents(game.folder.path()), original);
  // No file of a fixed name in the temporary folder: the FAC records went
  // to the driver from a scratch folder of the command's own.
  for (const std::string& name : ts::List(ts::Temp_Folder())) EXPECT_EQ(name, "kvgob.lck");
}

// A command that fails says, in plain words, what happened and what to do,
// with the step, file and reason as the details; it ends in the state the
// files give, and leaves every game file byte-identical to before.
TEST(Form, AFailedInstallSaysWhyAndChangesNoGameFile) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    std::function<void(Game&)> prepare;
    std::function<std::string(const Game&)> message;
    std::string in_details;
    const char* state;
  } cases[] = {
      {"no quick-combat list", [](Game& g) { platform::Delete_File(g.locations); },
       [](const Game& g) {
         return "Tarvick was not installed: the game's quick-combat list \"" +
                Shown(g, "qclocations.xml") +
                "\" is missing, and Tarvick needs it. Repair or reinstall the game, then press "
                "Install again. Nothing was changed.";
       },
       "which the facilities of Tarvick go into", kNotInstalled},
      {"a table that is a folder",
       [](Game& g) {
         platform::Delete_File(g.table);
         ts::Make_Folder(g.table);
       },
       [](const Game& g) {
         return "Tarvick was not installed: the game's global layer table \"" +
                Shown(g, "global_layer\\global_layer.csv") +
                "\" is missing, and Tarvick needs it. Repair or reinstall the game, then press "
                "Install again. Nothing was changed.";
       },
       "global_layer.csv", kNotInstalled},
      {"not a game folder any more", [](Game& g) { platform::Delete_File(g.lib); },
       [](const Game& g) {
         return "There is no game in \"" + Shown(g) + "\": it has no scenery library (" +
                platform::Native_Separators("global_layer\\gsl.lib") +
                "). Choose the game folder. Nothing was changed.";
       },
       "is not a game folder", "Exit | Not a game folder"},
      {"a snapshot name taken",
       [](Game& g) { ts::Write(g.lib + ".tarvick-snapshot", "someone's"); },
       [](const Game& g) {
         return "Tarvick was not installed: an earlier command on the game folder was cut short "
                "and still holds the game's scenery library \"" +
                Shown(g, "global_layer\\gsl.lib") +
                "\". Start the installer again on the game folder, which finishes or undoes that "
                "command; if that does not help, run gsl recover \"" +
                Shown(g) + "\". Nothing was changed.";
       },
       "gsl.lib.tarvick-snapshot\" stands beside it", kNotInstalled},
#ifndef _WIN32
      {"a read-only library",
       [](Game& g) { fs::permissions(platform::Native_Path(g.lib), fs::perms::owner_read); },
       [](const Game& g) {
         return "The game's scenery library \"" + Shown(g, "global_layer\\gsl.lib") +
                "\" is read-only. Make it writable and press Install again. Nothing was "
                "changed.";
       },
       "gsl.lib\" is read-only", kNotInstalled},
#endif
  };
  for (const auto& c : cases) {
    Game game;
    Installer installer(game);
    c.prepare(game);
    const auto before = ts::Contents(game.folder.path());
    installer.Press(installer.form->Button1);
    const std::string message = Error_Shown(installer);
    EXPECT_EQ(message, c.message(game)) << c.what;
    Expect_Plain_Words(message);
    const std::string details = Details_Shown(installer);
    EXPECT_NE(details.find(c.in_details), std::string::npos) << c.what << ": " << details;
    // The details name the files as the user knows the folder too.
    EXPECT_NE(details.find(Shown(game)), std::string::npos) << c.what << ": " << details;
    EXPECT_EQ(installer.Shown(), c.state) << c.what;
    EXPECT_EQ(ts::Contents(game.folder.path()), before) << c.what;
    EXPECT_EQ(installer.app->ExitCode(), 1) << c.what;
    std::error_code ignored;
    fs::permissions(platform::Native_Path(game.lib), fs::perms::owner_all, fs::perm_options::add,
                    ignored);
  }
}

// A dialog that shows an older state (another program installed the
// package meanwhile): its press reads the folder anew under the lock, says
// the command no longer applies, changes nothing and shows the state.
TEST(Form, APressOnAStaleDialogSaysSoAndChangesNothing) {
  Game game;
  {
    Installer stale(game);
    ASSERT_EQ(stale.Shown(), kNotInstalled);
    {
      Installer other(game);
      ASSERT_TRUE(other.Press(other.form->Button1));
      ASSERT_EQ(other.Shown(), kInstalled);
    }
    const auto installed = ts::Contents(game.folder.path());
    ASSERT_TRUE(stale.Press(stale.form->Button1));
    EXPECT_EQ(Error_Shown(stale),
              "Tarvick is already installed in \"" + Shown(game) + "\". Nothing was changed.");
    EXPECT_EQ(ts::Contents(game.folder.path()), installed);
    EXPECT_EQ(stale.Shown(), kInstalled);
  }
  // And the other way round: removed meanwhile, a stale Remove says so.
  auto stale_remove = std::make_unique<Installer>(game);
  {
    Installer other(game);
    ASSERT_TRUE(other.Press(other.form->Button2));
  }
  const auto removed = ts::Contents(game.folder.path());
  ASSERT_TRUE(stale_remove->Press(stale_remove->form->Button2));
  EXPECT_EQ(Error_Shown(*stale_remove),
            "Tarvick is not installed in \"" + Shown(game) + "\". Nothing was changed.");
  EXPECT_NE(Details_Shown(*stale_remove).find("no package Tarvick is installed"), std::string::npos)
      << Details_Shown(*stale_remove);
  EXPECT_EQ(ts::Contents(game.folder.path()), removed);
  EXPECT_EQ(stale_remove->Shown(), kNotInstalled);
  EXPECT_EQ(game.Placed("kv501"), "");
}

TEST(Form, AUsersOwnDefinitionSurvivesInstallThenRemove) {
  Game game;
  const std::string mine = "<Facility Type=\"mine\">\r\n</Facility>\r\n";
  ts::Write(game.xml, mine);
  const auto before = ts::Contents(game.folder.path());
  {
    Installer installer(game);
    installer.Press(installer.form->Button1);
    EXPECT_EQ(installer.Shown(), kInstalled);
    EXPECT_EQ(ts::Read(game.xml), kShipyardDefinition);
    EXPECT_EQ(ts::Read(game.xml + ".before-tarvick"), mine);
    ASSERT_EQ(installer.backend->Notes().size(), 1u);
    EXPECT_NE(installer.backend->Notes()[0].find("port_tarvick_1.xml.before-tarvick"),
              std::string::npos);
    installer.Press(installer.form->Button2);
    EXPECT_EQ(installer.Shown(), kNotInstalled);
    EXPECT_TRUE(installer.backend->Errors().empty());
  }
  EXPECT_EQ(ts::Contents(game.folder.path()), before);

  // A file found at the definition's name is kept whatever it holds, the
  // package's own bytes too, so that Remove gives it back.
  ts::Write(game.xml, kShipyardDefinition);
  Installer installer(game);
  installer.Press(installer.form->Button1);
  EXPECT_EQ(ts::Read(game.xml + ".before-tarvick"), kShipyardDefinition);
  installer.Press(installer.form->Button2);
  EXPECT_EQ(ts::Read(game.xml), kShipyardDefinition);
  EXPECT_FALSE(ts::Exists(game.xml + ".before-tarvick"));
  EXPECT_TRUE(installer.backend->Errors().empty());
}

TEST(Form, RemoveDeletesOnlyTheDefinitionThatInstallWrote) {
  {
    // Changed by the user after Install: Remove keeps it, and the earlier one.
    Game game;
    ts::Write(game.xml, "earlier");
    Installer installer(game);
    installer.Press(installer.form->Button1);
    ts::Write(game.xml, "changed after Install");
    installer.Press(installer.form->Button2);
    EXPECT_EQ(installer.Shown(), kNotInstalled);
    EXPECT_EQ(ts::Read(game.xml), "changed after Install");
    EXPECT_EQ(ts::Read(game.xml + ".before-tarvick"), "earlier");
    ASSERT_FALSE(installer.backend->Notes().empty());
    EXPECT_NE(installer.backend->Notes().back().find("is kept"), std::string::npos);
    EXPECT_EQ(game.Placed("kv501"), "");
  }
  // A user's definition and a kept one both there: Install puts neither
  // over the other and changes nothing.
  Game both;
  ts::Write(both.xml, "mine");
  ts::Write(both.xml + ".before-tarvick", "older");
  const auto before = ts::Contents(both.folder.path());
  Installer refused(both);
  refused.Press(refused.form->Button1);
  EXPECT_EQ(Error_Shown(refused),
            "Tarvick was not installed: there is your own file \"" +
                Shown(both, "Facilities\\port_tarvick_1.xml") +
                "\" and an earlier copy of it that the installer kept, \"" +
                Shown(both, "Facilities\\port_tarvick_1.xml.before-tarvick") +
                "\". Move one of the two away, then press Install again. Nothing was changed.");
  EXPECT_EQ(ts::Contents(both.folder.path()), before);
}

TEST(Form, ACommandCutShortIsUndoneAtTheNextStartAndTheDialogSaysSo) {
  Game game;
  const auto before = ts::Contents(game.folder.path());
  // As a killed command leaves it: the journal, a second name of the old
  // list, and the command's new list in its place.
  install::Journal journal;
  journal.nonce = install::New_Nonce();
  journal.holder.id = 2147480002;
  journal.state = install::Journal::kOpen;
  install::File_Entry entry;
  entry.path = "qclocations.xml";
  const std::string snapshot = game.locations + "." + journal.nonce + install::kSnapshotSuffix;
  ASSERT_TRUE(platform::Hard_Link(game.locations, snapshot));
  platform::File_State state;
  ASSERT_TRUE(platform::State_Of_Path(platform::Native_Path(game.locations), state));
  entry.original.kind = install::Original::kFile;
  entry.original.volume = state.volume;
  entry.original.index = state.index;
  entry.original.size = state.size;
  entry.original.modified = state.modified;
  entry.original.changed = state.changed;
  entry.snapshot = install::Version::Of(state);
  ts::Write(game.folder / "new.tmp", "half an edit");
  ASSERT_TRUE(platform::Rename_File(game.folder / "new.tmp", game.locations));
  ASSERT_TRUE(platform::State_Of_Path(platform::Native_Path(game.locations), state));
  entry.versions.push_back(install::Version::Of(state));
  journal.files.push_back(entry);
  ts::Write(game.folder / install::kJournalName, install::Journal_Text(journal));
  Installer installer(game);
  EXPECT_EQ(ts::Contents(game.folder.path()), before);
  ASSERT_EQ(installer.backend->Notes().size(), 1u);
  EXPECT_NE(installer.backend->Notes()[0].find("cut short; it has been undone"), std::string::npos)
      << installer.backend->Notes()[0];
  EXPECT_EQ(installer.Shown(), kNotInstalled);
}
