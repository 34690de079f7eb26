#include "app/messages.h"

#include <gtest/gtest.h>

#include "platform/display_path.h"

namespace {

app::Command_Words Words() {
  app::Command_Words words;
  words.package = "Tarvick";
  words.game = "/games/sim";
  return words;
}

}  // namespace

// Each reason the engine gives, as the engine words it, is told in the
// player's words; the reason itself stays as the details.
TEST(Messages, EachKindOfReasonGetsItsAdvice) {
  const struct {
    std::string reason;
    app::Problem problem;
    std::string told;  // a part of the message
  } cases[] = {
      {"\"/games/sim/global_layer/gsl.lib\" is read-only; the command would have to change it.",
       app::Problem::kReadOnly,
       "The game's scenery library \"/games/sim/global_layer/gsl.lib\" is read-only. Make it "
       "writable and press Install again."},
      {"Cannot put \"/games/sim/qclocations.xml\" in place: Permission denied",
       app::Problem::kNoPermission,
       "the system does not let you change the game's quick-combat list "
       "\"/games/sim/qclocations.xml\""},
      {"cannot write \"/games/sim/x\": No space left on device", app::Problem::kNoSpace,
       "the disk is full"},
      {"installing the facilities: the temporary folder \"/no/temp\\\" does not exist",
       app::Problem::kTemp,
       "the temporary folder \"" + platform::Display_Path("/no/temp") + "\" (named by "},
      {"Another program is changing the game folder: it holds the lock file "
       "\"/games/sim/tarvick.lock\". Waited 10 seconds",
       app::Problem::kBusy, "another program is changing the game folder right now"},
      {"\"/games/sim/global_layer/gsl.lib\" was changed by another program since the last "
       "package command",
       app::Problem::kChangedByOther, "run gsl package adopt \"/games/sim\" first"},
      {"airbase.fac: the facility ID kv501 is already used in the scenery library "
       "/games/sim/global_layer/gsl.lib",
       app::Problem::kIdTaken, "a facility with the ID kv501, which this installer did not"},
      {"\"/games/sim/global_layer/gsl.lib\" is a link; the installer changes plain files only",
       app::Problem::kNotPlainFile, "is not a plain file"},
      {"\"/games/sim/global_layer/gsl.lib\" is not a gob container: its directory lies outside",
       app::Problem::kDamaged,
       "the game's scenery library \"/games/sim/global_layer/gsl.lib\" is damaged"},
      {"cannot read /games/sim/qclocations.xml: No such file or directory",
       app::Problem::kMissingFile,
       "the game's quick-combat list \"/games/sim/qclocations.xml\" is missing"},
      {"writing qclocations.xml: injected failure", app::Problem::kOther,
       "Tarvick was not installed. Nothing was changed."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::Problem_Of(c.reason), c.problem) << c.reason;
    const app::Message message = app::Failure_Message(Words(), c.reason);
    EXPECT_NE(message.text.find(c.told), std::string::npos) << c.reason << "\n" << message.text;
    EXPECT_EQ(message.details, c.reason);
    EXPECT_EQ(message.text.find("gob"), std::string::npos) << message.text;
  }
}

// A system failure is told by its kind where the platform gives one,
// whatever words the system used; the engine's own refusals by their words.
TEST(Messages, SystemFailuresAreToldByTheirKind) {
  using platform::Error_Kind;
  const struct {
    std::string reason;
    Error_Kind kind;
    app::Problem problem;
  } cases[] = {
      {"cannot write \"/games/sim/global_layer/gsl.lib\": E28", Error_Kind::No_Space,
       app::Problem::kNoSpace},
      {"cannot replace \"/games/sim/qclocations.xml\": E13", Error_Kind::No_Permission,
       app::Problem::kNoPermission},
      {"cannot open \"/games/sim/qclocations.xml\": E2", Error_Kind::Not_Found,
       app::Problem::kMissingFile},
      {"cannot open \"/tmp/some.fac\": E2", Error_Kind::Not_Found, app::Problem::kOther},
      {"\"/games/sim/global_layer/gsl.lib\" is not a gob container: short", Error_Kind::Malformed,
       app::Problem::kDamaged},
      {"cannot lock \"/games/sim/qclocations.xml\": held", Error_Kind::Busy, app::Problem::kBusy},
      // The engine's refusal stands, whatever kind a step before it left.
      {"Tarvick 1.0 is already installed in /games/sim/; nothing was changed",
       Error_Kind::Not_Found, app::Problem::kAlreadyInstalled},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::Problem_Of(c.reason, c.kind), c.problem) << c.reason;
  }
}

// The advice fits where the player is: the dialog's buttons, or a script;
// and a command that left changes behind never says nothing was changed.
TEST(Messages, TheAdviceFitsTheDialogOrTheScript) {
  const std::string reason = "\"/games/sim/global_layer/gsl.lib\" is read-only";
  app::Command_Words words = Words();
  words.install = false;
  EXPECT_EQ(app::Failure_Message(words, reason).text,
            "The game's scenery library \"/games/sim/global_layer/gsl.lib\" is read-only. Make it "
            "writable and press Remove again. Nothing was changed.");
  words.dialog = false;
  words.unchanged = false;
  const std::string text = app::Failure_Message(words, reason).text;
  EXPECT_NE(text.find("Make it writable and run the command again."), std::string::npos) << text;
  EXPECT_EQ(text.find("Nothing was changed"), std::string::npos) << text;
  EXPECT_NE(text.find("start the installer again on this folder"), std::string::npos) << text;
}

// Paths that the engine names by the folder as handed to it are shown as the
// user gave the folder, with the platform's separators; other words that
// merely start like the folder stay.
TEST(Messages, PathsAreShownAsTheUserGaveThem) {
  app::Path_Forms forms;
  forms.Add("game\\", "/home/p/game");
  forms.Add("/tmp/t\\", "/tmp/t");
  const std::string sep = platform::Native_Separators("\\");
  const struct {
    std::string engine, shown;
  } cases[] = {
      {"the game folder has no game\\qclocations.xml, which",
       "the game folder has no /home/p/game" + sep + "qclocations.xml, which"},
      {"\"game\\\" is not a game folder: no \"game\\global_layer\\gsl.lib\"",
       "\"/home/p/game\" is not a game folder: no \"/home/p/game" + sep + "global_layer" + sep +
           "gsl.lib\""},
      {"installed in game\\; nothing", "installed in /home/p/game; nothing"},
      {"the temporary folder \"/tmp/t\\\" does not exist",
       "the temporary folder \"/tmp/t\" does not exist"},
      {"the gamey game\\x and endgame\\y", "the gamey /home/p/game" + sep + "x and endgame\\y"},
  };
  for (const auto& c : cases) EXPECT_EQ(forms.Shown(c.engine), c.shown) << c.engine;
}
