/*
 * Runs the dialog with packages read from a folder given by --package, and compares this with the
 * built-in package. The tests copy the demo game into a temporary folder, start the form on the
 * headless backend and press its buttons. They judge the result by the status line, by single
 * files or by a snapshot of the whole game folder. The command line must be set before the form is
 * created, because the form takes its package and game folder from it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/mainform.h"
#include "platform/cmdline.h"
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"
#include "vcl/headless.h"

namespace ts = testing_support;
namespace pf = package_fixtures;
using pf::Copy_Tree;
using pf::Source;

namespace {

// The installer on the headless backend with the given arguments.
struct Installer {
  // Owns the application, which in turn takes over the backend. The form is a plain pointer filled
  // in by CreateForm and is not deleted here.
  std::unique_ptr<vcl::TApplication> app;
  TForm1* form = nullptr;
  explicit Installer(const std::vector<std::string>& arguments) {
    platform::Set_Command_Line_Arguments(arguments);
    app = std::make_unique<vcl::TApplication>(std::make_unique<vcl::Headless_Backend>());
    app->CreateForm(form);
  }
  // Gives the captions of the enabled buttons, a bar and the status. Button4 is left out, so the
  // expected texts here have no Folder... in them.
  std::string Shown() const {
    std::string shown;
    for (const vcl::TButton* b : {form->Button1, form->Button2, form->Button3}) {
      if (b->Enabled()) shown += b->Caption() + " ";
    }
    return shown + "| " + form->Panel1->Caption();
  }
};

// Both copies start from the same tree, so any difference at the end comes from the way the
// package was loaded.
TEST(PackageForm, TarvickFolderInstallsWhatTheBuiltInInstallInstalls) {
  ts::Folder work;
  Copy_Tree(Source("demo\\game"), work / "built-in");
  Copy_Tree(Source("demo\\game"), work / "folder");
  {
    Installer built_in({"tarvick-install", work / "built-in"});
    ASSERT_TRUE(built_in.app->Press(*built_in.form->Button1));
    EXPECT_EQ(built_in.Shown(), "Remove Exit | Tarvick currently installed");
  }
  {
    Installer folder(
        {"tarvick-install", "--package", Source("packages\\tarvick"), work / "folder"});
    EXPECT_EQ(folder.form->Caption(), "Tarvick Install tool");
    EXPECT_EQ(folder.Shown(), "Install Exit | Tarvick not currently installed");
    ASSERT_TRUE(folder.app->Press(*folder.form->Button1));
    EXPECT_EQ(folder.Shown(), "Remove Exit | Tarvick currently installed");
  }
  // One engine: the same files, the package's record and the originals
  // kept under global_layer\packages\ included.
  EXPECT_TRUE(pf::Snapshot(work / "folder") == pf::Snapshot(work / "built-in"));
}

// Tarvick installed from its folder and removed by the built-in dialog: the
// game folder is as before, the package record gone with the rest.
TEST(PackageForm, BuiltInRemoveTakesOutTheTarvickFolderInstall) {
  ts::Folder work;
  Copy_Tree(Source("demo\\game"), work / "game");
  Copy_Tree(Source("demo\\game"), work / "removed");
  {
    // The built-in Install and Remove, for the files a removal leaves.
    Installer built_in({"tarvick-install", work / "removed"});
    ASSERT_TRUE(built_in.app->Press(*built_in.form->Button1));
    ASSERT_TRUE(built_in.app->Press(*built_in.form->Button2));
  }
  {
    Installer folder({"tarvick-install", "--package", Source("packages\\tarvick"), work / "game"});
    ASSERT_TRUE(folder.app->Press(*folder.form->Button1));
  }
  // Started without --package: the built-in dialog has to recognise the install from what it left
  // in the game folder.
  Installer built_in({"tarvick-install", work / "game"});
  EXPECT_EQ(built_in.Shown(), "Remove Exit | Tarvick currently installed");
  ASSERT_TRUE(built_in.app->Press(*built_in.form->Button2));
  EXPECT_EQ(built_in.Shown(), "Install Exit | Tarvick not currently installed");
  // The measure is a copy that went through the built-in Install and Remove, not the untouched
  // demo game.
  EXPECT_TRUE(pf::Snapshot(work / "game") == pf::Snapshot(work / "removed"));
}

// Caption, status and the installed file must all follow the name of the loaded package.
TEST(PackageForm, AnotherPackageNamesItselfInEveryText) {
  ts::Folder work;
  Copy_Tree(Source("demo\\game"), work / "game");
  const std::vector<std::string> arguments = {"tarvick-install", "--package",
                                              Source("demo\\packages\\skovby"), work / "game"};
  Installer installer(arguments);
  EXPECT_EQ(installer.form->Caption(), "Skovby Install tool");
  EXPECT_EQ(installer.Shown(), "Install Exit | Skovby not currently installed");
  ASSERT_TRUE(installer.app->Press(*installer.form->Button1));
  EXPECT_EQ(installer.Shown(), "Remove Exit | Skovby currently installed");
  EXPECT_TRUE(ts::Exists(work / "game\\Facilities\\port_skovby_1.xml"));
  ASSERT_TRUE(installer.app->Press(*installer.form->Button2));
  EXPECT_EQ(installer.Shown(), "Install Exit | Skovby not currently installed");
  EXPECT_FALSE(ts::Exists(work / "game\\Facilities\\port_skovby_1.xml"));
}

// The game folder is a good one and the package.ini has a name but no version, so the package
// alone is what stops the commands.
TEST(PackageForm, PackageThatCannotBeInstalledOffersNoCommand) {
  ts::Folder work;
  Copy_Tree(Source("demo\\game"), work / "game");
  ts::Make_Folder(work / "broken");
  ts::Write(work / "broken\\package.ini", "[package]\nname = X\n");
  Installer installer({"tarvick-install", "--package", work / "broken", work / "game"});
  EXPECT_EQ(installer.form->StartupError,
            "package.ini: the key \"version\" is missing from [package]");
  // The load error takes the place of the status text, and Exit is the one button of the three
  // still enabled.
  EXPECT_EQ(installer.Shown(), "Exit | " + installer.form->StartupError);
}

}  // namespace
