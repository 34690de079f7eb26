// Edits of a scenery library of realistic size: each edit must cost one read
// and one write of the container, whatever the number of entries.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/synthetic_library.h"
#include "gsl/gsl.h"
#include "gsl/toolkit/container.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/replace.h"

namespace {

const std::string kLibrary = "bench.lib";
const std::string kGob = "entry.gob";

// A library of `entries` tiles of `size` data bytes each, written directly.
void Build_Library(int entries, int size) {
  platform::Replace_File(kLibrary, bench::Synthetic_Library(entries, size));
}

void BM_ReplaceEntry(benchmark::State& state) {
  platform::Set_Environment("TEMP", ".");
  Build_Library(static_cast<int>(state.range(0)), 2048);
  // The tile in the middle of the library, replaced by an empty tile.
  const std::string middle = platform::Format("%5.5x.gob", static_cast<int>(state.range(0)));
  gsl::Write_Empty_Gob(middle, kGob);
  for (auto _ : state) {
    if (gsl::Replace_Entry(middle, kGob, kLibrary) != 1) state.SkipWithError("replace failed");
  }
  platform::File file = platform::File::Open_Read(kLibrary);
  const int64_t size = file.Size();
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["library_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ReplaceEntry)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_GetGob(benchmark::State& state) {
  platform::Set_Environment("TEMP", ".");
  Build_Library(static_cast<int>(state.range(0)), 2048);
  const std::string last = platform::Format("%5.5x.gob", static_cast<int>(state.range(0) - 1) * 2);
  for (auto _ : state) {
    if (gsl::Get_Gob(last, kLibrary, kGob) != 1) state.SkipWithError("extract failed");
  }
}
BENCHMARK(BM_GetGob)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
