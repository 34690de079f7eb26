// A caller of the shared library, as a modder's tool would be: it makes one
// call of every family of routines (containers, layouts, missions,
// placements, FAC records, quick-combat and table rows, lookups, renames,
// conversions) on a copy of the demo game folder, and prints one line per
// call. Whatever the temporary folder (TEMP, TMP) is, every call must
// succeed, which the scratch files make depend on it.
//   library_calls WORK     (WORK holds a copy of the demo game in WORK\game)
// Exit code 0 when every call succeeded, 1 otherwise.
#include <cstdio>
#include <string>

#include "gsl/gsl.h"

namespace {

// The built-in package's airbase record (packages/tarvick/airbase.fac) and
// a facility definition.
const char kAirbaseRecord[] =
    "Great Britain\nTarvick\nTarvick\nkv501\n\nairbase_triple_1\n1\n1\n54.62500\n-5.86250\n"
    "0.000000\n0.000000\nCFS3Europe\n";
const char kShipyardDefinition[] =
    "<Facility Type=\"\" Flags=\"isShipyard\" OuterDistance=\"10001\">\n\t\t<Units>\n"
    "\t\t<Unit Type=\"#destroyer\" Position=\"-1000.0 200.0\" Angle=\"45.00\"/>\n\t\t</Units>\n"
    "</Facility>\n";

#ifdef _WIN32
const char kSeparator = '\\';
#else
const char kSeparator = '/';  // for a run of the same calls on Linux
#endif

std::string work;
int failures = 0;
int calls = 0;

// Records a call: a success is a result of at least `least` with no reason
// left (the counting routines report a failed step only through the reason).
void Check(const char* name, int result, int least = 1) {
  ++calls;
  const std::string reason = GSL_Last_Error();
  if (result >= least && reason.empty()) {
    std::printf("ok %s\n", name);
  } else {
    ++failures;
    std::printf("FAIL %s: result %d: %s\n", name, result, reason.c_str());
  }
}

std::string At(const std::string& name) {
  return work + name;
}

bool Write(const std::string& name, const std::string& bytes) {
  FILE* file = std::fopen(At(name).c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: library_calls WORK\n");
    return 2;
  }
  work = argv[1];
  if (work.back() != kSeparator) work += kSeparator;
  const std::string game = At("game\\");
  const std::string library = game + "global_layer\\gsl.lib";
  const std::string qc = game + "qclocations.xml";
  const std::string csv = game + "global_layer\\global_layer.csv";
  const char* header = "V1.0,N54 37.5000,W5 51.7500\r\n";
  if (!Write("a.lay", std::string(header) + "tower,0,0,45\r\n") ||
      !Write("b.lay", std::string(header) + "hangar,10,10,90\r\n") ||
      !Write("list.txt", "2e4fbc.gob\r\n") || !Write("airbase.fac", kAirbaseRecord) ||
      !Write("docks.xml", kShipyardDefinition)) {
    std::fprintf(stderr, "cannot write the fixtures in %s\n", work.c_str());
    return 1;
  }
  const auto p = [](const std::string& name) { return At(name); };

  // Containers and layouts.
  Check("GSL_Create_Empty_Gob", GSL_Create_Empty_Gob("000000.gob", p("lib.gob").c_str()));
  Check("GSL_Create_Empty_Gob", GSL_Create_Empty_Gob("000001.gob", p("lib2.gob").c_str()));
  Check("GSL_Lay2Gob", GSL_Lay2Gob(p("a.lay").c_str(), p("a.gob").c_str()));
  Check("GSL_Lay2Gob", GSL_Lay2Gob(p("b.lay").c_str(), p("b.gob").c_str()));
  Check("GSL_Gob2Lay", GSL_Gob2Lay(p("a.gob").c_str(), p("a2.lay").c_str()));
  Check("GSL_Lays2Gob", GSL_Lays2Gob(p("a.lay").c_str(), p("b.lay").c_str(), p("ab.gob").c_str()));
  Check("GSL_Merge_Layouts",
        GSL_Merge_Layouts(p("a.lay").c_str(), p("b.lay").c_str(), p("ab.lay").c_str()));
  Check("GSL_Merge_Gobs",
        GSL_Merge_Gobs(p("ab2.gob").c_str(), p("a.gob").c_str(), p("b.gob").c_str()));
  Check("GSL_Insert_Layout", GSL_Insert_Layout(p("lib.gob").c_str(), p("a.lay").c_str()));
  Check("GSL_Extract_Layout",
        GSL_Extract_Layout("2e4fbc.gob", p("lib.gob").c_str(), p("x.lay").c_str()));
  Check("GSL_GetGob", GSL_GetGob("2e4fbc.gob", p("lib.gob").c_str(), p("one.gob").c_str()));
  Check("GSL_RemGob", GSL_RemGob("2e4fbc.gob", p("lib.gob").c_str()));
  Check("GSL_AddGob", GSL_AddGob(p("one.gob").c_str(), p("lib.gob").c_str()));
  Check("GSL_Merge", GSL_Merge(p("lib.gob").c_str(), p("lib2.gob").c_str()));
  Check("GSL_Extract_List",
        GSL_Extract_List(p("list.txt").c_str(), p("lib2.gob").c_str(), p("listed.gob").c_str()));
  Check("GSL_Split", GSL_Split(p("lib.gob").c_str(), p("lib2.gob").c_str()));
  Check("GSL_Split_List", GSL_Split_List(p("list.txt").c_str(), p("listed.gob").c_str()), 0);

  // Missions.
  Check("GSL_Lay2Mis", GSL_Lay2Mis(p("a.lay").c_str(), p("a.mis").c_str(), "Tarvick"));
  Check("GSL_Extract_Mission",
        GSL_Extract_Mission("2e4fbc.gob", p("lib.gob").c_str(), p("m.mis").c_str(), "Tarvick"));
  Check("GSL_Extract_Mission_Head",
        GSL_Extract_Mission_Head("2e4fbc.gob", p("lib.gob").c_str(), p("h.mis").c_str(), "Tarvick",
                                 "CFS3Europe"));

  // Placements in the game's scenery library, found, renamed and removed.
  Check("GSL_GetGob", GSL_GetGob("2e3ee.gob", library.c_str(), p("tile.gob").c_str()));
  Check("GSL_Add_Facility_To_Gob",
        GSL_Add_Facility_To_Gob(p("tile.gob").c_str(), p("tile2.gob").c_str(), "airbase_triple_1",
                                "kv601", 54.62, -5.86, 0, 0));
  Check("GSL_Add_Facility",
        GSL_Add_Facility(library.c_str(), "airbase_triple_1", "kv601", 54.62, -5.86, 0, 0));
  char name[256] = {};
  Check("GSL_Get_Facility_Name", GSL_Get_Facility_Name(game.c_str(), "kv601", name));
  Check("GSL_Modify_Facility_Name",
        GSL_Modify_Facility_Name(game.c_str(), "kv601", "airbase_double_1"));
  Check("GSL_Remove_Facility",
        GSL_Remove_Facility(library.c_str(), "airbase_double_1", "kv601", 54.62, -5.86));

  // Quick-combat locations and global layer rows.
  Check("GSL_Add_QCLocation", GSL_Add_QCLocation(qc.c_str(), "Great Britain", "Probe", "kv601",
                                                 "CFS3Europe", 54.62, -5.86));
  Check("GSL_Remove_QCLocation", GSL_Remove_QCLocation(qc.c_str(), "Probe", "kv601"));
  Check("GSL_Add_QCLocation",
        GSL_Add_QCLocation(qc.c_str(), "Probeland", "Probe", "kv602", "CFS3Europe", 54.62, -5.86));
  Check("GSL_Remove_QCCountry", GSL_Remove_QCCountry(qc.c_str(), "Probeland"));
  Check("GSL_Add_CSV", GSL_Add_CSV(csv.c_str(), "airbase_triple_1", "Great Britain", "Probe",
                                   "Probe", "kv601", 54.62, -5.86, 0, 0));
  Check("GSL_Remove_CSV", GSL_Remove_CSV(csv.c_str(), "kv601"));

  // A FAC record installed and removed.
  Check("GSL_Add_FAC", GSL_Add_FAC(game.c_str(), p("airbase.fac").c_str()));
  Check("GSL_Remove_FAC", GSL_Remove_FAC(game.c_str(), p("airbase.fac").c_str()));

  // Facility definitions to APT text and back.
  Check("GSL_XML_APT", GSL_XML_APT(p("docks.xml").c_str(), p("docks.apt").c_str()));
  Check("GSL_APT_XML", GSL_APT_XML(p("docks.apt").c_str(), p("back.xml").c_str()));

  std::printf("%d of %d calls succeeded\n", calls - failures, calls);
  return failures == 0 ? 0 : 1;
}
