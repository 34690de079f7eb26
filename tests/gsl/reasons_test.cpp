// A reason for every failure: each routine is made to fail in each way that
// applies to it (its input missing or malformed, a value out of range, its
// file busy, read-only, or the disk full), and each time it gives 0 (or, for
// a count, a reason), a reason that names the file (or the value) and the
// fault, and the kind of the failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <limits>

#include "gsl/gsl.h"
#include "platform/debris.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/path.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ts = testing_support;

namespace {

// The origin is the same point that Make_Files and the facility routines pass as numbers: 37.5 /
// 60 = 0.625 and 51.75 / 60 = 0.8625, so N54 37.5, W5 51.75 is 54.625, -5.8625. Change one and the
// others must follow.
const char kLayout[] = "V1.0,N54 37.5000,W5 51.7500\r\ntower,0.0,0.0,90.0\r\n";
const char kXml[] = "<Facility Type=\"A\">\n<Unit Type=\"a\" Position=\"1 2\" Angle=\"3\"/>\n";
// Thirteen lines, the fifth of them empty. The tests below cut and replace by content and position
// ("54.625", "kv501", the first 14 characters), so a change here moves their line numbers as well.
const char kRecord[] =
    "Great Britain\nTarvick\nTarvick\nkv501\n\nairbase_triple_1\n1\n1\n54.625\n-5.8625\n0\n0\n"
    "CFS3Europe\n";
// Tarvick with kv501 is there for the removing routine to find, and Spain is left empty as the
// country to add to and to remove.
const char kLocations[] =
    "<Locations>\r\n\t<Country Name=\"Great Britain\">\r\n\t\t<City Name=\"Tarvick\">\r\n"
    "\t\t\t<Airbase ID=\"kv501\" Lat=\"N1\"/>\r\n\t\t</City>\r\n\t</Country>\r\n"
    "\t<Country Name=\"Spain\">\r\n\t</Country>\r\n</Locations>\r\n";
// Every ordered comparison with NaN is false, so a range check of the form "too low or too high"
// would let it pass; the bad_value calls that use it make sure it is refused.
const double kNan = std::numeric_limits<double>::quiet_NaN();

// The files every routine works on, made fresh for each case.
void Make_Files(const ts::Folder& f) {
  // The folder has to exist before the library and the CSV file are written into it.
  ts::Make_Folder(f / "global_layer");
  const std::string lib = f / "global_layer\\gsl.lib";
  ts::Write(f / "a.lay", kLayout);
  ts::Write(f / "b.lay", kLayout);
  // A failed ASSERT leaves only this function, not the test that called it. The steps build on
  // each other: a.gob is made from a.lay here and then added to the library.
  ASSERT_EQ(GSL_Lay2Gob((f / "a.lay").c_str(), (f / "a.gob").c_str()), 1) << GSL_Last_Error();
  ASSERT_EQ(GSL_Create_Empty_Gob("00000.gob", lib.c_str()), 1);
  ASSERT_EQ(GSL_AddGob((f / "a.gob").c_str(), lib.c_str()), 1);
  ASSERT_EQ(GSL_Add_Facility(lib.c_str(), "airbase_triple_1", "kv501", 54.625, -5.8625, 0, 0), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("2e3ee.gob", (f / "tile.gob").c_str()), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("0c3d4.gob", (f / "pack.lib").c_str()), 1);
  ASSERT_EQ(GSL_Create_Empty_Gob("0000f.gob", (f / "other.gob").c_str()), 1);
  // Two rows, with the IDs kv501 and kv502, so the row a routine looks for is not the only one in
  // the file.
  ts::Write(f / "global_layer\\global_layer.csv",
            "airbase,triple,1,N1,E1,0,0,Tarvick,kv501,,,Great Britain,Tarvick\r\n"
            "dock,crane,,N1,E1,0,0,Docks,kv502,,,Great Britain,Tarvick\r\n");
  ts::Write(f / "qclocations.xml", kLocations);
  ts::Write(f / "names.txt", "2e4fbc.gob\r\n");
  ts::Write(f / "r.fac", kRecord);
  ts::Write(f / "d.xml", kXml);
  // Made by the converter itself, so GSL_APT_XML starts from a valid input and fails only through
  // the fault put in later.
  ASSERT_EQ(GSL_XML_APT((f / "d.xml").c_str(), (f / "d.apt").c_str()), 1) << GSL_Last_Error();
}

// One row of the sweep. The paths are relative to the case's folder, and "call" has to pass
// arguments that are in order, since the fault put in by the test must be the only cause of
// failure.
struct Routine {
  const char* name;
  const char* input;   // the file whose absence or damage makes it fail ("": none)
  const char* edited;  // the file it writes
  std::function<int(const ts::Folder&)> call;
  // Null where the routine has no such case; the sweep then skips it, as calling an empty
  // std::function throws.
  std::function<int(const ts::Folder&)> bad_value;  // a call with a value out of range
  bool count = false;  // the result is a count: a failure is told by the reason alone
};

// Has to name the same file as "lib" in Make_Files. It returns a string by value, so a c_str()
// taken from it lasts only until the end of the full expression, which is long enough for one
// call.
std::string Lib(const ts::Folder& f) {
  return f / "global_layer\\gsl.lib";
}
std::string Csv(const ts::Folder& f) {
  return f / "global_layer\\global_layer.csv";
}

// Built once, on first use, and then shared by all cases. The order of the rows sets the case
// numbers. Where a routine reads several files, only the one given as input is damaged and the
// others stay whole.
const std::vector<Routine>& Routines() {
  static const std::vector<Routine> routines = {
      {"GSL_Create_Empty_Gob", "", "new.gob",
       [](auto& f) { return GSL_Create_Empty_Gob("00001.gob", (f / "new.gob").c_str()); },
       [](auto& f) {
         // The name is exactly 20 characters. The name field of a directory entry is 20 bytes
         // including its terminator, so 19 is the longest that fits and this is the shortest name
         // that does not.
         return GSL_Create_Empty_Gob("a_name_of_twenty_chr", (f / "new.gob").c_str());
       }},
      {"GSL_GetGob", "global_layer\\gsl.lib", "out.gob",
       [](auto& f) { return GSL_GetGob("2e4fbc.gob", Lib(f).c_str(), (f / "out.gob").c_str()); },
       [](auto& f) {
         return GSL_GetGob("a_name_of_twenty_chr", Lib(f).c_str(), (f / "out.gob").c_str());
       }},
      {"GSL_AddGob", "other.gob", "global_layer\\gsl.lib",
       [](auto& f) { return GSL_AddGob((f / "other.gob").c_str(), Lib(f).c_str()); }, nullptr},
      {"GSL_RemGob", "global_layer\\gsl.lib", "global_layer\\gsl.lib",
       [](auto& f) { return GSL_RemGob("2e4fbc.gob", Lib(f).c_str()); },
       [](auto& f) { return GSL_RemGob("a_name_of_twenty_chr", Lib(f).c_str()); }},
      {"GSL_Merge", "pack.lib", "global_layer\\gsl.lib",
       [](auto& f) { return GSL_Merge((f / "pack.lib").c_str(), Lib(f).c_str()); }, nullptr, true},
      {"GSL_Split", "a.gob", "global_layer\\gsl.lib",
       [](auto& f) { return GSL_Split((f / "a.gob").c_str(), Lib(f).c_str()); }, nullptr, true},
      {"GSL_Extract_List", "names.txt", "out.gob",
       [](auto& f) {
         return GSL_Extract_List((f / "names.txt").c_str(), Lib(f).c_str(),
                                 (f / "out.gob").c_str());
       },
       nullptr},
      {"GSL_Gob2Lay", "a.gob", "out.lay",
       [](auto& f) { return GSL_Gob2Lay((f / "a.gob").c_str(), (f / "out.lay").c_str()); },
       nullptr},
      {"GSL_Lay2Gob", "a.lay", "out.gob",
       [](auto& f) { return GSL_Lay2Gob((f / "a.lay").c_str(), (f / "out.gob").c_str()); },
       nullptr},
      {"GSL_Lays2Gob", "b.lay", "out.gob",
       [](auto& f) {
         // The second layout is the damaged one; a.lay stays whole, so the reason has to name
         // b.lay and not simply the first argument.
         return GSL_Lays2Gob((f / "a.lay").c_str(), (f / "b.lay").c_str(), (f / "out.gob").c_str());
       },
       nullptr},
      {"GSL_Extract_Layout", "global_layer\\gsl.lib", "out.lay",
       [](auto& f) {
         return GSL_Extract_Layout("2e4fbc.gob", Lib(f).c_str(), (f / "out.lay").c_str());
       },
       nullptr},
      {"GSL_Insert_Layout", "a.lay", "global_layer\\gsl.lib",
       [](auto& f) { return GSL_Insert_Layout(Lib(f).c_str(), (f / "a.lay").c_str()); }, nullptr},
      {"GSL_Merge_Layouts", "b.lay", "out.lay",
       [](auto& f) {
         return GSL_Merge_Layouts((f / "a.lay").c_str(), (f / "b.lay").c_str(),
                                  (f / "out.lay").c_str());
       },
       nullptr},
      {"GSL_Merge_Gobs", "a.gob", "out.gob",
       [](auto& f) {
         // The output comes first in this call. The same a.gob serves as both inputs, so one
         // damaged file spoils both of them.
         return GSL_Merge_Gobs((f / "out.gob").c_str(), (f / "a.gob").c_str(),
                               (f / "a.gob").c_str());
       },
       nullptr},
      {"GSL_Add_Facility_To_Gob", "tile.gob", "out.gob",
       [](auto& f) {
         return GSL_Add_Facility_To_Gob((f / "tile.gob").c_str(), (f / "out.gob").c_str(), "n",
                                        "kv9", 1, 2, 3, 4);
       },
       [](auto& f) {
         return GSL_Add_Facility_To_Gob((f / "tile.gob").c_str(), (f / "out.gob").c_str(), "n",
                                        "kv9", kNan, 2, 3, 4);
       }},
      {"GSL_Add_Facility", "global_layer\\gsl.lib", "global_layer\\gsl.lib",
       [](auto& f) {
         return GSL_Add_Facility(Lib(f).c_str(), "hangar_1", "kv9", 54.625, -5.8625, 0, 0);
       },
       [](auto& f) {
         // Only the last argument differs from the good call above, so the refusal can come from
         // nothing else.
         return GSL_Add_Facility(Lib(f).c_str(), "hangar_1", "kv9", 54.625, -5.8625, 0, 1e9);
       }},
      {"GSL_Remove_Facility", "global_layer\\gsl.lib", "global_layer\\gsl.lib",
       [](auto& f) {
         return GSL_Remove_Facility(Lib(f).c_str(), "airbase_triple_1", "kv501", 54.625, -5.8625);
       },
       [](auto& f) {
         // 100 is beyond the 90 degrees a latitude can reach.
         return GSL_Remove_Facility(Lib(f).c_str(), "airbase_triple_1", "kv501", 100, -5.8625);
       }},
      {"GSL_Extract_Mission", "global_layer\\gsl.lib", "out.mis",
       [](auto& f) {
         return GSL_Extract_Mission("2e4fbc.gob", Lib(f).c_str(), (f / "out.mis").c_str(), "t");
       },
       [](auto& f) {
         // A line feed inside the last argument; GSL_Lay2Mis below gets a carriage return, so both
         // line end characters are tried.
         return GSL_Extract_Mission("2e4fbc.gob", Lib(f).c_str(), (f / "out.mis").c_str(), "a\nb");
       }},
      {"GSL_Extract_Mission_Head", "global_layer\\gsl.lib", "out.mis",
       [](auto& f) {
         return GSL_Extract_Mission_Head("2e4fbc.gob", Lib(f).c_str(), (f / "out.mis").c_str(), "t",
                                         "layer");
       },
       nullptr},
      {"GSL_Lay2Mis", "a.lay", "out.mis",
       [](auto& f) { return GSL_Lay2Mis((f / "a.lay").c_str(), (f / "out.mis").c_str(), "t"); },
       [](auto& f) { return GSL_Lay2Mis((f / "a.lay").c_str(), (f / "out.mis").c_str(), "a\rb"); }},
      {"GSL_Add_FAC", "r.fac", "qclocations.xml",
       [](auto& f) { return GSL_Add_FAC(f.path().c_str(), (f / "r.fac").c_str()); },
       [](auto& f) {
         // The record keeps its thirteen lines and 95.5 is a readable number, but as a latitude it
         // is over 90. That is why the expected kind is an invalid value and not malformed input.
         // It goes into a file of its own, leaving r.fac as it was.
         std::string bad = kRecord;
         ts::Write(f / "bad.fac", bad.replace(bad.find("54.625"), 6, "95.5"));
         return GSL_Add_FAC(f.path().c_str(), (f / "bad.fac").c_str());
       },
       true},
      {"GSL_Remove_FAC", "r.fac", "qclocations.xml",
       [](auto& f) { return GSL_Remove_FAC(f.path().c_str(), (f / "r.fac").c_str()); }, nullptr,
       true},
      {"GSL_Add_QCLocation", "qclocations.xml", "qclocations.xml",
       [](auto& f) {
         return GSL_Add_QCLocation((f / "qclocations.xml").c_str(), "Spain", "Leon", "le1", "T",
                                   42.6, -5.6);
       },
       [](auto& f) {
         return GSL_Add_QCLocation((f / "qclocations.xml").c_str(), "Spain", "Leon", "le1", "T",
                                   42.6, kNan);
       }},
      {"GSL_Remove_QCLocation", "qclocations.xml", "qclocations.xml",
       [](auto& f) {
         return GSL_Remove_QCLocation((f / "qclocations.xml").c_str(), "Tarvick", "kv501");
       },
       [](auto& f) {
         // An empty ID has to be refused as a value, not looked up and reported as not found.
         return GSL_Remove_QCLocation((f / "qclocations.xml").c_str(), "Tarvick", "");
       }},
      {"GSL_Remove_QCCountry", "qclocations.xml", "qclocations.xml",
       [](auto& f) { return GSL_Remove_QCCountry((f / "qclocations.xml").c_str(), "Spain"); },
       [](auto& f) { return GSL_Remove_QCCountry((f / "qclocations.xml").c_str(), "A\"B"); }},
      {"GSL_Add_CSV", "global_layer\\global_layer.csv", "global_layer\\global_layer.csv",
       [](auto& f) { return GSL_Add_CSV(Csv(f).c_str(), "n", "A", "B", "D", "kv9", 1, 2, 3, 4); },
       [](auto& f) {
         // The comma would split this value into two fields of the CSV row.
         return GSL_Add_CSV(Csv(f).c_str(), "n", "A,B", "B", "D", "kv9", 1, 2, 3, 4);
       }},
      {"GSL_Remove_CSV", "global_layer\\global_layer.csv", "global_layer\\global_layer.csv",
       [](auto& f) { return GSL_Remove_CSV(Csv(f).c_str(), "kv501"); },
       [](auto& f) { return GSL_Remove_CSV(Csv(f).c_str(), ""); }},
      {"GSL_Get_Facility_Name", "global_layer\\gsl.lib", "",
       [](auto& f) {
         // The buffer only has to last for the call; the name put there is not looked at, since
         // every case here ends in failure.
         char name[64];
         return GSL_Get_Facility_Name(f.path().c_str(), "kv501", name);
       },
       nullptr},
      {"GSL_Modify_Facility_Name", "global_layer\\gsl.lib", "global_layer\\gsl.lib",
       [](auto& f) {
         // Takes the folder and not the library, yet the library below it is the file that is
         // damaged, locked or made read-only.
         return GSL_Modify_Facility_Name(f.path().c_str(), "kv501", "airbase_double_1");
       },
       [](auto& f) { return GSL_Modify_Facility_Name(f.path().c_str(), "kv501", "a,b"); }},
      {"GSL_XML_APT", "d.xml", "out.apt",
       [](auto& f) { return GSL_XML_APT((f / "d.xml").c_str(), (f / "out.apt").c_str()); },
       nullptr},
      {"GSL_APT_XML", "d.apt", "out.xml",
       [](auto& f) { return GSL_APT_XML((f / "d.apt").c_str(), (f / "out.xml").c_str()); },
       nullptr},
  };
  return routines;
}

// A new value also needs a row in kFaults, a case in the switch of the sweep and, if it does not
// apply to every routine, a condition that skips it.
enum class Fault { Missing, Malformed, Bad_Value, Busy, No_Permission, Disk_Full };

// Ties a fault to the text shown when a case fails and to the code that GSL_Last_Error_Code must
// give for it.
struct Fault_Class {
  Fault fault;
  const char* what;
  int kind;
};

const Fault_Class kFaults[] = {
    {Fault::Missing, "missing file", GSL_ERROR_NOT_FOUND},
    {Fault::Malformed, "malformed input", GSL_ERROR_MALFORMED},
    {Fault::Bad_Value, "value out of range", GSL_ERROR_INVALID_VALUE},
    {Fault::Busy, "busy", GSL_ERROR_BUSY},
    {Fault::No_Permission, "no permission", GSL_ERROR_NO_PERMISSION},
    {Fault::Disk_Full, "disk full", GSL_ERROR_NO_SPACE},
};

#ifdef _WIN32
// The injected error is the system's own code, so the case also covers its translation to
// GSL_ERROR_NO_SPACE.
constexpr int kDiskFull = ERROR_DISK_FULL;
#else
constexpr int kDiskFull = ENOSPC;
#endif

}  // namespace

// Every routine and way it fails is one case; the cases are swept in parts.
struct ReasonsSweep : ts::Sweep_Part {};

// Each part walks the whole table and runs only the cases that are its own. A case gets a fresh
// folder, one fault, one call, and then the checks on result, reason and kind.
TEST_P(ReasonsSweep, EveryRoutineSaysWhyInEveryWayItFails) {
  ts::Fault_Guard guard;
  // The lock in a Busy case is released only after the call has returned, so the routine has to
  // give up by itself; a short wait keeps these cases quick.
  platform::Set_Lock_Wait_Ms(100);
  int case_number = 0;
  for (const Routine& r : Routines()) {
    for (const Fault_Class& c : kFaults) {
      // GSL_Create_Empty_Gob reads no file, so nothing of it can be missing or malformed.
      if ((c.fault == Fault::Missing || c.fault == Fault::Malformed) && r.input[0] == '\0')
        continue;
      if (c.fault == Fault::Bad_Value && !r.bad_value) continue;
      // A routine that writes no file, such as GSL_Get_Facility_Name, has nothing to lock, protect
      // or run out of space on.
      if ((c.fault == Fault::Busy || c.fault == Fault::No_Permission ||
           c.fault == Fault::Disk_Full) &&
          r.edited[0] == '\0') {
        continue;
      }
      // Counted only after the skips, so all parts agree on the numbers. GSL_Create_Empty_Gob has
      // cases 1 to 4, GSL_GetGob with all six faults has 5 to 10, and GSL_AddGob without a bad
      // value has 11 to 15.
      if (!Mine(++case_number)) continue;
      SCOPED_TRACE(std::string(r.name) + ", " + c.what);
      ts::Folder f;
      Make_Files(f);
      // Stops the case if the last step of Make_Files failed, and shows that no error is pending,
      // so the kind checked below stems from the call under test.
      ASSERT_EQ(GSL_Last_Error_Code(), GSL_ERROR_NONE) << GSL_Last_Error();
      const std::string input = f / r.input, edited = f / r.edited;
      platform::File_Lock holder;
      // The file the reason has to mention: the input if that is what was damaged, otherwise the
      // file being written.
      std::string named = c.fault == Fault::Missing || c.fault == Fault::Malformed ? input : edited;
      int result = 0;
      switch (c.fault) {
        case Fault::Missing:
          platform::Delete_File(input);
          result = r.call(f);
          break;
        case Fault::Malformed:
          // The length is given because the text begins with a zero byte; without it the string
          // would end there and the file would be empty. One zero, four letters and two more bytes
          // make 7.
          ts::Write(input, std::string("\0junk\xFF\xFE", 7));
          result = r.call(f);
          break;
        case Fault::Bad_Value:
          // The fault lies in an argument, so no file name is demanded of the reason.
          named.clear();
          result = r.bad_value(f);
          break;
        case Fault::Busy:
          // Takes the lock that belongs to the edited file, as another user of that file would.
          // The input is left whole.
          ASSERT_TRUE(holder.Acquire(platform::detail::Lock_File_Of(platform::Native_Path(edited)),
                                     "test"));
          result = r.call(f);
          holder.Release();
          break;
        case Fault::No_Permission:
          // Outputs such as out.gob do not exist yet, and only an existing file can be read-only.
          if (!ts::Exists(edited)) ts::Write(edited, "");
          ts::Set_Read_Only(edited, true);
          result = r.call(f);
          // Undone at once, because Windows does not delete a read-only file.
          ts::Set_Read_Only(edited, false);
          break;
        case Fault::Disk_Full:
          // Set only now, after Make_Files, so that the first write of the routine fails and not
          // one that prepares the case. It is cleared right after the call for the sake of the
          // next case.
          platform::Fail_Nth(platform::Op::Write, 1, kDiskFull);
          result = r.call(f);
          platform::Clear_Failure();
          break;
      }
      const std::string reason = GSL_Last_Error();
      if (!r.count) {
        EXPECT_EQ(result, 0);
      }
      // Searching backwards from position 0 can match only at the very start, so this tests that
      // the reason begins with the routine's name and a colon.
      EXPECT_EQ(reason.rfind(std::string(r.name) + ": ", 0), 0u) << reason;
      // The colon and the space take 2 of the characters beyond the name, so at least 9 must
      // remain for the explanation.
      EXPECT_GT(reason.size(), std::string(r.name).size() + 10) << reason;
      EXPECT_EQ(reason.find("unknown reason"), std::string::npos) << reason;
      EXPECT_EQ(GSL_Last_Error_Code(), c.kind) << reason;
      // The file named is the one given, or for a full disk the one being
      // written when it filled up, a scratch file of the routine among them.
      if (!named.empty()) {
        const bool names_it =
            reason.find(platform::Name_Part(named)) != std::string::npos ||
            (c.fault == Fault::Disk_Full && reason.find("kvgob") != std::string::npos);
        EXPECT_TRUE(names_it) << reason;
      }
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Parts, ReasonsSweep, ts::Sweep_Parts());

// The FAC records that the driver refused without a word: each is refused
// with the file, the line and what is wrong there.
TEST(Reasons, TheFacDriverNamesTheLineOfARecordItRefuses) {
  const std::string good = kRecord;
  const struct {
    const char* what;
    std::string text;
    const char* line;
  } cases[] = {
      {"11 lines", good.substr(0, good.find("0\nCFS3")), "line 12: the record ends here"},
      {"a line of 100000 characters",
       good.substr(0, 14) + std::string(100000, 'x') + "\n" + good.substr(14),
       "line 2: longer than 30 characters"},
      {"an ID of 31 characters",
       std::string(good).replace(good.find("kv501"), 5, std::string(31, 'k')),
       "line 4: longer than 30 characters"},
      {"an empty file", "", "line 1: the record ends here"},
      {"31 characters before a CR at the end",
       good.substr(0, good.find("CFS3")) + std::string(31, 'c') + "\r",
       "line 13: longer than 30 characters"},
  };
  for (const auto& c : cases) {
    ts::Folder f;
    // Supplies the locations, the CSV file and the library, so the record, overwritten next, is
    // the only thing wrong.
    Make_Files(f);
    ts::Write(f / "r.fac", c.text);
    EXPECT_EQ(GSL_Add_FAC(f.path().c_str(), (f / "r.fac").c_str()), 0) << c.what;
    const std::string reason = GSL_Last_Error();
    // The quotation mark closes the quoted path, so the line number has to follow the file name
    // directly.
    EXPECT_NE(reason.find("r.fac\" " + std::string(c.line)), std::string::npos)
        << c.what << ": " << reason;
    EXPECT_EQ(GSL_Last_Error_Code(), GSL_ERROR_MALFORMED) << c.what;
  }
}
