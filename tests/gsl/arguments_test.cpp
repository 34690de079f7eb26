// The routines refuse an output that is one of their inputs, by the file's
// identity and not by the spelling of its path: a refused call changes no
// byte of any file.
#include "gsl/internal/arguments.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "gsl/gsl.h"
#include "platform/error.h"
#include "platform/link.h"
#include "tests/support/testing.h"

#ifndef _WIN32
#include <unistd.h>

#include "platform/path.h"
#endif

namespace ts = testing_support;

namespace {

// The position is 54 + 37.5 / 60 = 54.625 north and 5 + 51.75 / 60 = 5.8625 west. The gob made
// from this layout supplies the entry 2e4fbc.gob that the extracting calls below ask for, so the
// two must be changed together.
const char kLayout[] = "V1.0,N54 37.5000,W5 51.7500\r\ntower,0.0,0.0,90.0\r\n";
const char kXml[] = "<Facility Type=\"A\">\n<Unit Type=\"a\" Position=\"1 2\" Angle=\"3\"/>\n";

// A routine with one input (`in`) and the output (`out`); the other files
// it takes are made beside them.
struct Routine {
  const char* name;
  // Creates the input at exactly the path given. It runs before the output is named, because the
  // link spellings need an existing file to point at.
  std::function<void(const ts::Folder&, const std::string& in)> make_input;
  // Maps in and out to the argument order of the routine; GSL_Insert_Layout and GSL_Merge_Gobs,
  // for example, take the output first.
  std::function<int(const ts::Folder&, const std::string& in, const std::string& out)> call;
};

// These helpers return void because the ASSERT macros need it. A failed ASSERT leaves only the
// helper, and the test that called it goes on.
void Layout_Gob(const ts::Folder& f, const std::string& path) {
  ts::Write(f / "made.lay", kLayout);
  ASSERT_EQ(GSL_Lay2Gob((f / "made.lay").c_str(), path.c_str()), 1) << GSL_Last_Error();
}

void Layout_Text(const ts::Folder&, const std::string& path) {
  ts::Write(path, kLayout);
}

// Starts from a gob with the entry 00000.gob and adds the one made from kLayout, so the result has
// two entries.
void Library(const ts::Folder& f, const std::string& path) {
  Layout_Gob(f, f / "made.gob");
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", path.c_str()), 1);
  ASSERT_EQ(GSL_AddGob((f / "made.gob").c_str(), path.c_str()), 1) << GSL_Last_Error();
}

void Tile(const ts::Folder&, const std::string& path) {
  ASSERT_EQ(GSL_Create_Empty_Gob("2e3ee.gob", path.c_str()), 1);
}

void Name_List(const ts::Folder&, const std::string& path) {
  ts::Write(path, "2e4fbc.gob\r\n");
}

// A routine with two different kinds of input has a row for each, since either could be the
// output. GSL_GetGob asks for an entry that is not there, so its row passes only if the conflict
// is found before the entry is looked up.
const Routine kRoutines[] = {
    {"GSL_GetGob", Library,
     [](auto&, auto& in, auto& out) { return GSL_GetGob("nothere.gob", in.c_str(), out.c_str()); }},
    {"GSL_Extract_List (source)", Library,
     [](auto& f, auto& in, auto& out) {
       Name_List(f, f / "names.txt");
       return GSL_Extract_List((f / "names.txt").c_str(), in.c_str(), out.c_str());
     }},
    {"GSL_Extract_List (list)", Name_List,
     [](auto& f, auto& in, auto& out) {
       // The second input is made inside the call, after the test has taken its snapshot of the
       // folder. The test therefore compares only the names it saw before.
       Library(f, f / "source.lib");
       return GSL_Extract_List(in.c_str(), (f / "source.lib").c_str(), out.c_str());
     }},
    {"GSL_Gob2Lay", Layout_Gob,
     [](auto&, auto& in, auto& out) { return GSL_Gob2Lay(in.c_str(), out.c_str()); }},
    {"GSL_Lay2Gob", Layout_Text,
     [](auto&, auto& in, auto& out) { return GSL_Lay2Gob(in.c_str(), out.c_str()); }},
    {"GSL_Lays2Gob", Layout_Text,
     [](auto& f, auto& in, auto& out) {
       Layout_Text(f, f / "second.lay");
       return GSL_Lays2Gob(in.c_str(), (f / "second.lay").c_str(), out.c_str());
     }},
    {"GSL_Extract_Layout", Library,
     [](auto&, auto& in, auto& out) {
       return GSL_Extract_Layout("2e4fbc.gob", in.c_str(), out.c_str());
     }},
    {"GSL_Insert_Layout", Layout_Text,
     [](auto&, auto& in, auto& out) { return GSL_Insert_Layout(out.c_str(), in.c_str()); }},
    {"GSL_Merge_Layouts", Layout_Text,
     [](auto& f, auto& in, auto& out) {
       Layout_Text(f, f / "second.lay");
       return GSL_Merge_Layouts(in.c_str(), (f / "second.lay").c_str(), out.c_str());
     }},
    {"GSL_Merge_Gobs", Layout_Gob,
     [](auto& f, auto& in, auto& out) {
       // This writes made.lay a second time, with the same bytes as for the first input, so the
       // snapshot still matches.
       Layout_Gob(f, f / "second.gob");
       return GSL_Merge_Gobs(out.c_str(), in.c_str(), (f / "second.gob").c_str());
     }},
    {"GSL_Add_Facility_To_Gob", Tile,
     [](auto&, auto& in, auto& out) {
       return GSL_Add_Facility_To_Gob(in.c_str(), out.c_str(), "hangar_1", "kv9", 1, 2, 3, 4);
     }},
    {"GSL_Extract_Mission", Library,
     [](auto&, auto& in, auto& out) {
       return GSL_Extract_Mission("2e4fbc.gob", in.c_str(), out.c_str(), "title");
     }},
    {"GSL_Extract_Mission_Head", Library,
     [](auto&, auto& in, auto& out) {
       return GSL_Extract_Mission_Head("2e4fbc.gob", in.c_str(), out.c_str(), "title", "layer");
     }},
    {"GSL_Lay2Mis", Layout_Text,
     [](auto&, auto& in, auto& out) { return GSL_Lay2Mis(in.c_str(), out.c_str(), "title"); }},
    {"GSL_XML_APT", [](auto&, auto& in) { ts::Write(in, kXml); },
     [](auto&, auto& in, auto& out) { return GSL_XML_APT(in.c_str(), out.c_str()); }},
    {"GSL_APT_XML",
     [](auto& f, auto& in) {
       // The APT input comes from a conversion of kXml, which keeps the row free of a second
       // hand-written format.
       ts::Write(f / "made.xml", kXml);
       ASSERT_EQ(GSL_XML_APT((f / "made.xml").c_str(), in.c_str()), 1) << GSL_Last_Error();
     },
     [](auto&, auto& in, auto& out) { return GSL_APT_XML(in.c_str(), out.c_str()); }},
};

// Ways of naming the input as the output.
struct Spelling {
  const char* what;
  // Returns the output path. The link rows also create a file in the folder, so this has to run
  // before the snapshot is taken.
  std::function<std::string(const ts::Folder&, const std::string& in)> name;
};

std::string Upper_Case_Name(const std::string& path) {
  std::string spelt = path;
  // Changes the last path component only. With no separator find_last_of gives npos, and adding 1
  // wraps it to 0, so the whole string is the name. Only the letters a to z are changed.
  for (size_t i = path.find_last_of("\\/") + 1; i < spelt.size(); ++i) {
    if (spelt[i] >= 'a' && spelt[i] <= 'z') spelt[i] = static_cast<char>(spelt[i] - 'a' + 'A');
  }
  return spelt;
}

const Spelling kSpellings[] = {
    {"the same path", [](auto&, auto& in) { return in; }},
    {"another case", [](auto&, auto& in) { return Upper_Case_Name(in); }},
    {"other separators",
     [](auto&, auto& in) {
       std::string spelt = in;
       // Turns every backslash of the path around, not just the last one.
       for (char& c : spelt) c = c == '\\' ? '/' : c;
       return spelt;
     }},
    {"a dot folder",
     [](auto&, auto& in) {
       const size_t at = in.find_last_of("\\/") + 1;
       // Puts a dot folder before the file name: x\input.dat becomes x\.\input.dat, which differs
       // as text but leads to the same file.
       return in.substr(0, at) + ".\\" + in.substr(at);
     }},
    {"a hard link",
     [](auto& f, auto& in) {
       // Both names belong to one file and neither refers to the other, so comparing paths, even
       // resolved ones, cannot show the conflict.
       EXPECT_TRUE(platform::Hard_Link(in, f / "hard")) << platform::Error();
       return f / "hard";
     }},
#ifndef _WIN32
    {"a symbolic link",
     [](auto& f, auto& in) {
       // symlink is a plain POSIX call and needs native paths, while the tests build theirs with
       // backslashes.
       EXPECT_EQ(
           symlink(platform::Native_Path(in).c_str(), platform::Native_Path(f / "soft").c_str()),
           0);
       return f / "soft";
     }},
#endif
};

}  // namespace

TEST(Arguments, AnOutputThatIsAnInputIsRefusedAndNothingChanges) {
  for (const Routine& routine : kRoutines) {
    for (const Spelling& spelling : kSpellings) {
      SCOPED_TRACE(std::string(routine.name) + ", output as " + spelling.what);
      // A new folder for each pair, so that no link or extra input of an earlier pair is in the
      // way.
      ts::Folder f;
      const std::string in = f / "input.dat";
      routine.make_input(f, in);
      const std::string out = spelling.name(f, in);
      const auto before = ts::Contents(f.path());
      EXPECT_EQ(routine.call(f, in, out), 0);
      // The code and the text tell this refusal apart from a 0 returned for another reason, such
      // as a missing entry.
      EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_CONFLICT) << GSL_Last_Error();
      EXPECT_NE(std::string(GSL_Last_Error()).find("is the input"), std::string::npos)
          << GSL_Last_Error();
      // The routine's extra inputs were made before the call: the folder
      // holds the same files with the same bytes.
      const auto after = ts::Contents(f.path());
      for (const auto& [name, bytes] : before) {
        EXPECT_EQ(after.count(name), 1u) << name;
        // EXPECT does not stop the test, and at() would throw for a name that is gone.
        if (after.count(name)) {
          EXPECT_EQ(after.at(name), bytes) << name;
        }
      }
    }
  }
}

// A distinct output is taken, also when its name differs only in case from
// a file that does not exist yet.
TEST(Arguments, ADistinctOutputIsWritten) {
  ts::Folder f;
  Library(f, f / "lib.gob");
  EXPECT_TRUE(gsl::Output_Is_Not_Input(f / "new.gob", {f / "lib.gob"}));
  // Asks for an entry that the library does hold, so the result 1 shows that the output got past
  // the check and was written.
  EXPECT_EQ(GSL_GetGob("2e4fbc.gob", (f / "lib.gob").c_str(), (f / "out.gob").c_str()), 1)
      << GSL_Last_Error();
}

// A value the game's files cannot hold is refused before the first write,
// by the routine itself: the files stay byte for byte as they were.
TEST(Arguments, ValuesOutOfRangeAreRefusedBeforeAnyWrite) {
  ts::Folder f;
  const std::string game = f.path();
  ts::Make_Folder(f / "global_layer");
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", (f / "global_layer\\gsl.lib").c_str()), 1);
  ts::Write(f / "global_layer\\global_layer.csv", "a,b\r\n");
  ts::Write(f / "qclocations.xml", "<Locations>\r\n</Locations>\r\n");
  ASSERT_EQ(GSL_Create_Empty_Gob("2e3ee.gob", (f / "tile.gob").c_str()), 1);
  const std::string lib = f / "global_layer\\gsl.lib", csv = f / "global_layer\\global_layer.csv",
                    qc = f / "qclocations.xml", tile = f / "tile.gob";
  // A NaN compares false with everything, so a check that only looks for values below the lower or
  // above the upper limit would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Values {
    const char* what;
    double lat, lon, heading;
    const char* id;
  };
  // Each row has a single bad value and the others are in range, so the refusal can only come from
  // the one named in the first field.
  const Values bad[] = {
      {"latitude nan", nan, 1, 0, "kv1"},   {"latitude inf", inf, 1, 0, "kv1"},
      {"latitude 90.5", 90.5, 1, 0, "kv1"}, {"longitude -180.5", 1, -180.5, 0, "kv1"},
      {"longitude nan", 1, nan, 0, "kv1"},  {"heading 361", 1, 1, 361, "kv1"},
      {"heading -inf", 1, 1, -inf, "kv1"},
  };
  const auto before = ts::Contents(f.path());
  for (const Values& v : bad) {
    SCOPED_TRACE(v.what);
    // rfind with position 0 tests for a prefix. Despite its name the flag is true for the rows
    // whose bad value is the heading, where the position is good.
    const bool only_position = std::string(v.what).rfind("heading", 0) == 0;
    // The lambdas hold references to v and to the paths, so they must run within this pass of the
    // loop.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"GSL_Add_Facility",
         [&] { return GSL_Add_Facility(lib.c_str(), "n", v.id, v.lat, v.lon, 0, v.heading); }},
        {"GSL_Add_Facility_To_Gob",
         [&] {
           return GSL_Add_Facility_To_Gob(tile.c_str(), (f / "out").c_str(), "n", v.id, v.lat,
                                          v.lon, 0, v.heading);
         }},
        {"GSL_Add_CSV",
         [&] {
           return GSL_Add_CSV(csv.c_str(), "n", "A", "B", "D", v.id, v.lat, v.lon, 0, v.heading);
         }},
    };
    for (const auto& [name, call] : calls) {
      EXPECT_EQ(call(), 0) << name;
      EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_INVALID_VALUE) << name << ": " << GSL_Last_Error();
    }
    // These two routines take no heading, so a row with a bad heading would give them nothing to
    // refuse.
    if (!only_position) {
      EXPECT_EQ(GSL_Add_QCLocation(qc.c_str(), "A", "B", v.id, "T", v.lat, v.lon), 0);
      EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_INVALID_VALUE) << GSL_Last_Error();
      // The library holds no such facility either; the code expected shows that the values are
      // checked before the search.
      EXPECT_EQ(GSL_Remove_Facility(lib.c_str(), "n", v.id, v.lat, v.lon), 0);
      EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_INVALID_VALUE) << GSL_Last_Error();
    }
  }
  // An empty facility ID or name gives a record that is never found again.
  EXPECT_EQ(GSL_Add_Facility(lib.c_str(), "n", "", 1, 1, 0, 0), 0);
  EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_INVALID_VALUE);
  EXPECT_EQ(GSL_Add_Facility(lib.c_str(), "", "kv1", 1, 1, 0, 0), 0);
  EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_INVALID_VALUE);
  // One comparison covers all the calls above, including the output file out, which must not have
  // been created.
  EXPECT_EQ(ts::Contents(f.path()), before);
}

// The FAC driver refuses, with the line, a record whose numbers are none or
// out of range, before any of its edits: nothing of the game changes.
TEST(Arguments, TheFacDriverRefusesBadValuesBeforeAnyEdit) {
  const std::string good =
      "Great Britain\nTarvick\nTarvick\nkv501\n\nairbase_triple_1\n1\n1\n54.625\n-5.8625\n"
      "0\n0\nCFS3Europe\n";
  // Returns the good record with one line replaced, counted from 1. The text carries no line end,
  // so an empty one leaves a blank line and the numbers of the later lines stay the same.
  const auto with_line = [&](int number, const std::string& text) {
    std::string out;
    int line = 1;
    for (size_t at = 0; at < good.size();) {
      // Relies on good ending with a line feed. Without it find would give npos at the last line,
      // at would wrap to 0 and the loop would start over for ever.
      const size_t lf = good.find('\n', at);
      out += (line == number ? text : good.substr(at, lf - at)) + "\n";
      at = lf + 1;
      ++line;
    }
    return out;
  };
  const struct {
    int line;
    const char* text;
  } cases[] = {{9, "nan"}, {9, "1e999"},        {9, "north"},    {9, "-90.01"}, {10, "200"},
               {10, ""},   {11, "99999999999"}, {11, "-100001"}, {12, "720"},   {4, ""},
               {6, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("line ") + std::to_string(c.line) + " \"" + c.text + "\"");
    ts::Folder f;
    ts::Make_Folder(f / "global_layer");
    ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", (f / "global_layer\\gsl.lib").c_str()), 1);
    ts::Write(f / "global_layer\\global_layer.csv", "a,b\r\n");
    ts::Write(f / "qclocations.xml", "<Locations>\r\n</Locations>\r\n");
    ts::Write(f / "r.fac", with_line(c.line, c.text));
    // Taken after r.fac is written, so the record file itself is part of the comparison.
    const auto before = ts::Contents(f.path());
    EXPECT_EQ(GSL_Add_FAC(f.path().c_str(), (f / "r.fac").c_str()), 0);
    const std::string reason = GSL_Last_Error();
    EXPECT_NE(reason.find("line " + std::to_string(c.line) + ": "), std::string::npos) << reason;
    // The cases fail in different ways, so the test asks only that some error code is set.
    EXPECT_NE(GSL_Last_Error_Code(), GSL_ERROR_NONE);
    EXPECT_EQ(ts::Contents(f.path()), before);
  }
}
