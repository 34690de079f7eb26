// Installing an add-on package of 100 facilities into a 64 MB scenery
// library: the library is rewritten once, so the install costs about one
// copy of the library with its flush to the disk, not 100 of them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/synthetic_library.h"
#include "gsl/toolkit/fac_batch.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/replace.h"

namespace {

const std::string kGame = "bench-game\\";
const std::string kLibrary = kGame + "global_layer\\gsl.lib";
const std::string kPristine = "bench-pristine.lib";
constexpr int kFacilities = 100;

// A library of `entries` entries of 2 KB each (64 MB for 32768), and a game
// folder around it.
void Build_Game(int entries) {
  platform::Set_Environment("TEMP", ".");
  platform::Make_Folders(kGame + "global_layer");
  platform::Replace_File(kPristine, bench::Synthetic_Library(entries, 2048));
  platform::Replace_File(kGame + "qclocations.xml", "<Locations>\r\n</Locations>\r\n");
  platform::Replace_File(kGame + "global_layer\\global_layer.csv", "type\r\n");
}

// 100 FAC records in 100 tiles, with neither quick-combat line nor row.
std::vector<std::string> Write_Records() {
  std::vector<std::string> paths;
  for (int i = 0; i < kFacilities; ++i) {
    paths.push_back(platform::Format("bench-%d.fac", i));
    platform::Replace_File(
        paths.back(), platform::Format("Norway\nVik\nVik\nbn%d\n\nport_vik_1\n0\n0\n%.4f\n%.4f\n0\n"
                                       "0\nCFS3Europe\n",
                                       i, 58.0 + 0.37 * (i % 10), 5.0 + 0.41 * (i / 10)));
  }
  return paths;
}

int64_t Library_Size() {
  return platform::File::Open_Read(kLibrary).Size();
}

// The yardstick: a copy of the library, flushed to the disk.
void BM_CopyAndSync(benchmark::State& state) {
  Build_Game(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    platform::Delete_File(kLibrary);
    if (!platform::Copy_File_Synced(kPristine, kLibrary)) state.SkipWithError("copy failed");
  }
  state.counters["library_bytes"] = static_cast<double>(Library_Size());
}
BENCHMARK(BM_CopyAndSync)->Arg(32768)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InstallPackage(benchmark::State& state) {
  Build_Game(static_cast<int>(state.range(0)));
  const std::vector<std::string> records = Write_Records();
  std::vector<int> results;
  for (auto _ : state) {
    state.PauseTiming();
    platform::Delete_File(kLibrary);
    platform::Copy_File_Synced(kPristine, kLibrary);
    state.ResumeTiming();
    if (gsl::Add_FAC_Records(kGame, records, results) != kFacilities) {
      state.SkipWithError("install failed");
    }
  }
  state.counters["facilities"] = kFacilities;
  state.counters["library_bytes"] = static_cast<double>(Library_Size());
}
BENCHMARK(BM_InstallPackage)->Arg(32768)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemovePackage(benchmark::State& state) {
  Build_Game(static_cast<int>(state.range(0)));
  const std::vector<std::string> records = Write_Records();
  std::vector<int> results;
  platform::Delete_File(kLibrary);
  platform::Copy_File_Synced(kPristine, kLibrary);
  gsl::Add_FAC_Records(kGame, records, results);
  platform::Delete_File(kPristine);
  platform::Copy_File_Synced(kLibrary, kPristine);
  for (auto _ : state) {
    state.PauseTiming();
    platform::Delete_File(kLibrary);
    platform::Copy_File_Synced(kPristine, kLibrary);
    state.ResumeTiming();
    if (gsl::Remove_FAC_Records(kGame, records, results) != kFacilities) {
      state.SkipWithError("remove failed");
    }
  }
}
BENCHMARK(BM_RemovePackage)->Arg(32768)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
