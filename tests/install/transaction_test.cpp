#include "install/transaction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/fault.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/replace.h"
#include "tests/support/testing.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace install {
namespace {

using testing_support::Exists;
using testing_support::Read;
using testing_support::Write;

using testing_support::Contents;

// A small game folder: two files that commands change and one they create.
void Make_Game(const std::string& game) {
  // The path must end in a separator, because names are appended to it as they are.
  testing_support::Make_Folder(game + "global_layer");
  testing_support::Make_Folder(game + "Facilities");
  Write(game + "global_layer\\gsl.lib", "library before");
  Write(game + "qclocations.xml", "locations before\r\n");
  // No list given to Begin names this file, so a difference in it would show that a transaction
  // reached beyond its own files.
  Write(game + "unrelated.txt", "not in the command");
}

// The last file does not exist when Begin is called, so undoing the command means deleting it, not
// restoring it.
const std::vector<std::string> kFiles = {"global_layer\\gsl.lib", "qclocations.xml",
                                         "Facilities\\new.xml"};

// The command of these tests: replaces both files, creates a third one.
bool Edit(const std::string& game) {
  // The chain stops at the first replacement that fails. Files replaced before that stay changed
  // until the transaction is rolled back.
  return platform::Replace_File(game + "global_layer\\gsl.lib", "library after") &&
         platform::Replace_File(game + "qclocations.xml", "locations after\r\n") &&
         platform::Replace_File(game + "Facilities\\new.xml", "new");
}

TEST(Transaction, CommitKeepsTheEditsAndLeavesNothingBehind) {
  testing_support::Folder game;
  Make_Game(game.path());
  std::map<std::string, std::string> expected = Contents(game.path());
  {
    // The transaction lives in a block of its own so that its destructor has run before the folder
    // is compared.
    Transaction transaction(game.path());
    ASSERT_TRUE(transaction.Begin(kFiles)) << transaction.Error();
    // The journal has to be on disk by the time Begin returns, before the first edit; otherwise a
    // crash during the edits would leave nothing to recover from.
    EXPECT_TRUE(Exists(game / kJournalName));
    ASSERT_TRUE(Edit(game.path()));
    ASSERT_TRUE(transaction.Commit()) << transaction.Error();
    EXPECT_TRUE(transaction.Note().empty()) << transaction.Note();
    EXPECT_FALSE(transaction.Active());
  }
  // Contents gives names with forward slashes, unlike the paths with backslashes used everywhere
  // else in these tests.
  expected["global_layer/gsl.lib"] = "library after";
  expected["qclocations.xml"] = "locations after\r\n";
  expected["Facilities/new.xml"] = "new";
  EXPECT_EQ(Contents(game.path()), expected);  // no journal, snapshot or lock
}

TEST(Transaction, RollbackAndAnAbandonedTransactionPutEveryFileBack) {
  for (const bool explicit_rollback : {true, false}) {
    testing_support::Folder game;
    Make_Game(game.path());
    const std::map<std::string, std::string> before = Contents(game.path());
    {
      Transaction transaction(game.path());
      ASSERT_TRUE(transaction.Begin(kFiles)) << transaction.Error();
      ASSERT_TRUE(Edit(game.path()));
      // In the second round neither Rollback nor Commit is called, and the destructor at the end
      // of the block has to undo the edits.
      if (explicit_rollback) {
        ASSERT_TRUE(transaction.Rollback()) << transaction.Error();
        EXPECT_FALSE(transaction.Active());
      }
    }
    EXPECT_EQ(Contents(game.path()), before) << explicit_rollback;
  }
}

TEST(Transaction, BeginRefusesWhatItCannotUndoAndChangesNothing) {
  using platform::Error_Kind;
  const struct {
    const char* what;
    std::vector<std::string> files;
    Error_Kind kind;
    Refusal refusal;
    std::string named;  // the file the reason names
  } cases[] = {
      {"outside",
       {"..\\elsewhere.txt"},
       Error_Kind::Invalid_Value,
       Refusal::kNone,
       "\"..\\elsewhere.txt\""},
      {"absolute",
       {"C:\\Windows\\win.ini"},
       Error_Kind::Invalid_Value,
       Refusal::kNone,
       "\"C:\\Windows\\win.ini\""},
      {"twice",
       {"qclocations.xml", "QCLOCATIONS.XML"},
       Error_Kind::Invalid_Value,
       Refusal::kNone,
       "\"QCLOCATIONS.XML\""},
      {"in the way",
       {"qclocations.xml"},
       Error_Kind::Busy,
       Refusal::kCutShort,
       "qclocations.xml.tarvick-snapshot\""},
  };
  for (const auto& c : cases) {
    testing_support::Folder game;
    Make_Game(game.path());
    if (std::string(c.what) == "in the way") {
      Write(game / "qclocations.xml.tarvick-snapshot", "a user's file");
    }
    const std::map<std::string, std::string> before = Contents(game.path());
    Transaction transaction(game.path());
    EXPECT_FALSE(transaction.Begin(c.files)) << c.what;
    EXPECT_EQ(transaction.Failure().kind, c.kind) << c.what << ": " << transaction.Error();
    EXPECT_EQ(transaction.Refused(), c.refusal) << c.what << ": " << transaction.Error();
    EXPECT_NE(transaction.Error().find(c.named), std::string::npos)
        << c.what << ": " << transaction.Error();
    EXPECT_EQ(Contents(game.path()), before) << c.what;
  }
}

#ifndef _WIN32
TEST(Transaction, ReadOnlyGameFileIsRefusedBeforeAnything) {
  testing_support::Folder game;
  Make_Game(game.path());
  const std::string library = platform::Native_Path(game / "global_layer\\gsl.lib");
  ASSERT_EQ(chmod(library.c_str(), 0444), 0);
  const std::map<std::string, std::string> before = Contents(game.path());
  Transaction transaction(game.path());
  EXPECT_FALSE(transaction.Begin(kFiles));
  EXPECT_EQ(transaction.Failure().kind, platform::Error_Kind::No_Permission);
  EXPECT_EQ(transaction.Refused(), Refusal::kReadOnly);
  EXPECT_NE(transaction.Error().find("gsl.lib\""), std::string::npos) << transaction.Error();
  EXPECT_EQ(Contents(game.path()), before);
  chmod(library.c_str(), 0644);
}
#endif

// Any failing step of taking the snapshots leaves the folder as it was:
// Begin either fails and says why, or works around the failure (a second
// name that cannot be had becomes a copy) and Rollback undoes it.
TEST(Transaction, FailureWhileBeginningChangesNothing) {
  testing_support::Fault_Guard guard;
  int steps = 0;
  {
    testing_support::Folder game;
    Make_Game(game.path());
    Transaction transaction(game.path());
    platform::Clear_Failure();
    ASSERT_TRUE(transaction.Begin(kFiles));
    steps = platform::Operations_Counted();
  }
  int refused = 0;
  for (int nth = 1; nth <= steps; ++nth) {
    testing_support::Folder game;
    Make_Game(game.path());
    const std::map<std::string, std::string> before = Contents(game.path());
    Transaction transaction(game.path());
    platform::Fail_Nth(platform::Op::Any, nth);
    const bool begun = transaction.Begin(kFiles);
    platform::Clear_Failure();
    if (begun) {
      EXPECT_TRUE(transaction.Rollback()) << nth << ": " << transaction.Error();
    } else {
      ++refused;
      EXPECT_NE(transaction.Failure().kind, platform::Error_Kind::None) << nth;
      EXPECT_NE(transaction.Error().find("injected failure"), std::string::npos)
          << nth << ": " << transaction.Error();
    }
    EXPECT_EQ(Contents(game.path()), before) << nth << ": " << transaction.Error();
  }
  EXPECT_GT(refused, 0);
}

TEST(Transaction, SecondCommandOnTheFolderWaitsThenSaysWhoHoldsIt) {
  testing_support::Folder game;
  Make_Game(game.path());
  Transaction first(game.path());
  ASSERT_TRUE(first.Begin(kFiles));
  Transaction second(game.path(), 100);
  EXPECT_FALSE(second.Begin({"qclocations.xml"}));
  EXPECT_EQ(second.Failure().kind, platform::Error_Kind::Busy) << second.Error();
  EXPECT_EQ(second.Refused(), install::Refusal::kNone);
  EXPECT_NE(second.Error().find(kLockName), std::string::npos) << second.Error();
  // It says how long it actually waited (at least the 0.1 s bound), not the
  // bound rounded to whole seconds.
  const size_t waited = second.Error().find("waited ");
  ASSERT_NE(waited, std::string::npos) << second.Error();
  EXPECT_GE(platform::Parse_Double(second.Error().c_str() + waited + 7), 0.1) << second.Error();
  // Recovery leaves the journal of a running command alone.
  EXPECT_EQ(Recover(game.path(), Recovery_Mode::kProven, 100).outcome, Recovery::kBusy);
  EXPECT_TRUE(first.Commit());
}

TEST(Transaction, DamagedJournalIsReportedAndNothingIsTouched) {
  testing_support::Folder game;
  Make_Game(game.path());
  Write(game / kJournalName,
        "tarvick transaction journal 2\nnonce 0123456789abcdef\nstate open\nfile ..\\x\n");
  const std::map<std::string, std::string> before = Contents(game.path());
  const Recovery recovery = Recover(game.path());
  EXPECT_EQ(recovery.outcome, Recovery::kRefused);
  EXPECT_NE(recovery.message.find(kJournalName), std::string::npos) << recovery.message;
  EXPECT_NE(recovery.message.find("is not one this installer wrote"), std::string::npos)
      << recovery.message;
  EXPECT_EQ(Contents(game.path()), before);
  // And no command starts on the folder until it is dealt with.
  Transaction transaction(game.path());
  EXPECT_FALSE(transaction.Begin(kFiles));
  EXPECT_EQ(Contents(game.path()), before);
}

// A command killed at any step of its work (a crash, a power loss) leaves
// the folder, once the next program has recovered it, as it was before the
// command or as the command left it, with nothing of the transaction in it.
// The child processes of the death tests run in a folder of their own that
// does not depend on the test program's other tests. The steps are swept in
// parts (one process each under CTest): within a part a later kill never
// gives an earlier outcome (nothing, then rolled back, then finished, then
// done: killed after the journal went, the command had ended), only a
// finished or done command leaves the files edited, and a kill at the last
// step finishes it or finds it done.
struct TransactionSweep : testing_support::Sweep_Part {};

TEST_P(TransactionSweep, KilledAtEveryStepRecoversToBeforeOrAfter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string game = (std::filesystem::current_path() / "killed").string() + "\\";
  const auto fresh = [&] {
    std::filesystem::remove_all(platform::Native_Path(game));
    Make_Game(game);
  };
  const auto command = [&] {
    Transaction transaction(game);
    return transaction.Begin(kFiles) && Edit(game) && transaction.Commit();
  };
  fresh();
  const std::map<std::string, std::string> before = Contents(game);
  platform::Clear_Failure();
  ASSERT_TRUE(command());
  const int steps = platform::Operations_Counted();
  const std::map<std::string, std::string> after = Contents(game);
  ASSERT_GT(steps, 5);

  // Outcomes in the order a later kill may give them.
  enum Stage { kUntouched, kRolledBackStage, kFinishedStage, kDone };
  int rolled_back = 0;
  Stage last = kUntouched;
  for (int nth = 1; nth <= steps; ++nth) {
    if (!Mine(nth)) continue;
    fresh();
    EXPECT_EXIT(
        {
          platform::Kill_Nth(nth);
          command();
          platform::Clear_Failure();
          std::exit(0);
        },
        ::testing::ExitedWithCode(platform::kKilledStatus), "")
        << "step " << nth;
    const Recovery recovery = Recover(game);
    EXPECT_TRUE(recovery.outcome == Recovery::kNothing ||
                recovery.outcome == Recovery::kRolledBack ||
                recovery.outcome == Recovery::kFinished)
        << nth << ": " << recovery.message;
    rolled_back += recovery.outcome == Recovery::kRolledBack;
    const std::map<std::string, std::string> now = Contents(game);
    std::string listing;
    for (const auto& file : now) listing += " " + file.first;
    // Nothing to recover and the files edited: the kill came after the
    // command's end (its journal gone); anything else of the command's is
    // either finished by recovery or not in the files at all.
    const Stage stage = recovery.outcome == Recovery::kFinished     ? kFinishedStage
                        : recovery.outcome == Recovery::kRolledBack ? kRolledBackStage
                        : now == after && now != before             ? kDone
                                                                    : kUntouched;
    EXPECT_TRUE(stage == kFinishedStage || stage == kDone ? now == after : now == before)
        << "killed at step " << nth << ", outcome " << recovery.outcome << ":" << listing;
    EXPECT_GE(stage, last) << "killed at step " << nth << ": " << recovery.message;
    last = stage;
  }
  EXPECT_GT(rolled_back, 0);
  if (Mine(steps)) {
    EXPECT_GE(last, kFinishedStage);
  }
  std::filesystem::remove_all(platform::Native_Path(game));
}
INSTANTIATE_TEST_SUITE_P(Parts, TransactionSweep, testing_support::Sweep_Parts());

}  // namespace
}  // namespace install
