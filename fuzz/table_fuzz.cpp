// The global layer table. The input is the table; a row is added and
// removed again. A routine that gives 0 leaves the table byte-identical;
// after the addition exactly one line holds the row's ID key and it is the
// last; after the removal none does.
#include "fuzz/support.h"
#include "gsl/gsl.h"

namespace {
int Lines_Holding(const std::string& text, const std::string& key, bool* last) {
  int count = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const bool holds = text.substr(start, end - start).find(key) != std::string::npos;
    count += holds;
    if (last != nullptr) *last = holds;
    start = end;
  }
  return count;
}
bool Holds_Key(const std::string& line) {
  return line.find(",kv501,") != std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Path("global_layer.csv");
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz::Write(path, input);

  int result = GSL_Add_CSV(path.c_str(), "airbase_triple_1", "Great Britain", "Tarvick", "Tarvick",
                           "kv501", 54.625, -5.8625, 0, 0);
  fuzz::Check_Refusal(result, path, input, "GSL_Add_CSV");
  std::string now = fuzz::Read(path);
  if (result) {
    bool last = false;
    fuzz::Check(Lines_Holding(now, ",kv501,", &last) == 1 && last, "the row is not the one last");
    fuzz::Check(now.size() <= fuzz::Text_Bound(input, 200), "the table grew more than one row");
    fuzz::Check(now.size() >= fuzz::Kept_Bytes(input, Holds_Key), "the addition lost other rows");
  }
  const std::string before = now;
  result = GSL_Remove_CSV(path.c_str(), "kv501");
  fuzz::Check_Refusal(result, path, before, "GSL_Remove_CSV");
  if (result) {
    now = fuzz::Read(path);
    fuzz::Check(Lines_Holding(now, ",kv501,", nullptr) == 0, "a row of the ID is left");
    fuzz::Check(now.size() <= fuzz::Text_Bound(before, 0), "the removal grew the table");
    fuzz::Check(now.size() >= fuzz::Kept_Bytes(before, Holds_Key), "the removal lost other rows");
  }
  return 0;
}
