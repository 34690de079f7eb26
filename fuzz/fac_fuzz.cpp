// FAC records. The input is a FAC record file, installed into a small game
// folder and removed again. Whatever the record holds, the scenery library
// stays a valid container, the text files stay plain text that the next
// edit takes, and nothing grows by more than one facility.
#include "fuzz/support.h"
#include "gsl/gsl.h"
#include "gsl/toolkit/container.h"

namespace {
const char kLocations[] =
    "<?xml version=\"1.0\"?>\r\n<Locations>\r\n\t<Country Name=\"France\">\r\n"
    "\t\t<City Name=\"Caen\">\r\n\t\t\t<Airbase ID=\"lfrk\" Lat=\"N49\"/>\r\n\t\t</City>\r\n"
    "\t</Country>\r\n</Locations>\r\n";
const char kTable[] = "name,kind,n,lat,lon\r\ndock,crane,,N1,E1,0,0,Dock,kv50,,,A,B\r\n";

bool Plain_Text(const std::string& text) {
  return fuzz::No_Zero_Byte(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string game = fuzz::Path("game/");
  const std::string lib = game + "global_layer/gsl.lib", qc = game + "qclocations.xml",
                    csv = game + "global_layer/global_layer.csv", fac = fuzz::Path("record.fac");
  static std::string library;
  if (library.empty()) {
    fuzz::Write(lib, "");
    fuzz::Check(GSL_Create_Empty_Gob("00000.gob", lib.c_str()) == 1, "no library");
    library = fuzz::Read(lib);
  }
  fuzz::Write(lib, library);
  fuzz::Write(qc, kLocations);
  fuzz::Write(csv, kTable);
  fuzz::Write(fac, std::string(reinterpret_cast<const char*>(data), size));

  const int added = GSL_Add_FAC(game.c_str(), fac.c_str());
  fuzz::Check(added >= 0 && added <= 3, "more edits counted than a record asks for");
  const std::string lib_after = fuzz::Read(lib), qc_after = fuzz::Read(qc),
                    csv_after = fuzz::Read(csv);
  fuzz::Check(gsl::Container_Fault(lib_after).empty(), "the library is invalid after GSL_Add_FAC");
  // One tile gob with one record of names of at most 30 characters.
  fuzz::Check(lib_after.size() <= library.size() + 32 + 63 + 114 + 42 + 60, "the library grew");
  fuzz::Check(Plain_Text(qc_after) && Plain_Text(csv_after), "a text file holds a zero byte");
  fuzz::Check(qc_after.size() <= sizeof kLocations + 512, "the locations grew too much");
  fuzz::Check(csv_after.size() <= sizeof kTable + 512, "the table grew too much");

  const int removed = GSL_Remove_FAC(game.c_str(), fac.c_str());
  fuzz::Check(removed >= 0 && removed <= 4, "more removals counted than a record asks for");
  fuzz::Check(gsl::Container_Fault(fuzz::Read(lib)).empty(),
              "the library is invalid after GSL_Remove_FAC");
  fuzz::Check(Plain_Text(fuzz::Read(qc)) && Plain_Text(fuzz::Read(csv)),
              "a text file holds a zero byte after the removal");
  // The edits that follow still take the files.
  fuzz::Check(GSL_Remove_CSV(csv.c_str(), "kv50") == 1, "the table cannot be edited any more");
  fuzz::Check(GSL_Remove_QCLocation(qc.c_str(), "Caen", "lfrk") == 1,
              "the locations cannot be edited any more");
  return 0;
}
