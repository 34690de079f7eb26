// The quick-combat locations file. The input is the file; an airbase is
// added, removed, and its country removed when empty. A routine that gives
// 0 leaves the file byte-identical; one that gives 1 leaves plain text no
// larger than the file in text mode plus the lines added.
#include "fuzz/support.h"
#include "gsl/gsl.h"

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
  }

  const std::string before = now;
  result = GSL_Remove_QCLocation(path.c_str(), "Tarvick", "kv501");
  fuzz::Check_Refusal(result, path, before, "GSL_Remove_QCLocation");
  now = fuzz::Read(path);
  if (result) fuzz::Check(now.size() <= fuzz::Text_Bound(before, 0), "the removal grew the file");

  const std::string kept = now;
  result = GSL_Remove_QCCountry(path.c_str(), "Great Britain");
  fuzz::Check_Refusal(result, path, kept, "GSL_Remove_QCCountry");
  if (result)
    fuzz::Check(fuzz::Read(path).size() <= fuzz::Text_Bound(kept, 0), "the removal grew the file");
  return 0;
}
