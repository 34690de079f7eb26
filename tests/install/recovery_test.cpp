// Recovery after a command cut short while the player's programs go on, a
// command stopped while its lock file is deleted, and the folder syncs of
// commit and rollback.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "gsl/gsl.h"
#include "install/transaction.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/hash.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/replace.h"
#include "tests/install/recovery_fixture.h"
#include "tests/support/testing.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace install {
namespace {

using namespace recovery_testing;

// A command cut short, then the player's programs go on: the library and
// the quick-combat routines refuse to edit what the command holds (so no
// edit they report done can be undone later), a definition saved by hand
// stays, and every program that starts afterwards changes none of it.
TEST(Recovery, CutShortThenOtherProgramsThenEveryStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string game = (std::filesystem::current_path() / "cut").string() + "\\";
  std::filesystem::remove_all(Native(game));
  ts::Make_Folder(game);
  ts::Make_Folder(game + "global_layer");
  ts::Make_Folder(game + "Facilities");
  ASSERT_EQ(GSL_Create_Empty_Gob("000000.gob", (game + "global_layer\\gsl.lib").c_str()), 1);
  ts::Write(game + "qclocations.xml", "<QCLocations>\r\n</QCLocations>\r\n");
  const std::vector<std::string> files = {"global_layer\\gsl.lib", "qclocations.xml",
                                          "Facilities\\port_x_1.xml"};
  EXPECT_EXIT(
      {
        Transaction t(game);
        if (!t.Begin(files)) std::exit(2);
        platform::Replace_File(game + "qclocations.xml",
                               "<QCLocations>the command</QCLocations>\r\n");
        platform::Kill_Nth(1);
        platform::Replace_File(game + "Facilities\\port_x_1.xml", "<Facility/>");
        std::exit(3);
      },
      ::testing::ExitedWithCode(platform::kKilledStatus), "");
  ASSERT_TRUE(ts::Exists(game + kJournalName));
  // The library's edits are refused, with how to resolve it.
  const std::string library = game + "global_layer\\gsl.lib";
  EXPECT_EQ(GSL_Add_Facility(library.c_str(), "radar_chain_1", "uu001", 49.5, 1.2, 0, 0), 0);
  EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_BUSY);
  EXPECT_NE(std::string(GSL_Last_Error()).find("gsl recover"), std::string::npos)
      << GSL_Last_Error();
  EXPECT_EQ(GSL_Add_QCLocation((game + "qclocations.xml").c_str(), "Norway", "Vik", "uu002",
                               "CFS3Europe", 60, 5),
            0);
  EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_BUSY);
  EXPECT_NE(std::string(GSL_Last_Error()).find("cut short"), std::string::npos);
  // The player saves a definition by hand where the command would have made one.
  ts::Write(game + "Facilities\\port_x_1.xml", "<Facility>the player's</Facility>");
  // The killed command's lock file goes with the next start; nothing else may.
  auto now = [&] {
    Files files = ts::Contents(game);
    files.erase("tarvick.lock");
    return files;
  };
  const Files held = now();
  // Every program that starts: the installer, a package command, recover.
  for (int start = 0; start < 3; ++start) {
    const Recovery recovery = Recover(game);
    EXPECT_EQ(recovery.outcome, Recovery::kConflict) << recovery.message;
    EXPECT_EQ(recovery.kind, platform::Error_Kind::Conflict);
    EXPECT_NE(recovery.message.find("Facilities\\port_x_1.xml"), std::string::npos);
    EXPECT_EQ(now(), held);
  }
  const Recovery shown = Inspect(game);
  EXPECT_EQ(shown.outcome, Recovery::kConflict);
  EXPECT_EQ(now(), held);
  // --undo: the command's own change goes, the player's file stays.
  const Recovery undone = Recover(game, Recovery_Mode::kUndo);
  EXPECT_EQ(undone.outcome, Recovery::kRolledBack) << undone.message;
  EXPECT_EQ(ts::Read(game + "qclocations.xml"), "<QCLocations>\r\n</QCLocations>\r\n");
  EXPECT_EQ(ts::Read(game + "Facilities\\port_x_1.xml"), "<Facility>the player's</Facility>");
  EXPECT_FALSE(ts::Exists(game + kJournalName));
  // The folder is free again.
  EXPECT_EQ(GSL_Add_Facility(library.c_str(), "radar_chain_1", "uu001", 49.5, 1.2, 0, 0), 1)
      << GSL_Last_Error();
  std::filesystem::remove_all(Native(game));
}

#ifndef _WIN32
// A command stopped mid-write whose lock file someone deletes is not cut
// short: the next program neither recovers it nor runs its own command
// over it, and the stopped one, resumed, completes or rolls back wholly.
TEST(Recovery, StoppedCommandWhoseLockFileIsDeletedIsLeftToFinish) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "it commits" : "it rolls back");
    Layout l;
    const Files before = l.Inside();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Transaction t(l.game);
      bool ok = t.Begin({"global_layer\\gsl.lib", "qclocations.xml"}) &&
                platform::Replace_File(l.game + "global_layer\\gsl.lib", "library after");
      raise(SIGSTOP);
      ok = ok && platform::Replace_File(l.game + "qclocations.xml", "locations after");
      ok = ok && (commit ? t.Commit() : t.Rollback());
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_TRUE(platform::Delete_File(l.game + kLockName));
    const Files stopped = l.Inside();
    const Recovery recovery = Recover(l.game);
    EXPECT_EQ(recovery.outcome, Recovery::kBusy) << recovery.message;
    EXPECT_EQ(recovery.kind, platform::Error_Kind::Busy) << recovery.message;
    Transaction second(l.game, 200);
    EXPECT_FALSE(second.Begin({"mynotes.txt"}));
    // Another program's command that runs: wait, not recover.
    EXPECT_EQ(second.Failure().kind, platform::Error_Kind::Busy) << second.Error();
    EXPECT_EQ(second.Refused(), Refusal::kNone) << second.Error();
    EXPECT_NE(second.Error().find(kJournalName), std::string::npos) << second.Error();
    Files now = l.Inside();
    now.erase(kLockName);
    Files expected = stopped;
    expected.erase(kLockName);
    EXPECT_EQ(now, expected);
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Files after = before;
    if (commit) {
      after["global_layer/gsl.lib"] = "library after";
      after["qclocations.xml"] = "locations after";
    }
    EXPECT_EQ(l.Inside(), after);
  }
}
#endif

// The ops of the platform layer in a traced stretch, as letters: c create,
// w write, f flush, r rename, d delete, s folder sync.
std::string Letters(const std::vector<platform::Op>& ops) {
  std::string out;
  for (const platform::Op op : ops) {
    switch (op) {
      case platform::Op::Create:
        out += 'c';
        break;
      case platform::Op::Write:
        out += 'w';
        break;
      case platform::Op::Flush:
        out += 'f';
        break;
      case platform::Op::Rename:
        out += 'r';
        break;
      case platform::Op::Remove:
        out += 'd';
        break;
      case platform::Op::Sync_Folder:
        out += 's';
        break;
      case platform::Op::Any:
        break;
    }
  }
  return out;
}

// Commit syncs every folder a file of the command lives in before it marks
// the journal committed, and again before it deletes the journal; a sync
// that fails fails the commit, and every file is put back.
TEST(Recovery, CommitSyncsEachFolderOfItsFilesAndAFailedSyncUndoesIt) {
  ts::Fault_Guard guard;
  const std::vector<std::string> files = {"global_layer\\gsl.lib", "qclocations.xml",
                                          "Facilities\\new.xml"};
  {
    Layout l;
    Transaction t(l.game);
    ASSERT_TRUE(t.Begin(files)) << t.Error();
    ASSERT_TRUE(platform::Replace_File(l.game + "qclocations.xml", "after"));
    platform::Start_Trace();
    ASSERT_TRUE(t.Commit()) << t.Error();
    const std::string ops = Letters(platform::Take_Trace());
    // Three folders (the game's, global_layer, Facilities): each synced
    // before the committed journal is written (d c w f r s: a stale copy
    // of it cleared, then written, flushed, renamed, its folder synced),
    // then the snapshots go, the folders are synced again, the journal goes.
    EXPECT_EQ(ops.substr(0, 9), "sssdcwfrs") << ops;
    const size_t journal_gone = ops.rfind('d');
    ASSERT_NE(journal_gone, std::string::npos);
    EXPECT_EQ(ops.substr(journal_gone - 3), "sssds") << ops;
  }
  int failed = 0;
  for (int nth = 1; nth <= 4; ++nth) {
    Layout l;
    const Files before = l.Inside();
    Transaction t(l.game);
    ASSERT_TRUE(t.Begin(files)) << t.Error();
    ASSERT_TRUE(platform::Replace_File(l.game + "qclocations.xml", "after"));
    platform::Fail_Nth(platform::Op::Sync_Folder, nth);
    const bool committed = t.Commit();
    platform::Clear_Failure();
    if (!committed) {
      ++failed;
      EXPECT_NE(t.Error().find("cannot flush the folder"), std::string::npos) << t.Error();
      EXPECT_EQ(l.Inside(), before) << nth;
    }
  }
  EXPECT_EQ(failed, 4);  // the three syncs before the mark, and the journal's own
}

// A rollback syncs each folder whose files it renamed back before the
// journal goes.
TEST(Recovery, RollbackSyncsEachFolderBeforeTheJournalGoes) {
  ts::Fault_Guard guard;
  Layout l;
  const Files before = l.Inside();
  Transaction t(l.game);
  ASSERT_TRUE(t.Begin({"global_layer\\gsl.lib", "qclocations.xml"})) << t.Error();
  ASSERT_TRUE(platform::Replace_File(l.game + "global_layer\\gsl.lib", "after"));
  platform::Start_Trace();
  ASSERT_TRUE(t.Rollback()) << t.Error();
  const std::string ops = Letters(platform::Take_Trace());
  const size_t journal_gone = ops.rfind('d');
  ASSERT_NE(journal_gone, std::string::npos);
  EXPECT_EQ(ops.substr(journal_gone - 2), "ssds") << ops;
  EXPECT_EQ(l.Inside(), before);
}

}  // namespace
}  // namespace install
