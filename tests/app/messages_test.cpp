/*
 * Checks how a failure reported by the engine becomes the text a player reads. The tests fill in
 * app::Failure by hand, without running an installer, and hand it to Problem_Of, which sorts it
 * into a problem, and to Failure_Message, which words it with the package, game folder and command
 * held in Command_Words. Path_Forms is tested by itself: it replaces the engine's spelling of a
 * folder inside a text by the one to be shown. The paths are invented; what matters is how they
 * relate to the game folder and the temporary folder.
 */
#include "app/messages.h"

#include <gtest/gtest.h>

#include "platform/display_path.h"

namespace {

// Sets just the names. The other members keep their defaults, and the expected texts rely on
// these: a command that installs, is given from the dialog and left nothing changed. It returns a
// fresh copy, so a test may alter its own.
app::Command_Words Words() {
  app::Command_Words words;
  words.package = "Tarvick";
  words.game = "/games/sim";
  return words;
}

}  // namespace

// Each failure the engine reports is told in the player's words, chosen by
// its kind, what it refuses and the files it names; the reason itself stays
// as the details.
TEST(Messages, EachKindOfFailureGetsItsAdvice) {
  using install::Refusal;
  using platform::Error_Kind;
  // Builds a failure that is told by its kind, its refusal and the paths in its reason. The
  // temporary folder is set in every one, so the rows also show that it is blamed only where it is
  // concerned.
  auto failure = [](std::string reason, Error_Kind kind, Refusal refusal = Refusal::kNone) {
    app::Failure f;
    f.reason = std::move(reason);
    f.kind = kind;
    f.refusal = refusal;
    f.temp_folder = "/no/temp";
    return f;
  };
  // Builds a failure that carries a named problem with an ID or a file. The reason is the same
  // neutral sentence throughout and names no file, so the advice can come only from the fields:
  // "id" with kv501 must give kIdTaken and a text with that ID in it.
  auto problem = [&](const char* name, Error_Kind kind, std::string id, std::string file) {
    app::Failure f = failure("a reason of the engine's", kind);
    f.problem = name;
    f.id = std::move(id);
    f.game_file = std::move(file);
    return f;
  };
  // The words inside a reason must not decide. The last row speaks of read-only, of no space left
  // and of already installed, but its kind is Io and it has no refusal, so it stays kOther. The
  // first row has the same read-only file with Refusal::kReadOnly and gets the advice.
  const struct {
    app::Failure failure;
    app::Problem problem;
    std::string told;  // a part of the message
  } cases[] = {
      {failure("\"/games/sim/global_layer/gsl.lib\" is read-only; the command would have to "
               "change it",
               Error_Kind::No_Permission, Refusal::kReadOnly),
       app::Problem::kReadOnly,
       "The game's scenery library \"/games/sim/global_layer/gsl.lib\" is read-only. Make it "
       "writable and press Install again."},
      {failure("cannot put \"/games/sim/qclocations.xml\" in place: E13",
               Error_Kind::No_Permission),
       app::Problem::kNoPermission,
       "the system does not let you change the game's quick-combat list "
       "\"/games/sim/qclocations.xml\""},
      {failure("cannot write \"/games/sim/x\": E28", Error_Kind::No_Space), app::Problem::kNoSpace,
       "the disk is full"},
      {failure("installing the facilities: the temporary folder \"/no/temp/\" does not exist",
               Error_Kind::Not_Found),
       app::Problem::kTemp, "the temporary folder \"/no/temp\" (named by "},
      {failure("cannot write \"/no/temp/gsl_scratch0.gob\": E13", Error_Kind::No_Permission),
       app::Problem::kTemp, "\"/no/temp\" (named by TEMP) cannot be written to"},
      // A game folder inside the temporary folder is the game's.
      {[&] {
         // The lambda is called on the spot, since the row needs an expression and this failure
         // needs one more field than the helper sets.
         app::Failure f = failure("cannot put \"/no/temp/game/qclocations.xml\" in place: E13",
                                  Error_Kind::No_Permission);
         // This field makes the difference. The scratch file in the row above also lies under
         // "/no/temp" and has the same kind, yet is told as kTemp; here the path is inside the
         // game folder too, and that takes precedence.
         f.game_folder = "/no/temp/game";
         return f;
       }(),
       app::Problem::kNoPermission,
       "the game's quick-combat list \"/no/temp/game/qclocations.xml\""},
      {failure("another program is changing the game folder: it holds the lock file "
               "\"/games/sim/tarvick.lock\"; waited 10.0 seconds",
               Error_Kind::Busy),
       app::Problem::kBusy, "another program is changing the game folder right now"},
      {failure("\"/games/sim/global_layer/gsl.lib\" was changed by another program since the "
               "last package command",
               Error_Kind::Conflict, Refusal::kChangedByOther),
       app::Problem::kChangedByOther, "run gsl package adopt \"/games/sim\" first"},
      {failure("cannot edit \"/games/sim/qclocations.xml\": a command cut short holds it",
               Error_Kind::Busy, Refusal::kCutShort),
       app::Problem::kCutShort,
       "was cut short and still holds the game's quick-combat list \"/games/sim/qclocations.xml\""},
      {problem("id", Error_Kind::Conflict, "kv501", ""), app::Problem::kIdTaken,
       "a facility with the ID kv501, which this installer did not"},
      {problem("kept", Error_Kind::Conflict, "",
               "/games/sim/Facilities/port_tarvick_1.xml.before-tarvick"),
       app::Problem::kCopyInTheWay,
       "your own file \"/games/sim/Facilities/port_tarvick_1.xml\" and an earlier copy of it "
       "that the installer kept, \"/games/sim/Facilities/port_tarvick_1.xml.before-tarvick\"."},
      {problem("installed", Error_Kind::Conflict, "", ""), app::Problem::kAlreadyInstalled,
       "Tarvick is already installed in \"/games/sim\"."},
      {failure("\"/games/sim/global_layer/gsl.lib\" is a link; the installer changes plain "
               "files only",
               Error_Kind::Conflict, Refusal::kNotPlainFile),
       app::Problem::kNotPlainFile, "is not a plain file"},
      {failure("\"/games/sim/global_layer/gsl.lib\" is not a gob container: short",
               Error_Kind::Malformed),
       app::Problem::kDamaged,
       "the game's scenery library \"/games/sim/global_layer/gsl.lib\" is damaged"},
      {failure("cannot read \"/games/sim/qclocations.xml\": E2", Error_Kind::Not_Found),
       app::Problem::kMissingFile,
       "the game's quick-combat list \"/games/sim/qclocations.xml\" is missing"},
      {failure("\"/games/sim\" is not a game folder", Error_Kind::Not_Found, Refusal::kNoGame),
       app::Problem::kNoGame, "There is no game in \"/games/sim\""},
      // A file outside the game, and the words alone, tell nothing.
      {failure("cannot open \"/home/p/some.fac\": E2", Error_Kind::Not_Found), app::Problem::kOther,
       "Tarvick was not installed. Nothing was changed."},
      {failure("\"/games/sim/global_layer/gsl.lib\" is read-only: No space left on device, "
               "Tarvick is already installed",
               Error_Kind::Io),
       app::Problem::kOther, "Tarvick was not installed. Nothing was changed."},
  };
  for (const auto& c : cases) {
    // The sorting is checked apart from the wording, so a failing row shows which of the two went
    // wrong.
    EXPECT_EQ(app::Problem_Of(c.failure), c.problem) << c.failure.reason;
    const app::Message message = app::Failure_Message(Words(), c.failure);
    EXPECT_NE(message.text.find(c.told), std::string::npos) << c.failure.reason << "\n"
                                                            << message.text;
    // The reason has to come through unaltered. It may hold words such as "gob", as the row with
    // "gsl_scratch0.gob" does; the check below keeps that word out of the player's text alone.
    EXPECT_EQ(message.details, c.failure.reason);
    EXPECT_EQ(message.text.find("gob"), std::string::npos) << message.text;
  }
}

// A package that is not installed is told so by Remove; a problem of the
// same name and another kind is not taken for it.
TEST(Messages, InstalledOrNotIsToldByTheCommandAndTheKind) {
  // The reason stays empty, so the result rests on the problem's name, the kind and the command.
  // One record is used throughout, with just its kind changed in between.
  app::Failure f;
  f.problem = "installed";
  f.kind = platform::Error_Kind::Not_Found;
  // The second argument tells the command: false for Remove, true for Install.
  EXPECT_EQ(app::Problem_Of(f, false), app::Problem::kNotInstalled);
  f.kind = platform::Error_Kind::Invalid_Value;  // given twice
  EXPECT_EQ(app::Problem_Of(f, false), app::Problem::kOther);
  // Install does not take it for already installed either: in the table above that needs the kind
  // Conflict.
  EXPECT_EQ(app::Problem_Of(f, true), app::Problem::kOther);
}

// The advice fits where the player is: the dialog's buttons, or a script;
// and a command that left changes behind never says nothing was changed.
TEST(Messages, TheAdviceFitsTheDialogOrTheScript) {
  // One failure is worded twice with different Command_Words, so every difference between the two
  // texts comes from those words.
  app::Failure reason;
  reason.reason = "\"/games/sim/global_layer/gsl.lib\" is read-only";
  reason.kind = platform::Error_Kind::No_Permission;
  reason.refusal = install::Refusal::kReadOnly;
  app::Command_Words words = Words();
  // Turns "press Install again" into "press Remove again". The dialog and unchanged members still
  // have their defaults, which is why the whole message can be compared.
  words.install = false;
  EXPECT_EQ(app::Failure_Message(words, reason).text,
            "The game's scenery library \"/games/sim/global_layer/gsl.lib\" is read-only. Make it "
            "writable and press Remove again. Nothing was changed.");
  // Outside the dialog there is no button to press, so the advice becomes to run the command
  // again.
  words.dialog = false;
  // With changes left behind, the closing sentence must give way to the advice to start the
  // installer again on the folder.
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
  // The first argument is the folder as the engine spells it, with its backslash at the end; the
  // second is the form to show, without one. Both folders are registered in one object, so neither
  // may disturb the other's paths.
  forms.Add("game\\", "/home/p/game");
  forms.Add("/tmp/t\\", "/tmp/t");
  // The expected texts are put together with this separator, so one table serves every platform.
  const std::string sep = platform::Native_Separators("\\");
  // A path below the folder gets the shown form, then the separator, then the rest:
  // "game\qclocations.xml" becomes "/home/p/game", sep, "qclocations.xml". With nothing after it,
  // the final backslash is dropped, as in "installed in game\;". The plain word "game" and "gamey"
  // stay, for no backslash follows "game" there, and "endgame\y" stays whole because the match
  // would begin inside a word.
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
