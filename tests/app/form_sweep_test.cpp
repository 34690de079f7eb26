// The dialog's Install and Remove with each of their file operations made
// to fail in turn: every command is all or nothing.
#include <gtest/gtest.h>

#include <string>

#include "platform/fault.h"
#include "tests/app/form_fixture.h"

using namespace form_testing;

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
