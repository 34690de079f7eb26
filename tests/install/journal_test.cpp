/*
 * A sample journal is turned into text and parsed back, and damaged copies of that text must be
 * refused. The text ends with a checksum over everything before it, so a changed copy needs a new
 * checksum before the parser's later checks can be reached. A refusal has to give a fitting reason
 * and leave the caller's journal as it was. The last check covers the nonces that mark a journal.
 */
#include "install/journal.h"

#include <gtest/gtest.h>

#include "platform/hash.h"

namespace install {
namespace {

// The three files cover different shapes: one with a kept copy and versions, one that was absent,
// and one with a hash. The tests rely on their order and on the exact text they produce, so a
// change here can break the replacements in the refusal cases.
Journal Sample() {
  Journal journal;
  journal.nonce = "9f3c0d7e11a2b4c5";
  journal.holder.id = 4242;
  journal.holder.start = "0f1e2d3c-aaaa:1234567";
  journal.state = Journal::kOpen;
  journal.scratch = true;
  File_Entry library;
  library.path = "global_layer\\gsl.lib";
  library.original.kind = Original::kFile;
  library.original.volume = 2049;
  library.original.index = 1311;
  library.original.size = 65536;
  // Times this large do not fit a double exactly, so the last digits 1 and 2 would be lost if a
  // value passed through floating point.
  library.original.modified = 1700000000000000001;
  library.original.changed = 1700000000000000002;
  library.snapshot = Version::Of(platform::File_State{platform::File_State::kFile, 2049, 1311,
                                                      65536, 1700000000000000001, 5, 2});
  library.keep = "global_layer\\packages\\base\\gsl.lib";
  library.versions.push_back(library.snapshot);
  // A default Version stands for an absent file and must read back as such.
  library.versions.push_back(Version());
  File_Entry created;
  created.path = "Facilities\\new.xml";
  created.original.kind = Original::kAbsent;
  File_Entry hashed;
  hashed.path = "qclocations.xml";
  hashed.original = library.original;
  hashed.original.hashed = true;
  hashed.original.hash = 0x0123456789abcdefull;
  hashed.snapshot = library.snapshot;
  journal.files = {library, created, hashed};
  journal.folders = {{true, "global_layer\\packages"}, {false, "Facilities"}};
  return journal;
}

TEST(Journal, TextReadsBackAsWritten) {
  const Journal journal = Sample();
  const std::string text = Journal_Text(journal);
  Journal read;
  std::string why;
  ASSERT_TRUE(Parse_Journal(text, read, why)) << why << "\n" << text;
  // Writing the parsed journal again compares every field that the text holds, including those not
  // checked one by one below.
  EXPECT_EQ(Journal_Text(read), text);
  EXPECT_EQ(read.nonce, journal.nonce);
  EXPECT_EQ(read.holder.id, 4242);
  EXPECT_EQ(read.holder.start, journal.holder.start);
  EXPECT_EQ(read.state, Journal::kOpen);
  ASSERT_EQ(read.files.size(), 3u);
  EXPECT_EQ(read.files[0].keep, journal.files[0].keep);
  ASSERT_EQ(read.files[0].versions.size(), 2u);
  EXPECT_TRUE(read.files[0].versions[1].absent);
  EXPECT_EQ(read.files[1].original.kind, Original::kAbsent);
  EXPECT_TRUE(read.files[2].original.hashed);
  EXPECT_EQ(read.files[2].original.hash, 0x0123456789abcdefull);
  ASSERT_EQ(read.folders.size(), 2u);
  EXPECT_FALSE(read.folders[1].made);
}

// A journal from disk is untrusted: each of these is refused, with the
// reason, and nothing is read into the journal.
TEST(Journal, DamagedForeignOrHostileJournalsAreRefused) {
  const std::string good = Journal_Text(Sample());
  // `text` with its checksum made right, so that only the change is judged.
  auto resealed = [](std::string text) {
    // The last match is the checksum line itself. It is cut off before hashing, because the
    // checksum covers only the text in front of it.
    const size_t at = text.rfind("checksum ");
    text.erase(at);
    return text + "checksum " + platform::Hex64(platform::Hash_Bytes(text)) + "\n";
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    // Only the first match is changed, so "65536" alters the size in the first file's original and
    // leaves later ones as they are.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    return resealed(text);
  };
  // Cases built straight from the good text or by hand keep a wrong checksum or none, and test the
  // outer checks. Those made with replaced() carry a matching checksum, so they can only fail on
  // the changed line.
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"empty", "", "does not start with"},
      {"an older version's", "tarvick transaction journal 1\nprocess 12\nstate open\nend\n",
       "older version"},
      {"cut short", good.substr(0, good.size() / 2), "does not end with its checksum"},
      {"a changed byte", std::string(good).replace(good.find("65536"), 5, "65537"),
       "checksum does not match"},
      {"CR LF line ends",
       [&] {
         // The checksum line keeps its old value while every line end before it grows by a byte.
         // The expected reason is just "checksum", which fits both checksum messages.
         std::string t;
         for (char c : good) t += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return t;
       }(),
       "checksum"},
      {"a short nonce", replaced("nonce 9f3c0d7e11a2b4c5", "nonce 9f3c"), "nonce"},
      {"no holder", replaced("holder 4242", "holder 0"), "holder"},
      {"an unknown state", replaced("state open", "state done"), "no state"},
      {"a path out of the folder", replaced("file Facilities\\new.xml", "file ..\\new.xml"),
       "inside the game folder"},
      {"an absolute path", replaced("file Facilities\\new.xml", "file C:\\Windows\\win.ini"),
       "inside the game folder"},
      {"a leading separator", replaced("file Facilities\\new.xml", "file \\etc\\passwd"),
       "inside the game folder"},
      {"keeping outside", replaced(" keep global_layer", " keep ..\\global_layer"),
       "keeps nothing inside"},
      {"a folder outside", replaced("folder made global_layer\\packages", "folder made .."),
       "no folder inside"},
      {"an unknown line", replaced("scratch yes\n", "scratch yes\nrename qclocations.xml\n"),
       "not an entry"},
      {"a snapshot of an absent file",
       replaced(" original absent", " original absent\n snapshot 1 2 3 4"), "snapshot"},
      {"an open journal without identities",
       replaced(" original 2049 1311 65536 1700000000000000001 1700000000000000002 -",
                " original pending"),
       "pending original"},
      {"a number too large", replaced("65536", "99999999999999999999999"), "no file identity"},
  };
  for (const auto& c : cases) {
    Journal read;
    // This marker shows whether a refused parse wrote anything: it must still be there afterwards,
    // even when the bad line comes late in the text.
    read.nonce = "untouched";
    std::string why;
    EXPECT_FALSE(Parse_Journal(c.text, read, why)) << c.what;
    // Checking the reason makes sure that a case is refused for its own fault and not for an
    // earlier one.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    EXPECT_EQ(read.nonce, "untouched") << c.what;
  }
}

// Two calls in a row must give different values, and a nonce must parse as a 64-bit hex number,
// the form that the short nonce above fails to have.
TEST(Journal, NoncesDiffer) {
  EXPECT_NE(New_Nonce(), New_Nonce());
  uint64_t value;
  EXPECT_TRUE(platform::Parse_Hex64(New_Nonce(), value));
}

}  // namespace
}  // namespace install
