// Edits of a scenery library of realistic size: each edit must cost one read
// and one write of the container, whatever the number of entries.
#include <benchmark/benchmark.h>

#include <string>

#include "gsl/gsl.h"
#include "gsl/internal/bytes.h"
#include "gsl/internal/container.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/replace.h"

namespace {

const std::string kLibrary = "bench.lib";
const std::string kGob = "entry.gob";

// A library of `entries` tiles of `size` data bytes each, written directly.
void Build_Library(int entries, int size) {
  std::string header = std::string("BSGIAB3", 8);
  std::string directory, data;
  const uint32_t start = 32 * (static_cast<uint32_t>(entries) + 1);
  for (int i = 0; i < entries; ++i) {
    data.resize((data.size() + 31) & ~size_t{31}, '\0');
    const uint32_t offset = start + static_cast<uint32_t>(data.size());
    data.append(static_cast<size_t>(size), static_cast<char>('a' + i % 26));
    std::string entry;
    gsl::Append_U32(entry, offset);
    gsl::Append_U32(entry, static_cast<uint32_t>(size));
    gsl::Append_U32(entry, static_cast<uint32_t>(size));
    std::string name = platform::Format("%5.5x.gob", i * 2);
    name.resize(20, '\0');
    directory += entry + name;
  }
  gsl::Append_U32(header, 100);
  gsl::Append_U32(header, static_cast<uint32_t>(entries));
  gsl::Append_U32(header, start + static_cast<uint32_t>(data.size()));
  gsl::Append_U32(header, 2560);
  platform::Replace_File(kLibrary, header + directory + std::string(8, '\0') + data);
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
