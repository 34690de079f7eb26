/*
 * Runs the package commands in process on a throwaway copy of the demo game and checks the
 * Command_Output that comes back: status, the text or JSON in out, and error and kind for a
 * failure. Each test makes its own Game, whose Options fills in the arguments of one call, and
 * Parsed turns a successful JSON answer into a value to compare. The commands of a test meet
 * through the game folder, so their order counts: what one call installs, a later one lists,
 * reports or removes.
 */
#include "package/commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "package/package.h"
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
namespace pf = package_fixtures;
using nlohmann::json;

namespace {

// Members are initialised in the order they are declared, so work has to stay above game, whose
// path is built from it. The copy runs in the constructor body, when both exist.
struct Game {
  ts::Folder work;
  std::string game = work / "game";
  Game() { pf::Copy_Tree(pf::Source("demo\\game"), game); }
  package::Command_Options Options(const std::string& target, bool json = true,
                                   bool dry_run = false) const {
    package::Command_Options o;
    o.game = game;
    o.target = target;
    o.json = json;
    o.dry_run = dry_run;
    return o;
  }
};

// A failed status is noted but does not stop the parse, since ASSERT_EQ cannot be used in a
// function that returns a value. Output that is not JSON then makes json::parse throw, which also
// fails the test.
json Parsed(const package::Command_Output& output) {
  EXPECT_EQ(output.status, 0) << output.error;
  return json::parse(output.out);
}

TEST(PackageCommands, InstallStatusListRemoveInJson) {
  Game g;
  const std::string tarvick = pf::Source("packages\\tarvick");
  const std::string skovby = pf::Source("demo\\packages\\skovby");
  const auto before = pf::Snapshot(g.game);
  const json dry = Parsed(package::Install_Command(g.Options(skovby, true, true)));
  EXPECT_EQ(dry["dry_run"], true);
  EXPECT_EQ(dry["message"], "would install Skovby 0.3");
  EXPECT_TRUE(pf::Snapshot(g.game) == before);

  EXPECT_EQ(Parsed(package::Install_Command(g.Options(tarvick)))["ok"], true);
  EXPECT_EQ(Parsed(package::Install_Command(g.Options(skovby)))["ok"], true);

  // In the order they were installed.
  const json list = Parsed(package::List_Command(g.Options("")));
  // The size is asserted because the const operator[] used below does not check its index.
  ASSERT_EQ(list["packages"].size(), 2u);
  EXPECT_EQ(list["packages"][0]["name"], "Tarvick");
  EXPECT_EQ(list["packages"][0]["installed"], true);
  EXPECT_EQ(list["packages"][1]["name"], "Skovby");
  EXPECT_EQ(list["packages"][1]["facilities"], json({"dk601", "dk602"}));
  EXPECT_EQ(list["packages"][1]["wrote"], json({"Facilities\\port_skovby_1.xml"}));

  // By folder or by name, case aside.
  for (const std::string& target : {tarvick, std::string("tarvick")}) {
    const json status = Parsed(package::Status_Command(g.Options(target)));
    EXPECT_EQ(status["installed"], true);
    EXPECT_EQ(status["recorded"], true);
    EXPECT_EQ(status["version"], "1.0");
    EXPECT_EQ(status["check_id"], "kv501");
  }

  // The target here is the package's folder, yet the message gives the name and version.
  const json removed = Parsed(package::Remove_Command(g.Options(tarvick)));
  EXPECT_EQ(removed["message"], "removed Tarvick 1.0");
  const json after = Parsed(package::List_Command(g.Options("")));
  ASSERT_EQ(after["packages"].size(), 1u);
  EXPECT_EQ(after["packages"][0]["name"], "Skovby");
  const json gone = Parsed(package::Status_Command(g.Options(tarvick)));
  // A list made up of pairs that start with a string becomes a JSON object, not an array. The
  // whole object is compared, so a version or check_id left in the answer would fail here.
  EXPECT_EQ(gone, json({{"name", "Tarvick"}, {"installed", false}, {"recorded", false}}));
}

TEST(PackageCommands, FailuresGiveStatusOneAndTheReason) {
  Game g;
  const package::Command_Output text = package::Remove_Command(g.Options("Skovby", false));
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
  // game's path after it open.
  EXPECT_EQ(text.error.rfind("no package Skovby is installed in ", 0), 0u) << text.error;
  // With json set, the reason goes to out as an object. It is parsed directly because Parsed
  // expects status 0.
  const package::Command_Output in_json = package::Status_Command(g.Options("bad/name"));
  EXPECT_EQ(in_json.status, 1);
  EXPECT_EQ(json::parse(in_json.out)["error"],
            "\"bad/name\" is neither a package folder or archive nor a package name");
  EXPECT_EQ(json::parse(in_json.out)["kind"], "invalid value");
  // A mistyped game folder is no "not installed": every verb says it is none.
  package::Command_Options nowhere = g.Options("Skovby", false);
  nowhere.game = g.work / "nowhere";
  const std::string skovby = pf::Source("demo\\packages\\skovby");
  for (const auto& [verb, output] : std::vector<std::pair<const char*, package::Command_Output>>{
           {"status", package::Status_Command(nowhere)},
           {"list", package::List_Command(nowhere)},
           {"remove", package::Remove_Command(nowhere)},
           {"install", package::Install_Command([&] {
              package::Command_Options o = nowhere;
              // Install gets a real package folder, so that the missing game is the one thing
              // wrong with the call.
              o.target = skovby;
              return o;
            }())}}) {
    SCOPED_TRACE(verb);
    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.kind, platform::Error_Kind::Not_Found) << output.error;
    // The closing quote is part of the search: the quoted path must end in nowhere.
    EXPECT_NE(output.error.find("nowhere\""), std::string::npos) << output.error;
  }
}

TEST(PackageCommands, NewSkeletonInstallsAsItIs) {
  Game g;
  const std::string folder = g.work / "Harbour";
  const json made = Parsed(package::New_Command(g.Options(folder)));
  EXPECT_EQ(made["name"], "Harbour");
  package::Package loaded;
  std::string error;
  ASSERT_TRUE(package::Load_Package(folder, loaded, error)) << error;
  EXPECT_NE(ts::Read(folder + "\\package.ini").find("; "), std::string::npos);
  EXPECT_EQ(Parsed(package::Install_Command(g.Options(folder)))["ok"], true);
  EXPECT_EQ(Parsed(package::Status_Command(g.Options("Harbour")))["installed"], true);
  // A folder that holds something is left alone.
  const package::Command_Output again = package::New_Command(g.Options(folder));
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.kind, platform::Error_Kind::Conflict) << again.error;
  // A folder that cannot be made is named, with the system's reason.
  ts::Write(g.work / "plain", "x");
  // plain is a file, so no folder can be made beneath it.
  const package::Command_Output blocked = package::New_Command(g.Options(g.work / "plain\\sub"));
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.kind, platform::Error_Kind::None);
  EXPECT_NE(blocked.error.find("plain"), std::string::npos) << blocked.error;
  EXPECT_NE(blocked.error.find("cannot make the folder"), std::string::npos) << blocked.error;
  // Something must follow the separator: if it starts at 40, the reason starts at 43 and the size
  // must be at least 44.
  EXPECT_GT(blocked.error.size(), blocked.error.find("\": ") + 3) << blocked.error;
  EXPECT_EQ(ts::Read(g.work / "plain"), "x");
}

}  // namespace
