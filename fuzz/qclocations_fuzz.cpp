// The quick-combat locations file. The input is the file; an airbase is
// added, removed, and its country removed when empty. A routine that gives
// 0 leaves the file byte-identical; one that gives 1 leaves plain text no
// larger than the file in text mode plus the lines added.
#include <strings.h>

#include <cstring>

#include "fuzz/support.h"
#include "gsl/gsl.h"

namespace {
// The lines an edit of the airbase or its country may drop (or replace):
// the airbase's own, and those that open or close a city or a country.
bool Structure_Or_Airbase(const std::string& line) {
  // Leading characters are passed over as the reader does: every byte that
  // is 32 or less taken as a signed byte.
  size_t start = 0;
  while (start < line.size() && static_cast<signed char>(line[start]) <= 32) ++start;
  const std::string rest = line.substr(start);
  for (const char* keyword : {"<City", "</City", "<Country", "</Country"}) {
    if (rest.size() >= strlen(keyword) && strncasecmp(rest.c_str(), keyword, strlen(keyword)) == 0)
      return true;
  }
  return line.find("\"kv501\"") != std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Path("qclocations.xml");
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz::Write(path, input);

  int result = GSL_Add_QCLocation(path.c_str(), "Great Britain", "Tarvick", "kv501", "CFS3Europe",
                                  54.625, -5.8625);
  fuzz::Check_Refusal(result, path, input, "GSL_Add_QCLocation");
  std::string now = fuzz::Read(path);
  if (result) {
    fuzz::Check(fuzz::No_Zero_Byte(input), "a file with a zero byte was rewritten");
    fuzz::Check(now.find("<Airbase ID=\"kv501\"") != std::string::npos, "the airbase is missing");
    fuzz::Check(now.size() <= fuzz::Text_Bound(input, 300),
                "the file grew more than the lines added");
    fuzz::Check(now.size() >= fuzz::Kept_Bytes(input, Structure_Or_Airbase),
                "the addition lost lines");
  }

  const std::string before = now;
  result = GSL_Remove_QCLocation(path.c_str(), "Tarvick", "kv501");
  fuzz::Check_Refusal(result, path, before, "GSL_Remove_QCLocation");
  now = fuzz::Read(path);
  if (result) {
    fuzz::Check(now.size() <= fuzz::Text_Bound(before, 0), "the removal grew the file");
    fuzz::Check(now.size() >= fuzz::Kept_Bytes(before, Structure_Or_Airbase),
                "the removal lost lines of other airbases");
  }

  const std::string kept = now;
  result = GSL_Remove_QCCountry(path.c_str(), "Great Britain");
  fuzz::Check_Refusal(result, path, kept, "GSL_Remove_QCCountry");
  if (result) {
    const size_t after = fuzz::Read(path).size();
    fuzz::Check(after <= fuzz::Text_Bound(kept, 0), "the removal grew the file");
    fuzz::Check(after >= fuzz::Kept_Bytes(kept, Structure_Or_Airbase),
                "the removal of the country lost other lines");
  }
  return 0;
}
