// The installer's dialog: its layout, the state it starts in, the game
// folder it works on and shows, the folder chooser, and its log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/app/form_fixture.h"

using namespace form_testing;

// No button is pressed here, so the values are those the form has as soon as CreateForm returns.
// They are literals on purpose: a deliberate change of the form has to be made in this test as
// well.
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
  // A null caption means the text is not compared in the loop, because Panel1 shows the status and
  // Label1 the folder. The rectangles stay inside the client area: Button4 ends at 272 + 89 = 361
  // of 367, and the bottom row at 100 + 25 = 125 of 128.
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
  // The order counts, not just the members: Button4 sits in the row above Button1 and Button2 but
  // comes after them, just before Exit. Label1 is not in the list.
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
  // The ID kv501 alone decides. The last row places kv502 first, so a check that looked no further
  // than the first facility would fail it.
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
    // Placing has to come before the Installer is made, because the form works out its state while
    // it is created. The name is arbitrary, which shows that the state goes by the ID.
    for (const char* id : c.placed) game.Place("some_facility", id);
    Installer installer(game);
    EXPECT_EQ(installer.Shown(), c.shown) << c.what;
  }
}

TEST(Form, TheGameFolderIsTheFirstArgumentOrTheProgramsOwnFolder) {
  // GameFolder ends in one separator: "C:\Games\Sim" gains it, and "C:\Games\Sim\" does not get a
  // second. An empty argument counts the same as none.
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
    // The program's own folder differs from machine to machine, so it is recognised by what it
    // holds: this test's executable. The name is appended directly, which works only if the folder
    // ends in a separator.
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
  // Four spellings of one folder. Game creates both global_layer and Facilities, so the ".." steps
  // lead back to the folder whether they are resolved in the text or on the disk.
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
  // The answers are queued before the form exists, and each press of Button4 below uses up the
  // next one. With them the Folder... button is visible, unlike in the layout test.
  Installer installer({"tarvick-install", empty.path()}, [&](vcl::Headless_Backend& b) {
    b.Answer_Folder(std::nullopt);  // cancelled
    b.Answer_Folder(game.folder.path());
    b.Answer_Folder(empty.path());
  });
  const std::string no_game = "Folder... Exit | Not a game folder: choose the game folder";
  EXPECT_EQ(installer.Shown(), no_game);
  EXPECT_EQ(installer.form->Label1->Caption(),
            "Game folder: " + platform::Display_Path(empty.path()));
  // Starting without a game puts up no error; the status line tells it, and the longer wording is
  // had from NoGameMessage.
  EXPECT_TRUE(installer.backend->Errors().empty());
  EXPECT_EQ(installer.form->NoGameMessage().text,
            "There is no game in \"" + platform::Display_Path(empty.path()) +
                "\": it has no scenery library (" +
                platform::Native_Separators("global_layer\\gsl.lib") +
                "). Choose the game folder.");

  // First answer, the cancelled one: the question was asked once, and the dialog still stands on
  // the empty folder.
  ASSERT_TRUE(installer.Press(installer.form->Button4));
  EXPECT_EQ(installer.backend->Questions(), std::vector<std::string>{"Choose the game folder"});
  EXPECT_EQ(installer.Shown(), no_game);

  // Second answer: the same form moves to the game without a restart and now enables Install.
  ASSERT_TRUE(installer.Press(installer.form->Button4));
  EXPECT_EQ(installer.Shown(), "Install Folder... Exit | Tarvick not currently installed");
  EXPECT_EQ(installer.form->Label1->Caption(), "Game folder: " + Shown(game));
  // GameFolder keeps the path as chosen plus a separator, while the label above shows the display
  // form without one.
  EXPECT_EQ(installer.form->GameFolder, platform::With_Trailing_Separator(game.folder.path()));
  ASSERT_TRUE(installer.Press(installer.form->Button1));
  EXPECT_EQ(installer.Shown(), "Remove Folder... Exit | Tarvick currently installed");
  // The facility's name is read from the chosen game's library, so the install went there and not
  // to the folder given at the start.
  EXPECT_EQ(game.Placed("kv501"), "airbase_triple_1");

  // Third answer: back to the empty folder. Install is disabled again although the package was
  // just installed elsewhere, and the empty folder has had nothing written into it.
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
  // A line already in the file tells appending from overwriting; it must still be the first one at
  // the end.
  ts::Write(log, "an earlier line\n");
  {
    Installer installer({"tarvick-install", "--log", log, game.folder.path()});
    ASSERT_TRUE(installer.Press(installer.form->Button1));
    // Without the locations list Remove fails, which gives the log its failure record. Press still
    // returns true, so the outcome has to be read from the status, which stays at installed.
    platform::Delete_File(game.locations);
    ASSERT_TRUE(installer.Press(installer.form->Button2));
    EXPECT_EQ(installer.Shown(), kInstalled);
  }
  const std::string text = ts::Read(log);
  const std::string at = "\"" + Shown(game) + "\"";
  // The parts are looked for one by one anywhere in the text, so their order is not checked. The
  // times in the records are not compared.
  for (const std::string& part : std::vector<std::string>{
           "an earlier line\n", " tarvick-install ", ": install Tarvick 1.0 in " + at,
           "\n  done: Tarvick 1.0 is installed in " + at,
           "\n  change: write " + platform::Native_Separators("Facilities\\port_tarvick_1.xml"),
           ": remove Tarvick 1.0 in " + at, "\n  failed: Tarvick was not removed: ",
           "Nothing was changed.\n  details: ", "qclocations.xml"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " not in:\n" << text;
  }
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(text.rfind("an earlier line\n", 0), 0u);
  // The failed command lists no change.
  EXPECT_EQ(text.find("change:", text.find("failed:")), std::string::npos) << text;

  Game other;
  // A folder given as the log file cannot be opened for writing. The install must still go
  // through, with the log's trouble as the one error shown.
  Installer folder_log({"tarvick-install", "--log", other.folder.path(), other.folder.path()});
  ASSERT_TRUE(folder_log.Press(folder_log.form->Button1));
  EXPECT_EQ(folder_log.Shown(), kInstalled);
  EXPECT_EQ(Error_Shown(folder_log), "The log file \"" + Shown(other) +
                                         "\" cannot be written, so this command is not in it.");
  EXPECT_NE(Details_Shown(folder_log).find("cannot open the log file \"" + Shown(other) + "\""),
            std::string::npos)
      << Details_Shown(folder_log);
}
