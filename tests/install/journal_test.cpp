/*
 * Checks the text form of a transaction journal in both directions, and the number of edits
 * foretold for a facility record. Journal_Text writes a title line, the process, the state, a line
 * for each entry and a closing end line; Parse_Journal reads that back, or returns false and puts
 * the reason in its last argument. Add_FAC_Edits and Remove_FAC_Edits work from a record's text
 * alone and give -1 when it is cut short.
 */
#include "install/journal.h"

#include <gtest/gtest.h>

#include "install/fac_count.h"

namespace install {
namespace {

TEST(Journal, TextReadsBackAsWritten) {
  Journal journal;
  journal.process = 4242;
  journal.committed = true;
  journal.entries = {{Journal_Entry::kRename, "global_layer\\gsl.lib"},
                     {Journal_Entry::kWrite, "qclocations.xml"},
                     {Journal_Entry::kAbsent, "Facilities\\port_tarvick_1.xml"}};
  const std::string text = Journal_Text(journal);
  EXPECT_EQ(text,
            "tarvick transaction journal 1\nprocess 4242\nstate committed\n"
            "rename global_layer\\gsl.lib\nwrite qclocations.xml\n"
            "absent Facilities\\port_tarvick_1.xml\nend\n");
  Journal read;
  std::string why;
  ASSERT_TRUE(Parse_Journal(text, read, why)) << why;
  EXPECT_EQ(read.process, 4242);
  EXPECT_TRUE(read.committed);
  // The loop below indexes into the entries that were read, so a wrong number has to stop the test
  // here.
  ASSERT_EQ(read.entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.entries[i].kind, journal.entries[i].kind);
    EXPECT_EQ(read.entries[i].path, journal.entries[i].path);
  }
}

// A journal comes from disk: anything but a complete journal whose entries
// stay inside the game folder is refused, with the reason.
TEST(Journal, DamagedOrHostileJournalsAreRefused) {
  const std::string head = "tarvick transaction journal 1\nprocess 7\nstate open\n";
  const struct {
    std::string text;
    std::string why;
  } cases[] = {
      {"", "does not start"},
      {"tarvick transaction journal 2\nprocess 7\nstate open\nend\n", "does not start"},
      {head + "rename a.txt\n", "does not end"},  // cut short
      {"tarvick transaction journal 1\nprocess 0\nstate open\nend\n", "no process"},
      {"tarvick transaction journal 1\nprocess 7\nstate maybe\nend\n", "no state"},
      {head + "delete a.txt\nend\n", "line 4 is not an entry"},
      {head + "rename ..\\..\\boot.ini\nend\n", "line 4 names no file inside"},
      {head + "absent /etc/passwd\nend\n", "line 4 names no file inside"},
      {head + "rename C:\\Windows\\win.ini\nend\n", "line 4 names no file inside"},
      {head + "rename a\\\\b\nend\n", "line 4 names no file inside"},
      {head + "rename a\\.\\b\nend\n", "line 4 names no file inside"},
      {head + "rename a\tb\nend\n", "line 4 names no file inside"},
      {head + "rename \nend\n", "line 4 names no file inside"},
  };
  for (const auto& c : cases) {
    Journal read;
    std::string why;
    EXPECT_FALSE(Parse_Journal(c.text, read, why)) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << " gave: " << why;
  }
  std::string many = head;
  // The 65 entries are well formed and the end line is there, so their number is the only thing
  // left to refuse.
  for (int i = 0; i < 65; ++i) many += "absent f" + std::to_string(i) + "\n";
  Journal read;
  std::string why;
  EXPECT_FALSE(Parse_Journal(many + "end\n", read, why));
  EXPECT_NE(why.find("too many"), std::string::npos) << why;
}

TEST(Journal, CrLfLineEndsAreRead) {
  Journal read;
  std::string why;
  ASSERT_TRUE(Parse_Journal(
      "tarvick transaction journal 1\r\nprocess 9\r\nstate open\r\nabsent x\\y.xml\r\nend\r\n",
      read, why))
      << why;
  ASSERT_EQ(read.entries.size(), 1u);
  // A CR left at the end of the path would make the entry name a different file.
  EXPECT_EQ(read.entries[0].path, "x\\y.xml");
}

// The number of edits the driver makes for a record when all succeed.
TEST(Fac_Count, EditsFollowTheRecordsFlags) {
  // The two flags are the seventh and eighth lines of the record; the other lines are the same in
  // each record built here.
  const auto record = [](const char* qc, const char* csv) {
    return std::string("Great Britain\nTarvick\nTarvick\nkv501\n\nairbase_triple_1\n") + qc + "\n" +
           csv + "\n54.625\n-5.8625\n0\n0\nCFS3Europe\n";
  };
  // The numbers follow from the flags. Adding takes one edit plus one for each flag that is set;
  // removing takes one, plus two for the first flag and one for the second. With both set that is
  // 3 and 4. A flag of 7 counts like a 1.
  const struct {
    std::string record;
    int add, remove;
  } cases[] = {
      {record("1", "1"), 3, 4},
      {record("0", "0"), 1, 1},
      {record("1", "0"), 2, 3},
      {record("0", "7"), 2, 2},
      {"Great Britain\r\nTarvick\r\nT\r\nkv5\r\n\r\nn\r\n1\r\n0\r\n1\r\n2\r\n0\r\n0\r\n", 2, 3},
      {"Great Britain\nTarvick\n", -1, -1},
      {"", -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Add_FAC_Edits(c.record), c.add) << c.record;
    EXPECT_EQ(Remove_FAC_Edits(c.record), c.remove) << c.record;
  }
}

}  // namespace
}  // namespace install
