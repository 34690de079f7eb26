#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/mainform.h"
#include "gsl/gsl.h"
#include "install/journal.h"
#include "install/transaction.h"
#include "package/builtin.h"
#include "platform/cmdline.h"
#include "platform/display_path.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/replace.h"
#include "tests/support/testing.h"
#include "vcl/headless.h"

namespace ts = testing_support;

namespace {

const std::string kLocations =
    "<Locations>\r\n"
    "\t<Country Name=\"Great Britain\">\r\n"
    "\t\t<City Name=\"Kelburn\">\r\n"
    "\t\t\t<Airbase ID=\"dm101\" Lat=\"N54*47'0.0000\" Lon=\"W5*35'0.0000\" Terrain=\"CFS3Europe\" "
    "GlobalLayer=\"CFS3Europe1943\"/>\r\n"
    "\t\t</City>\r\n"
    "\t</Country>\r\n"
    "</Locations>\r\n";
const std::string kTable =
    "airbase,grass,1,N54*47'0.0000,W5*35'0.0000,45.000000,36.000000,Kelburn,dm101,,,Great "
    "Britain,Kelburn,,,,,,,,no\r\n";

// A small game folder: a scenery library of one empty tile (that of
// Tarvick), a locations list and a table of one airbase each.
struct Game {
  ts::Folder folder;
  std::string lib = folder / "global_layer\\gsl.lib";
  std::string locations = folder / "qclocations.xml";
  std::string table = folder / "global_layer\\global_layer.csv";
  std::string xml = folder / "Facilities\\port_tarvick_1.xml";

  explicit Game(bool with_facilities_folder = true) {
    ts::Make_Folder(folder / "global_layer");
    if (with_facilities_folder) ts::Make_Folder(folder / "Facilities");
    EXPECT_EQ(GSL_Create_Empty_Gob("2e3ee.gob", lib.c_str()), 1);
    ts::Write(locations, kLocations);
    ts::Write(table, kTable);
  }
  void Place(const char* name, const char* id) {
    ASSERT_EQ(GSL_Add_Facility(lib.c_str(), name, id, 54.625, -5.8625, 0, 0.0), 1);
  }
  // The name of the facility placed under `id`; "" when there is none.
  std::string Placed(const char* id) const {
    char name[64] = {};
    GSL_Get_Facility_Name(folder.path().c_str(), id, name);
    return name;
  }
};

// The installer on the headless backend, started with `arguments`.
struct Installer {
  vcl::Headless_Backend* backend;
  std::unique_ptr<vcl::TApplication> app;
  TForm1* form = nullptr;

  // `prepare` sets the backend up before the form is made (a folder chooser).
  explicit Installer(const std::vector<std::string>& arguments,
                     const std::function<void(vcl::Headless_Backend&)>& prepare = nullptr) {
    platform::Set_Command_Line_Arguments(arguments);
    auto owned = std::make_unique<vcl::Headless_Backend>();
    backend = owned.get();
    if (prepare) prepare(*backend);
    app = std::make_unique<vcl::TApplication>(std::move(owned));
    app->CreateForm(form);
  }
  explicit Installer(const Game& game,
                     const std::function<void(vcl::Headless_Backend&)>& prepare = nullptr)
      : Installer({"tarvick-install", game.folder.path()}, prepare) {}

  // What the dialog shows: the enabled commands, then the status text.
  std::string Shown() const {
    std::string shown;
    for (const vcl::TButton* b : {form->Button1, form->Button2, form->Button4, form->Button3}) {
      if (b->Enabled() && b->Visible()) shown += b->Caption() + " ";
    }
    return shown + "| " + form->Panel1->Caption();
  }
  bool Press(vcl::TButton* button) { return app->Press(*button); }
};

const char kNotInstalled[] = "Install Exit | Tarvick not currently installed";
const char kInstalled[] = "Remove Exit | Tarvick currently installed";

// The built-in package's docks definition.
std::string Shipyard() {
  package::Package p;
  std::string error;
  EXPECT_TRUE(package::Load_Builtin_Package(p, error)) << error;
  return p.definitions.empty() ? std::string() : p.definitions[0].bytes;
}
const std::string kShipyardDefinition = Shipyard();

// The one error the command showed; "" when it showed none.
std::string Error_Shown(const Installer& installer) {
  const auto& errors = installer.backend->Errors();
  EXPECT_LE(errors.size(), 1u);
  return errors.empty() ? std::string() : errors.back();
}
std::string Details_Shown(const Installer& installer) {
  const auto& details = installer.backend->Error_Details();
  return details.empty() ? std::string() : details.back();
}

// A path of the game folder as the dialog shows it.
std::string Shown(const Game& game, const std::string& relative = std::string()) {
  const std::string folder = platform::Display_Path(game.folder.path());
  return relative.empty() ? folder : platform::Native_Separators(folder + "\\" + relative);
}

// Words of the program's inside that a player's message never holds.
void Expect_Plain_Words(const std::string& message) {
  for (const char* word : {"GSL_", "gob", "edits", "routine", "FAC", "injected", "errno", "scratch",
                           "snapshot", "journal"}) {
    EXPECT_EQ(message.find(word), std::string::npos) << word << " in: " << message;
  }
#ifndef _WIN32
  EXPECT_EQ(message.find('\\'), std::string::npos) << "a backslash in: " << message;
#endif
}

}  // namespace

TEST(Form, TheLayoutHasItsSettings) {
  Game game;
  Installer installer(game);
  const TForm1& f = *installer.form;
  EXPECT_EQ(f.Caption(), "Tarvick Install tool");
  EXPECT_EQ(f.BorderStyle(), vcl::bsDialog);
  EXPECT_EQ(f.ClientWidth(), 367);
  EXPECT_EQ(f.ClientHeight(), 128);
  EXPECT_EQ(f.FormStyle(), vcl::fsStayOnTop);
  EXPECT_EQ(f.Position(), vcl::poScreenCenter);
  EXPECT_FALSE(f.Scaled());
  EXPECT_EQ(f.Font.Name, "MS Sans Serif");
  EXPECT_EQ(f.Font.Height, -11);
  EXPECT_EQ(f.Panel1->Align(), vcl::alTop);
  EXPECT_EQ(f.Panel1->BevelInner(), vcl::bvLowered);
  EXPECT_EQ(f.Panel1->BevelWidth(), 2);
  const struct {
    const vcl::TControl* control;
    const char* caption;
    int left, top, width, height;
  } layout[] = {
      {f.Panel1, nullptr, 0, 0, 367, 65},        {f.Label1, nullptr, 8, 69, 256, 25},
      {f.Button4, "Folder...", 272, 69, 89, 25}, {f.Button1, "Install", 8, 100, 89, 25},
      {f.Button2, "Remove", 112, 100, 81, 25},   {f.Button3, "Exit", 272, 100, 89, 25},
  };
  for (const auto& c : layout) {
    EXPECT_EQ(c.control->Left(), c.left) << c.control->Name();
    EXPECT_EQ(c.control->Top(), c.top) << c.control->Name();
    EXPECT_EQ(c.control->Width(), c.width) << c.control->Name();
    EXPECT_EQ(c.control->Height(), c.height) << c.control->Name();
    if (c.caption != nullptr) {
      EXPECT_EQ(c.control->Caption(), c.caption);
    }
  }
  EXPECT_EQ(f.TabList(),
            (std::vector<vcl::TWinControl*>{f.Panel1, f.Button1, f.Button2, f.Button4, f.Button3}));
  EXPECT_EQ(f.Label1->EllipsisPosition(), vcl::epPathEllipsis);
  EXPECT_EQ(f.Label1->Caption(), "Game folder: " + platform::Display_Path(game.folder.path()));
  // Folder... is offered only where the platform can ask for a folder.
  EXPECT_FALSE(f.Button4->Visible());
}

// Without a package state, a game an older version left with the airbase
// placed shows as installed (the docks alone do not).
TEST(Form, TheStartStateFollowsTheListOrWhatAnOlderVersionLeft) {
  const struct {
    const char* what;
    std::vector<const char*> placed;  // IDs placed before the start
    const char* shown;
  } cases[] = {
      {"empty library", {}, kNotInstalled},
      {"airbase placed", {"kv501"}, kInstalled},
      {"docks alone", {"kv502"}, kNotInstalled},
      {"both placed", {"kv502", "kv501"}, kInstalled},
  };
  for (const auto& c : cases) {
    Game game;
    for (const char* id : c.placed) game.Place("some_facility", id);
    Installer installer(game);
    EXPECT_EQ(installer.Shown(), c.shown) << c.what;
  }
}

TEST(Form, TheGameFolderIsTheFirstArgumentOrTheProgramsOwnFolder) {
  const struct {
    std::vector<std::string> arguments;
    std::string game_folder;  // empty: the program's own folder
  } cases[] = {
      {{"tool", "C:\\Games\\Sim"}, "C:\\Games\\Sim\\"},
      {{"tool", "C:\\Games\\Sim\\"}, "C:\\Games\\Sim\\"},
      {{"tool", ""}, ""},
      {{"tool"}, ""},
  };
  for (const auto& c : cases) {
    Installer installer(c.arguments);
    const TForm1& f = *installer.form;
    if (c.game_folder.empty()) {
      ASSERT_FALSE(f.GameFolder.empty());
      EXPECT_TRUE(platform::Is_Separator(f.GameFolder.back())) << f.GameFolder;
#ifdef _WIN32
      EXPECT_TRUE(platform::Path_Exists(f.GameFolder + "app_form_test.exe")) << f.GameFolder;
#else
      EXPECT_TRUE(platform::Path_Exists(f.GameFolder + "app_form_test")) << f.GameFolder;
#endif
    } else {
      EXPECT_EQ(f.GameFolder, c.game_folder);
    }
  }
}

// The folder line shows the game folder whole, as the user gave it but
// absolute, with the platform's separators and none at its end.
TEST(Form, TheFolderLineShowsTheFolderAsTheUserGaveIt) {
  Game game;
  const std::string folder = game.folder.path();
  const std::string shown = platform::Display_Path(folder);
  ASSERT_FALSE(shown.empty());
  EXPECT_FALSE(platform::Is_Separator(shown.back()));
  for (const std::string& typed :
       {folder, folder + "\\", folder + "\\global_layer\\..", folder + "/./Facilities/../"}) {
    Installer installer({"tarvick-install", typed});
    EXPECT_EQ(installer.form->Label1->Caption(), "Game folder: " + shown) << typed;
    EXPECT_EQ(installer.Shown(), kNotInstalled) << typed;
  }
#ifndef _WIN32
  EXPECT_EQ(shown.find('\\'), std::string::npos) << shown;
#else
  EXPECT_EQ(shown.find('/'), std::string::npos) << shown;
#endif
}

// A folder without a game: the status says so, Install and Remove are off,
// and Folder... asks for another; cancelled, nothing changes.
TEST(Form, AFolderWithoutAGameSaysSoAndTheChooserOpensAnother) {
  ts::Folder empty;
  Game game;
  Installer installer({"tarvick-install", empty.path()}, [&](vcl::Headless_Backend& b) {
    b.Answer_Folder(std::nullopt);  // cancelled
    b.Answer_Folder(game.folder.path());
    b.Answer_Folder(empty.path());
  });
  const std::string no_game = "Folder... Exit | Not a game folder: choose the game folder";
  EXPECT_EQ(installer.Shown(), no_game);
  EXPECT_EQ(installer.form->Label1->Caption(),
            "Game folder: " + platform::Display_Path(empty.path()));
  EXPECT_TRUE(installer.backend->Errors().empty());
  EXPECT_EQ(installer.form->NoGameMessage().text,
            "There is no game in \"" + platform::Display_Path(empty.path()) +
                "\": it has no scenery library (" +
                platform::Native_Separators("global_layer\\gsl.lib") +
                "). Choose the game folder.");

  ASSERT_TRUE(installer.Press(installer.form->Button4));
  EXPECT_EQ(installer.backend->Questions(), std::vector<std::string>{"Choose the game folder"});
  EXPECT_EQ(installer.Shown(), no_game);

  ASSERT_TRUE(installer.Press(installer.form->Button4));
  EXPECT_EQ(installer.Shown(), "Install Folder... Exit | Tarvick not currently installed");
  EXPECT_EQ(installer.form->Label1->Caption(), "Game folder: " + Shown(game));
  EXPECT_EQ(installer.form->GameFolder, platform::With_Trailing_Separator(game.folder.path()));
  ASSERT_TRUE(installer.Press(installer.form->Button1));
  EXPECT_EQ(installer.Shown(), "Remove Folder... Exit | Tarvick currently installed");
  EXPECT_EQ(game.Placed("kv501"), "airbase_triple_1");

  ASSERT_TRUE(installer.Press(installer.form->Button4));
  EXPECT_EQ(installer.Shown(), no_game);
  EXPECT_TRUE(ts::List(empty.path()).empty());
  EXPECT_TRUE(installer.backend->Errors().empty());
  EXPECT_EQ(installer.app->ExitCode(), 0);
}

// --log FILE: every command of the dialog appends its record, a failure's
// with its details; a log that cannot be written is told.
TEST(Form, TheLogKeepsARecordOfEveryCommand) {
  Game game;
  const std::string log = game.folder / "install.log";
  ts::Write(log, "an earlier line\n");
  {
    Installer installer({"tarvick-install", "--log", log, game.folder.path()});
    ASSERT_TRUE(installer.Press(installer.form->Button1));
    platform::Delete_File(game.locations);
    ASSERT_TRUE(installer.Press(installer.form->Button2));
    EXPECT_EQ(installer.Shown(), kInstalled);
  }
  const std::string text = ts::Read(log);
  const std::string at = "\"" + Shown(game) + "\"";
  for (const std::string& part : std::vector<std::string>{
           "an earlier line\n", " tarvick-install ", ": install Tarvick 1.0 in " + at,
           "\n  done: Tarvick 1.0 is installed in " + at,
           "\n  change: write " + platform::Native_Separators("Facilities\\port_tarvick_1.xml"),
           ": remove Tarvick 1.0 in " + at, "\n  failed: Tarvick was not removed: ",
           "Nothing was changed.\n  details: ", "qclocations.xml"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " not in:\n" << text;
  }
  EXPECT_EQ(text.rfind("an earlier line\n", 0), 0u);
  // The failed command lists no change.
  EXPECT_EQ(text.find("change:", text.find("failed:")), std::string::npos) << text;

  Game other;
  Installer folder_log({"tarvick-install", "--log", other.folder.path(), other.folder.path()});
  ASSERT_TRUE(folder_log.Press(folder_log.form->Button1));
  EXPECT_EQ(folder_log.Shown(), kInstalled);
  EXPECT_EQ(Error_Shown(folder_log), "The log file \"" + Shown(other) +
                                         "\" cannot be written, so this command is not in it.");
  EXPECT_NE(Details_Shown(folder_log).find("cannot open the log file \"" + Shown(other) + "\""),
            std::string::npos)
      << Details_Shown(folder_log);
}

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

// Whichever file operation of a command fails, the command is all or
// nothing: after the next start the game folder is as the command started,
// with the reason shown, or as a complete command leaves it.
struct FormSweep : ts::Sweep_Part {};

TEST_P(FormSweep, EveryStepThatFailsUndoesTheWholeCommand) {
  ts::Fault_Guard guard;
  for (const bool install : {true, false}) {
    // With a definition of the user's, which Install keeps and Remove puts back.
    const auto prepare = [&](Game& game) {
      ts::Write(game.xml, "the user's own definition");
      if (install) return;
      Installer installer(game);
      installer.Press(installer.form->Button1);
      ASSERT_EQ(installer.Shown(), kInstalled);
    };
    const auto command = [&](Installer& installer) {
      installer.Press(install ? installer.form->Button1 : installer.form->Button2);
    };
    Game reference;
    prepare(reference);
    const auto before = ts::Contents(reference.folder.path());
    int steps = 0;
    {
      Installer installer(reference);
      platform::Clear_Failure();
      command(installer);
      steps = platform::Operations_Counted();
    }
    const auto after = ts::Contents(reference.folder.path());
    ASSERT_GT(steps, 10);
    int failed = 0, mine = 0;
    for (int nth = 1; nth <= steps; ++nth) {
      if (!Mine(nth)) continue;
      ++mine;
      Game game;
      prepare(game);
      std::string message;
      {
        Installer installer(game);
        platform::Fail_Nth(platform::Op::Any, nth);
        command(installer);
        platform::Clear_Failure();
        message = Error_Shown(installer);
        if (!message.empty()) {
          Expect_Plain_Words(message);
          message += " | " + Details_Shown(installer);
        }
      }
      Installer next_start(game);
      const auto now = ts::Contents(game.folder.path());
      if (message.empty()) {
        std::string diff;
        for (const auto& [k, v] : now) {
          if (after.count(k) == 0 || after.at(k) != v) diff += " " + k;
        }
        for (const auto& [k, v] : after) {
          if (now.count(k) == 0) diff += " -" + k;
        }
        EXPECT_TRUE(now == after) << install << " " << nth << diff << "\n"
                                  << Error_Shown(next_start) << "|"
                                  << (next_start.backend->Notes().empty()
                                          ? std::string()
                                          : next_start.backend->Notes().back());
        continue;
      }
      ++failed;
      EXPECT_NE(message.find("injected failure"), std::string::npos) << nth << ": " << message;
      EXPECT_TRUE(now == before) << install << " " << nth << ": " << message;
      EXPECT_EQ(next_start.Shown(), install ? kNotInstalled : kInstalled) << nth;
    }
    EXPECT_GT(failed, mine / 2);
  }
}
INSTANTIATE_TEST_SUITE_P(Parts, FormSweep, ts::Sweep_Parts());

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
