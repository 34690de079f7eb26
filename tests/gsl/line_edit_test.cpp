/*
 * Runs the routines that edit the table or the locations file on text they cannot carry through,
 * and checks that each call returns 0, changes no byte and leaves a reason. A list of ways to
 * damage a text is crossed with a list of edits, and the target file is written anew for each
 * pair, so no case depends on the one before. A second test reads lines directly and shows which
 * bytes a line reader does keep.
 */
#include "gsl/internal/line_edit.h"

#include <gtest/gtest.h>

#include <functional>

#include "gsl/gsl.h"
#include "gsl/internal/scratch.h"
#include "tests/gsl/facility_records.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {
// The removals and the rename below ask for kv501, so the ID they need is present and a refusal
// does not come from a missing row.
const std::string kRow = "airbase,triple,1,N1*0'0.0000,E1*0'0.0000,0,0,T,kv501,,,A,B\r\n";
const std::string kOther = "dock,crane,,N1*0'0.0000,E1*0'0.0000,0,0,D,kv502,,,A,B\r\n";
const std::string kLocations =
    "<Locations>\r\n\t<Country Name=\"A\">\r\n\t\t<City Name=\"B\">\r\n"
    "\t\t\t<Airbase ID=\"kv501\" Lat=\"N1\"/>\r\n\t\t</City>\r\n\t</Country>\r\n</Locations>\r\n";

// The contents a text file may have that no line reader can carry through.
struct Odd_Text {
  const char* what;
  std::string (*make)(const std::string& text);
  // Must occur within the text of GSL_Last_Error after the refusal.
  const char* reason;
};
// The UTF-32 LE mark begins with FF FE, which is the whole UTF-16 LE mark, so the longer one has
// to be recognised first. The four-byte marks need an explicit length, since a plain literal would
// end at its first zero byte and FF FE 00 00 would shrink to FF FE.
const Odd_Text kOddTexts[] = {
    {"zero byte in a line",
     [](const std::string& t) { return t.substr(0, 5) + std::string(1, '\0') + t.substr(5); },
     "zero byte at offset 5"},
    {"UTF-16 LE", [](const std::string& t) { return "\xFF\xFE" + t; }, "UTF-16"},
    {"UTF-16 BE", [](const std::string& t) { return "\xFE\xFF" + t; }, "UTF-16"},
    {"UTF-32 LE", [](const std::string& t) { return std::string("\xFF\xFE\0\0", 4) + t; },
     "UTF-32"},
    {"UTF-32 BE", [](const std::string& t) { return std::string("\0\0\xFE\xFF", 4) + t; },
     "UTF-32"},
};
}  // namespace

// Every routine that rewrites a text file refuses one it cannot carry
// through byte for byte: 0, the file untouched, the reason naming it.
TEST(LineEdit, FilesWithZeroBytesOrWideByteOrderMarksAreRefused) {
  ts::Folder game;
  ts::Make_Folder(game / "global_layer");
  const std::string table = game / "global_layer\\global_layer.csv";
  const std::string locations = game / "qclocations.xml";
  const std::string library = game / "global_layer\\gsl.lib";
  // The rename takes the whole game folder, so the library holds a kv501 record too and must stay
  // unchanged when the table is refused.
  ts::Write(library,
            facility_records::Library(facility_records::Record("airbase_triple_1", "kv501")));
  const std::string library_bytes = ts::Read(library);
  struct Edit {
    const char* routine;
    const std::string* path;
    const std::string* text;
    std::function<int()> run;
  };
  const Edit edits[] = {
      {"GSL_Remove_CSV", &table, &kRow, [&] { return GSL_Remove_CSV(table.c_str(), "kv501"); }},
      {"GSL_Add_CSV", &table, &kRow,
       [&] { return GSL_Add_CSV(table.c_str(), "a_b_c", "A", "B", "T", "kv9", 1, 1, 0, 0); }},
      {"GSL_Modify_Facility_Name", &table, &kRow,
       [&] { return GSL_Modify_Facility_Name(game.path().c_str(), "kv501", "airbase_triple_2"); }},
      {"GSL_Remove_QCLocation", &locations, &kLocations,
       [&] { return GSL_Remove_QCLocation(locations.c_str(), "B", "kv501"); }},
      {"GSL_Add_QCLocation", &locations, &kLocations,
       [&] { return GSL_Add_QCLocation(locations.c_str(), "A", "B", "kv9", "T", 1, 1); }},
      {"GSL_Remove_QCCountry", &locations, &kLocations,
       [&] { return GSL_Remove_QCCountry(locations.c_str(), "A"); }},
  };
  for (const Edit& edit : edits) {
    for (const Odd_Text& odd : kOddTexts) {
      SCOPED_TRACE(std::string(edit.routine) + ", " + odd.what);
      const std::string bytes = odd.make(*edit.text + kOther);
      ts::Write(*edit.path, bytes);
      EXPECT_EQ(edit.run(), 0);
      EXPECT_EQ(ts::Read(*edit.path), bytes);
      EXPECT_EQ(ts::Read(library), library_bytes);
      const std::string reason = GSL_Last_Error();
      EXPECT_NE(reason.find(edit.routine), std::string::npos) << reason;
      // The reason need only hold the file name, so the part after the last backslash is compared.
      const std::string file = edit.path->substr(edit.path->rfind('\\') + 1);
      EXPECT_NE(reason.find(file), std::string::npos) << reason;
      EXPECT_NE(reason.find(odd.reason), std::string::npos) << reason;
    }
  }
  // A scratch file left behind by a refused edit would show up here as a third name.
  EXPECT_EQ(ts::List(game / "global_layer"),
            (std::vector<std::string>{"global_layer.csv", "gsl.lib"}));
}

TEST(LineEdit, LinesKeepEveryByte) {
  ts::Folder f;
  // The first line is 7 bytes with its zero byte and comes back as 6, because CR LF becomes LF.
  // The 600 characters must arrive as one line, and the last line gets no line end added.
  const std::string text = std::string("ab\0cd\r\n", 7) + std::string(600, 'x') + "\r\nlast";
  ts::Write(f / "t", text);
  platform::InStream in = platform::InStream::Open(f / "t");
  platform::TextReader reader(in);
  std::string line;
  std::vector<std::string> lines;
  while (gsl::Read_Text_Line(reader, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string("ab\0cd\n", 6),
                                             std::string(600, 'x') + "\n", "last"}));
}
