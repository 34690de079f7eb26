// Name lists. The input is a list of entry names; the listed entries of a
// valid three-entry container are extracted into a new container and removed
// from a copy of it. Both results are valid containers that hold no more
// entries than the list names, and no more bytes than the source.
#include "fuzz/support.h"
#include "gsl/gsl.h"
#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/container.h"

namespace {
const char* const kNames[] = {"00000a.gob", "00000b.gob", "00000c.gob"};

const std::string& Source() {
  static const std::string source = [] {
    const std::string lib = fuzz::Path("source"), gob = fuzz::Path("gob");
    fuzz::Check(GSL_Create_Empty_Gob(kNames[0], lib.c_str()) == 1, "no source");
    for (const char* name : {kNames[1], kNames[2]}) {
      fuzz::Check(GSL_Create_Empty_Gob(name, gob.c_str()) == 1, "no gob");
      fuzz::Check(GSL_AddGob(gob.c_str(), lib.c_str()) == 1, "no source");
    }
    return fuzz::Read(lib);
  }();
  return source;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& source = Source();
  const std::string list = fuzz::Path("list"), lib = fuzz::Path("source"),
                    out = fuzz::Path("extracted"), copy = fuzz::Path("copy");
  fuzz::Write(list, std::string(reinterpret_cast<const char*>(data), size));

  fuzz::Remove(out);
  const int result = GSL_Extract_List(list.c_str(), lib.c_str(), out.c_str());
  fuzz::Check(fuzz::Read(lib) == source, "the source changed");
  if (fuzz::Exists(out)) {
    const std::string extracted = fuzz::Read(out);
    // An empty file is what a first name missing from the source leaves.
    if (!extracted.empty()) {
      fuzz::Check(gsl::Container_Fault(extracted).empty(), "the extracted container is invalid");
      fuzz::Check(gsl::Load_U32(&extracted[12]) <= 3, "more entries than the source holds");
      fuzz::Check(extracted.size() <= source.size(), "more bytes than the source holds");
    }
  }
  fuzz::Check(result == 0 || fuzz::Exists(out), "success without a container");

  fuzz::Write(copy, source);
  GSL_Split_List(list.c_str(), copy.c_str());
  const std::string rest = fuzz::Read(copy);
  fuzz::Check(gsl::Container_Fault(rest).empty(), "the container is invalid after the split");
  fuzz::Check(rest.size() <= source.size(), "the split grew the container");
  return 0;
}
