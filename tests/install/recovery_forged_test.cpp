// Recovery proves before it acts: forged journals and snapshots, links
// where files should be and files changed since by other programs are
// refused, and nothing inside or outside the game folder changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "install/transaction.h"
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
#include <unistd.h>
#endif

namespace install {
namespace {

using namespace recovery_testing;

platform::File_State State(const std::string& path) {
  platform::File_State state;
  platform::State_Of_Path(Native(path), state);
  return state;
}

// A journal as this installer writes one, for files as they are now; the
// holder is a process that does not run.
Journal Journal_For(const std::string& game, const std::vector<std::string>& files,
                    Journal::State state = Journal::kOpen) {
  Journal journal;
  journal.nonce = "00112233aabbccdd";
  journal.holder.id = 2147480001;
  journal.holder.start = "1";
  journal.state = state;
  for (const std::string& path : files) {
    File_Entry f;
    f.path = path;
    const platform::File_State s = State(game + path);
    if (state == Journal::kPrepare) {
      f.original.kind = Original::kPending;
    } else if (s.kind == platform::File_State::kMissing) {
      f.original.kind = Original::kAbsent;
    } else {
      f.original.kind = Original::kFile;
      f.original.volume = s.volume;
      f.original.index = s.index;
      f.original.size = s.size;
      f.original.modified = s.modified;
      f.original.changed = s.changed;
      f.snapshot = Version::Of(s);
    }
    journal.files.push_back(f);
  }
  return journal;
}

std::string Snapshot(const std::string& game, const std::string& path, const Journal& j) {
  return game + path + "." + j.nonce + kSnapshotSuffix;
}

// A genuine looking cut-short command on `path`: the snapshot keeps the old
// bytes, the file holds a version the journal names as the command's own.
Journal Cut_Short_Edit(const Layout& l, const std::string& path) {
  Journal j = Journal_For(l.game, {});
  j.files.push_back(File_Entry());
  File_Entry& f = j.files.back();
  f.path = path;
  EXPECT_TRUE(platform::Hard_Link(l.game + path, Snapshot(l.game, path, j)));
  const platform::File_State s = State(l.game + path);
  f.original.kind = Original::kFile;
  f.original.volume = s.volume;
  f.original.index = s.index;
  f.original.size = s.size;
  f.original.modified = s.modified;
  f.original.changed = s.changed;
  f.snapshot = Version::Of(s);
  // Put in place as the command would (a library edit is refused now that
  // the snapshot stands beside the file).
  ts::Write(l.game + "new.tmp", "the command's version");
  EXPECT_TRUE(platform::Rename_File(l.game + "new.tmp", l.game + path));
  f.versions.push_back(Version::Of(State(l.game + path)));
  return j;
}

void Write_Journal(const std::string& game, const Journal& j) {
  ts::Write(game + kJournalName, Journal_Text(j));
}

#ifndef _WIN32
void Link(const std::string& target, const std::string& at) {
  ASSERT_EQ(symlink(Native(target).c_str(), Native(at).c_str()), 0) << at;
}
#endif

// Each hostile layout is refused with its reason; nothing inside or outside
// the game folder changes. (The journals are written with a correct
// checksum: only what they claim is judged.)
TEST(Recovery, ForgedLayoutsAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(Layout&)> forge;
    std::vector<Recovery::Outcome> outcomes;
    const char* reason;
  };
  const std::vector<Recovery::Outcome> refused = {Recovery::kRefused};
  const std::vector<Recovery::Outcome> conflict = {Recovery::kConflict};
  std::vector<Case> cases = {
      {"garbage", [](Layout& l) { ts::Write(l.game + kJournalName, "rm -rf /\n"); }, refused,
       "is not one this installer wrote"},
      {"an older version's journal deleting a file",
       [](Layout& l) {
         ts::Write(
             l.game + kJournalName,
             "tarvick transaction journal 1\nprocess 7\nstate open\nabsent mynotes.txt\nend\n");
       },
       refused, "older version"},
      {"a wrong checksum",
       [](Layout& l) {
         std::string text = Journal_Text(Journal_For(l.game, {"mynotes.txt"}));
         text.replace(text.find("mynotes"), 7, "MYNOTES");
         ts::Write(l.game + kJournalName, text);
       },
       refused, "checksum does not match"},
      {"a path out of the folder",
       [](Layout& l) {
         Journal j = Journal_For(l.game, {"mynotes.txt"});
         std::string text = Journal_Text(j);
         text.replace(text.find("file mynotes.txt"), 16, "file ..\\outside\\outside.txt");
         const size_t at = text.rfind("checksum ");
         text.erase(at);
         text += "checksum " + platform::Hex64(platform::Hash_Bytes(text)) + "\n";
         ts::Write(l.game + kJournalName, text);
       },
       refused, "inside the game folder"},
      {"absent qclocations.xml (the game's file)",
       [](Layout& l) {
         Journal j = Journal_For(l.game, {});
         File_Entry f;
         f.path = "qclocations.xml";
         f.original.kind = Original::kAbsent;
         j.files.push_back(f);
         Write_Journal(l.game, j);
       },
       conflict, "qclocations.xml"},
      {"absent mynotes.txt (the player's file)",
       [](Layout& l) {
         Journal j = Journal_For(l.game, {});
         File_Entry f;
         f.path = "mynotes.txt";
         f.original.kind = Original::kAbsent;
         f.versions.push_back(
             Version::Of(platform::File_State{platform::File_State::kFile, 1, 2, 3, 4, 5, 1}));
         j.files.push_back(f);
         Write_Journal(l.game, j);
       },
       conflict, "mynotes.txt"},
      {"the player's file changed since",
       [](Layout& l) {
         const Journal j = Cut_Short_Edit(l, "qclocations.xml");
         Write_Journal(l.game, j);
         ts::Write(l.game + "qclocations.xml", "the player's own edit, saved after the crash");
       },
       conflict, "another program has changed qclocations.xml"},
      {"a snapshot planted in place of the command's",
       [](Layout& l) {
         const Journal j = Cut_Short_Edit(l, "qclocations.xml");
         Write_Journal(l.game, j);
         ASSERT_TRUE(platform::Delete_File(Snapshot(l.game, "qclocations.xml", j)));
         ts::Write(Snapshot(l.game, "qclocations.xml", j), "planted");
       },
       refused, "is not the snapshot the command made"},
      {"a snapshot that is a second name of an unrelated file inside",
       [](Layout& l) {
         Journal j = Cut_Short_Edit(l, "qclocations.xml");
         const std::string snapshot = Snapshot(l.game, "qclocations.xml", j);
         ASSERT_TRUE(platform::Delete_File(snapshot));
         ASSERT_TRUE(platform::Hard_Link(l.game + "mynotes.txt", snapshot));
         j.files[0].snapshot = Version::Of(State(snapshot));
         Write_Journal(l.game, j);
       },
       refused, "has another name outside the command's files"},
      {"a snapshot that is a second name of a file outside",
       [](Layout& l) {
         Journal j = Cut_Short_Edit(l, "qclocations.xml");
         const std::string snapshot = Snapshot(l.game, "qclocations.xml", j);
         ASSERT_TRUE(platform::Delete_File(snapshot));
         ASSERT_TRUE(platform::Hard_Link(l.outside + "outside.txt", snapshot));
         j.files[0].snapshot = Version::Of(State(snapshot));
         Write_Journal(l.game, j);
       },
       refused, "has another name outside the command's files"},
      {"a committed journal whose snapshot is a second name of a file outside",
       [](Layout& l) {
         Journal j = Cut_Short_Edit(l, "qclocations.xml");
         const std::string snapshot = Snapshot(l.game, "qclocations.xml", j);
         ASSERT_TRUE(platform::Delete_File(snapshot));
         ASSERT_TRUE(platform::Hard_Link(l.outside + "outside.txt", snapshot));
         j.files[0].snapshot = Version::Of(State(snapshot));
         j.state = Journal::kCommitted;
         Write_Journal(l.game, j);
       },
       refused, "has another name"},
      {"a snapshot beside a file that was absent",
       [](Layout& l) {
         Journal j = Journal_For(l.game, {});
         File_Entry f;
         f.path = "Facilities\\new.xml";
         f.original.kind = Original::kAbsent;
         j.files.push_back(f);
         ts::Write(Snapshot(l.game, f.path, j), "planted");
         Write_Journal(l.game, j);
       },
       refused, "did not exist before the command"},
      {"a journal that has a second name",
       [](Layout& l) {
         Write_Journal(l.outside, Journal_For(l.game, {"mynotes.txt"}));
         ASSERT_TRUE(platform::Hard_Link(l.outside + kJournalName, l.game + kJournalName));
       },
       refused, "has another name somewhere"},
      {"a journal that is a folder", [](Layout& l) { ts::Make_Folder(l.game + kJournalName); },
       refused, "is a link or not a plain file"},
      {"a committed journal keeping a snapshot over the player's file",
       [](Layout& l) {
         Journal j = Cut_Short_Edit(l, "qclocations.xml");
         j.files[0].keep = "mynotes.txt";
         j.state = Journal::kCommitted;
         Write_Journal(l.game, j);
       },
       refused, "is in the way of the snapshot"},
      {"a scratch folder that is a file",
       [](Layout& l) {
         Journal j = Journal_For(l.game, {});
         j.scratch = true;
         ts::Write(l.game + ".tarvick-" + j.nonce + ".scratch", "not a folder");
         Write_Journal(l.game, j);
       },
       refused, "is not the command's scratch folder"},
      {"a holder that still runs",
       [](Layout& l) {
         Journal j = Cut_Short_Edit(l, "qclocations.xml");
#ifdef _WIN32
         // This process, as if another thread of it ran the command.
         j.holder = platform::This_Process();
         static struct Running : platform::Live_Transaction {
           std::string Nonce() const override { return "00112233aabbccdd"; }
           std::string Journal_Native() const override { return ""; }
           bool Before_Replace(const std::string&, const platform::File_State&) override {
             return true;
           }
         } running;
         platform::Set_Live_Transaction(&running);
#else
         j.holder.id = getppid();  // the program that started the tests
         j.holder.start.clear();
#endif
         Write_Journal(l.game, j);
       },
       {Recovery::kBusy},
       "still running"},
      {"a case-folded name of the game's file",
       [](Layout& l) {
         Journal j = Journal_For(l.game, {});
         File_Entry f;
         f.path = "QCLOCATIONS.XML";
         f.original.kind = Original::kAbsent;
         f.versions.push_back(Version::Of(State(l.game + "qclocations.xml")));
         j.files.push_back(f);
         Write_Journal(l.game, j);
       },
#ifdef _WIN32
       // One file under either spelling there; the journal's claim that
       // the command made it is what cannot be told from the command's own.
       {Recovery::kConflict, Recovery::kRolledBack},
       ""},
#else
       // The name is taken as spelt: no such file, nothing to undo.
       {Recovery::kRolledBack},
       ""},
#endif
  };
#ifndef _WIN32
  std::vector<Case> links = {
      {"a journal that is a link to one outside",
       [](Layout& l) {
         Write_Journal(l.outside, Journal_For(l.game, {"mynotes.txt"}));
         Link(l.outside + kJournalName, l.game + kJournalName);
       },
       refused, "is a link or not a plain file"},
      {"an absent entry under a linked folder",
       [](Layout& l) {
         Link(l.outside, l.game + "linked");
         Journal j = Journal_For(l.game, {});
         File_Entry f;
         f.path = "linked\\outside.txt";
         f.original.kind = Original::kAbsent;
         f.versions.push_back(Version::Of(State(l.outside + "outside.txt")));
         j.files.push_back(f);
         Write_Journal(l.game, j);
       },
       refused, "is a link, not a plain folder"},
      {"an entry whose folder was made a link",
       [](Layout& l) {
         Journal j = Cut_Short_Edit(l, "global_layer\\gsl.lib");
         Write_Journal(l.game, j);
         std::filesystem::rename(Native(l.game + "global_layer"), Native(l.root / "moved"));
         ts::Make_Folder(l.outside + "global_layer");
         ts::Write(l.outside + "global_layer\\gsl.lib", "outside");
         Link(l.outside + "global_layer", l.game + "global_layer");
       },
       refused, "is a link, not a plain folder"},
      {"a file that is a link to one outside, as the command's own",
       [](Layout& l) {
         Journal j = Cut_Short_Edit(l, "qclocations.xml");
         ASSERT_TRUE(platform::Delete_File(l.game + "qclocations.xml"));
         Link(l.outside + "outside.txt", l.game + "qclocations.xml");
         Write_Journal(l.game, j);
       },
       conflict, "qclocations.xml"},
      {"a snapshot that is a link to a file outside",
       [](Layout& l) {
         const Journal j = Cut_Short_Edit(l, "qclocations.xml");
         const std::string snapshot = Snapshot(l.game, "qclocations.xml", j);
         ASSERT_TRUE(platform::Delete_File(snapshot));
         Link(l.outside + "outside.txt", snapshot);
         Write_Journal(l.game, j);
       },
       refused, "is a link or not a file"},
      {"a scratch folder that is a link to a folder outside",
       [](Layout& l) {
         Journal j = Journal_For(l.game, {});
         j.scratch = true;
         Link(l.outside, l.game + ".tarvick-" + j.nonce + ".scratch");
         Write_Journal(l.game, j);
       },
       refused, "is not the command's scratch folder"},
      {"keeping a snapshot in a linked folder",
       [](Layout& l) {
         Link(l.outside, l.game + "linked");
         Journal j = Cut_Short_Edit(l, "qclocations.xml");
         j.files[0].keep = "linked\\kept.txt";
         j.state = Journal::kCommitted;
         Write_Journal(l.game, j);
       },
       refused, "is a link, not a plain folder"},
  };
  cases.insert(cases.end(), links.begin(), links.end());
#endif
#ifndef _WIN32
  EXPECT_GE(cases.size(), 24u);  // links need privileges on Windows
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout l;
    c.forge(l);
    const Files inside = l.Inside(), outside = l.Outside();
    const Recovery recovery = Recover(l.game);
    platform::Set_Live_Transaction(nullptr);
    EXPECT_NE(std::find(c.outcomes.begin(), c.outcomes.end(), recovery.outcome), c.outcomes.end())
        << recovery.outcome << ": " << recovery.message;
    EXPECT_NE(recovery.message.find(c.reason), std::string::npos) << recovery.message;
    // What is not acted on has a kind of failure; what was dealt with has none.
    const bool acted = recovery.outcome == Recovery::kRolledBack ||
                       recovery.outcome == Recovery::kFinished ||
                       recovery.outcome == Recovery::kNothing;
    EXPECT_EQ(recovery.kind == platform::Error_Kind::None, acted) << recovery.message;
    EXPECT_EQ(l.Outside(), outside);
    if (recovery.outcome == Recovery::kRolledBack) {
      // Only what is provably the command's may go: here nothing of the game's.
      Files now = l.Inside(), kept = inside;
      kept.erase(kJournalName);
      now.erase(kJournalName);
      EXPECT_EQ(now, kept);
    } else {
      EXPECT_EQ(l.Inside(), inside);
    }
    // A journal that cannot be trusted keeps every command out, with the reason.
    if (recovery.outcome == Recovery::kRefused || recovery.outcome == Recovery::kConflict) {
      Transaction t(l.game, 200);
      EXPECT_FALSE(t.Begin({"mynotes.txt"}));
      EXPECT_EQ(l.Inside(), inside);
    }
  }
}

}  // namespace
}  // namespace install
