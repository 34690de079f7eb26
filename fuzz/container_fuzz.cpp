// Containers and their entry edits. The input is a container file; every
// edit runs on a fresh copy of it. A routine that gives 0 leaves the
// container byte-identical; an edit that succeeds leaves a valid container
// no larger than its inputs allow, holding what the edit put in.
#include <cstring>

#include "fuzz/support.h"
#include "gsl/gsl.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/geo.h"

namespace {

constexpr double kLat = 0.5, kLon = 0.5;  // the tile of the facility added below

// The name in the first directory entry, cut at its first zero byte.
std::string First_Name(const std::string& bytes) {
  if (bytes.size() < 56) return "00000.gob";
  const char* field = bytes.data() + 36;
  return std::string(field, strnlen(field, 20));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string lib = fuzz::Path("lib"), gob = fuzz::Path("gob"), out = fuzz::Path("out");
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool valid = gsl::Container_Fault(input).empty();
  const std::string name = First_Name(input);

  // Extraction.
  fuzz::Write(lib, input);
  fuzz::Remove(out);
  int result = GSL_GetGob(name.c_str(), lib.c_str(), out.c_str());
  fuzz::Check_Refusal(result, lib, input, "GSL_GetGob");
  if (result) {
    fuzz::Check(valid, "GSL_GetGob read a malformed container");
    const std::string got = fuzz::Read(out);
    fuzz::Check(gsl::One_Entry_Gob_Fault(got).empty(), "GSL_GetGob wrote no one-entry gob");
    fuzz::Check(got.size() <= input.size() + 64, "GSL_GetGob wrote more than the entry");
  } else {
    fuzz::Check(fuzz::Read(out).empty(), "a failed GSL_GetGob wrote data");
  }

  // The container given as its own output, by another spelling of its path:
  // refused, and not a byte of it changed.
  fuzz::Write(lib, input);
  const std::string spelt =
      lib.substr(0, lib.rfind('/') + 1) + "./" + lib.substr(lib.rfind('/') + 1);
  result = GSL_GetGob(name.c_str(), lib.c_str(), spelt.c_str());
  fuzz::Check(result == 0, "GSL_GetGob wrote its output over its input");
  fuzz::Check_Refusal(result, lib, input, "GSL_GetGob");

  // Addition of an empty tile gob, which can then be taken out unchanged.
  fuzz::Check(GSL_Create_Empty_Gob("0000a.gob", gob.c_str()) == 1, "no empty gob");
  const std::string added = fuzz::Read(gob);
  result = GSL_AddGob(gob.c_str(), lib.c_str());
  fuzz::Check_Refusal(result, lib, input, "GSL_AddGob");
  if (result) {
    const std::string now = fuzz::Read(lib);
    fuzz::Check(valid, "GSL_AddGob edited a malformed container");
    fuzz::Check(gsl::Container_Fault(now).empty(), "GSL_AddGob left an invalid container");
    fuzz::Check(now.size() <= input.size() + 63 + added.size(), "GSL_AddGob grew too much");
    fuzz::Check(GSL_GetGob("0000a.gob", lib.c_str(), out.c_str()) == 1, "added entry missing");
    fuzz::Check(fuzz::Read(out) == added, "added entry changed");
  }

  // Removal.
  fuzz::Write(lib, input);
  result = GSL_RemGob(name.c_str(), lib.c_str());
  fuzz::Check_Refusal(result, lib, input, "GSL_RemGob");
  if (result) {
    const std::string now = fuzz::Read(lib);
    fuzz::Check(valid, "GSL_RemGob edited a malformed container");
    fuzz::Check(gsl::Container_Fault(now).empty(), "GSL_RemGob left an invalid container");
    fuzz::Check(now.size() + 32 <= input.size(), "GSL_RemGob did not shrink the container");
  }

  // A facility placed in its tile: the tile is replaced or added.
  fuzz::Write(lib, input);
  result = GSL_Add_Facility(lib.c_str(), "airbase_triple_1", "kv501", kLat, kLon, 10, 90);
  fuzz::Check_Refusal(result, lib, input, "GSL_Add_Facility");
  if (result) {
    const std::string now = fuzz::Read(lib);
    fuzz::Check(valid, "GSL_Add_Facility edited a malformed container");
    fuzz::Check(gsl::Container_Fault(now).empty(), "GSL_Add_Facility left an invalid container");
    fuzz::Check(now.size() <= input.size() + 512, "GSL_Add_Facility grew too much");
    result = GSL_Remove_Facility(lib.c_str(), "airbase_triple_1", "kv501", kLat, kLon);
    fuzz::Check(result == 1, "the facility just placed cannot be removed");
    fuzz::Check(gsl::Container_Fault(fuzz::Read(lib)).empty(),
                "GSL_Remove_Facility left an invalid container");
  }

  // Merged into a valid destination: the destination stays valid.
  const std::string destination = fuzz::Path("dest");
  fuzz::Write(destination, added);
  GSL_Merge(lib.c_str(), destination.c_str());
  fuzz::Check(gsl::Container_Fault(fuzz::Read(destination)).empty(),
              "GSL_Merge left an invalid destination");
  return 0;
}
