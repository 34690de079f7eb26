// The library's routines on synthetic scenery libraries of 1 to 256 MB,
// timed next to the physical limits measured in the same run: `cp` of the
// library followed by `sync` of the copy (a durable rewrite) and `cat` of it
// (a read). Prints, per size, each routine's median time, its ratio to the
// limit and the peak resident memory of the process that ran it.
//
//   library_bench [SIZE_MB...]     (GSL_BENCH_SIZES="1 16" does the same)
// Options of other benchmark programs (--...) are passed over. The work
// folder is library-bench-work in the current folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gsl/gsl.h"
#include "gsl/internal/bytes.h"
#include "gsl/internal/geo.h"

namespace {

// An odd count, so that the median is one of the measured times.
constexpr int kRuns = 3;

// A tile gob's data: facility placement records and the end marker.
std::string Tile_Data(size_t bytes, unsigned tile, const std::string& last_id = "") {
  std::string data;
  // A record here takes 69 bytes (28 fixed, 2 + 16 for the name, 2 + 11 for the ID, 10 at the
  // end), so the 80 bytes of headroom leave space for it and the end marker. With `bytes` 2048 the
  // loop writes 29 records, 2001 bytes, and the marker makes 2003.
  for (unsigned r = 0; data.size() + 80 < bytes; ++r) {
    gsl::Append_U16(data, 2);
    data.append(26, static_cast<char>(r & 0x7f));  // position and heading
    char name[32], id[32];
    snprintf(name, sizeof name, "airbase_triple_%u", r % 7);
    snprintf(id, sizeof id, "kv5%05x%03x", tile, r);  // IDs that share their first characters
    gsl::Append_U16(data, static_cast<uint32_t>(strlen(name)));
    data += name;
    gsl::Append_U16(data, static_cast<uint32_t>(strlen(id)));
    data += id;
    data.append(6, '\0');
    gsl::Append_U32(data, 120);
  }
  // This record comes on top of the filled size, so the data may end up longer than `bytes`;
  // callers must take the length from the result. The 16 below is the length of "airbase_triple_1"
  // and must change with it.
  if (!last_id.empty()) {
    gsl::Append_U16(data, 2);
    data.append(26, '\0');
    gsl::Append_U16(data, 16);
    data += "airbase_triple_1";
    gsl::Append_U16(data, static_cast<uint32_t>(last_id.size()));
    data += last_id;
    data.append(6, '\0');
    gsl::Append_U32(data, 120);
  }
  // A zero stands where the next record would have its leading 2, and so ends the list.
  gsl::Append_U16(data, 0);
  return data;
}

// Writes a container of the named entries, each of `size` data bytes, in
// directory order; the last entry's data holds the record of `last_id`.
void Write_Container(const std::string& path, const std::vector<std::string>& names, size_t size,
                     const std::string& last_id = "") {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) exit(1);
  const uint32_t n = static_cast<uint32_t>(names.size());
  std::vector<std::string> datas;
  std::string directory;
  // The data starts after 24 header bytes, 32 bytes for each directory entry and 8 zero bytes,
  // which add up to 32 * (n + 1).
  uint32_t offset = 32 * (n + 1);
  std::vector<uint32_t> offsets, lengths;
  for (uint32_t i = 0; i < n; ++i) {
    // The real length is measured by building the data once, since a tile rarely fills `size`
    // exactly and the last one may exceed it.
    const size_t length = Tile_Data(size, i, i + 1 == n ? last_id : "").size();
    offsets.push_back(offset);
    lengths.push_back(static_cast<uint32_t>(length));
    // Each entry starts at a multiple of 32: a length of 968 moves the offset on by 992. Offsets
    // are 32-bit, so the container must stay below 4 GiB.
    offset += static_cast<uint32_t>((length + 31) & ~size_t{31});
  }
  // The length 8 takes in the literal's terminating NUL, which belongs to the header.
  std::string header("BSGIAB3", 8);
  gsl::Append_U32(header, 100);
  gsl::Append_U32(header, n);
  // The total ends at the last entry's real length, because that entry is written without padding.
  gsl::Append_U32(header, n == 0 ? 32 : offsets.back() + lengths.back());
  gsl::Append_U32(header, 2560);
  for (uint32_t i = 0; i < n; ++i) {
    gsl::Append_U32(directory, offsets[i]);
    gsl::Append_U32(directory, lengths[i]);
    gsl::Append_U32(directory, lengths[i]);
    std::string field = names[i];
    // The name field is 20 bytes wide: a shorter name is filled with NULs, and a longer one would
    // be cut.
    field.resize(20, '\0');
    directory += field;
  }
  fwrite(header.data(), 1, header.size(), out);
  fwrite(directory.data(), 1, directory.size(), out);
  fwrite(std::string(8, '\0').data(), 1, 8, out);
  for (uint32_t i = 0; i < n; ++i) {
    // Tile_Data gives the same bytes for the same arguments, so this second pass matches the
    // lengths and offsets already written, and only one tile is held in memory at a time.
    std::string data = Tile_Data(size, i, i + 1 == n ? last_id : "");
    if (i + 1 < n) data.resize((data.size() + 31) & ~size_t{31}, '\0');
    fwrite(data.data(), 1, data.size(), out);
  }
  fclose(out);
}

double Seconds_Of(const std::function<void()>& run) {
  // The steady clock does not jump when the system time is set during a run.
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The result of one table row; `ok` stays true only when the call succeeded in every run.
struct Measure {
  double seconds = 0;
  double peak_mb = 0;
  bool ok = true;
};

// Runs `prepare` (untimed) and `call` in a child process, kRuns times;
// the median time and the largest peak resident memory.
Measure Measure_Call(const std::function<void()>& prepare, const std::function<bool()>& call) {
  std::vector<double> times;
  Measure m;
  for (int run = 0; run < kRuns; ++run) {
    prepare();
    int fds[2];
    if (pipe(fds) != 0) exit(1);
    // A process of its own gives each call its own peak memory figure. Whatever the call changes
    // in memory is lost with the child, so the time and the success come back through the pipe.
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      bool ok = true;
      const double t = Seconds_Of([&] { ok = call(); });
      const double sent[2] = {t, ok ? 1.0 : 0.0};
      if (write(fds[1], sent, sizeof sent) != sizeof sent) _exit(1);
      // _exit leaves out the flush of the stdio buffers copied from the parent, whose text would
      // otherwise be printed twice.
      _exit(0);
    }
    // The parent must give up its write end: otherwise the read below would wait forever for a
    // child that died without writing.
    close(fds[1]);
    double got[2] = {0, 0};
    // A child that sent nothing counts as failed, and its time stays 0.
    if (read(fds[0], got, sizeof got) != sizeof got) got[1] = 0;
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    times.push_back(got[0]);
    m.ok = m.ok && got[1] != 0;
    // Linux reports ru_maxrss in KiB, so 51200 becomes 50 MB.
    m.peak_mb = std::max(m.peak_mb, usage.ru_maxrss / 1024.0);
  }
  std::sort(times.begin(), times.end());
  // With three runs this is index 1 of the sorted times: 0.8, 0.5 and 0.6 give 0.6.
  m.seconds = times[kRuns / 2];
  return m;
}

bool Shell(const std::string& command) {
  return system(command.c_str()) == 0;
}

// Gives `path` the bytes of `pristine` again: a second name of the same
// file, since every edit writes a new file and renames it over the path.
void Restore(const std::string& pristine, const std::string& path) {
  // The old name has to go first, since link() refuses a path that exists. The copy is for file
  // systems without hard links.
  unlink(path.c_str());
  if (link(pristine.c_str(), path.c_str()) != 0) Shell("cp '" + pristine + "' '" + path + "'");
}

void Report(const char* routine, const Measure& m, double limit, const char* limit_name) {
  // The ratio is the time divided by the limit: 0.30 s against 0.20 s prints as 1.50.
  printf("| %-34s | %9.3f | %5.2f x %-9s | %7.1f |%s\n", routine, m.seconds, m.seconds / limit,
         limit_name, m.peak_mb, m.ok ? "" : " (failed)");
  // Shows each row as soon as it is measured and leaves no buffered text for the next fork to
  // copy.
  fflush(stdout);
}

}  // namespace

// Builds a tile library and a layout container for each size, measures the two limits on that
// library, and then times every routine against the limit that fits it: `cat` for lookups and
// extraction of a tile, a synced copy for edits and batches.
int main(int argc, char** argv) {
  const std::string work = "library-bench-work";
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') sizes.push_back(atoi(argv[i]));
  }
  if (sizes.empty() && getenv("GSL_BENCH_SIZES") != nullptr) {
    std::string list = getenv("GSL_BENCH_SIZES");
    // "1 16" gives 1 and then 16; a run of several spaces yields empty pieces, which are skipped.
    for (size_t at = 0; at < list.size();) {
      const size_t end = std::min(list.find(' ', at), list.size());
      if (end > at) sizes.push_back(atoi(list.substr(at, end - at).c_str()));
      at = end + 1;
    }
  }
  if (sizes.empty()) sizes = {1, 16, 64, 256};
  Shell("rm -rf '" + work + "' && mkdir -p '" + work + "/game/Global_Layer'");
  // Set before any fork, so that the measured children inherit it.
  setenv("TEMP", work.c_str(), 1);
  const std::string game = work + "/game/";
  const std::string lib = game + "Global_Layer/gsl.lib", pristine = work + "/pristine.lib";
  const std::string layouts = work + "/layouts.gob", layouts_pristine = work + "/layouts.pristine";

  for (const int mb : sizes) {
    // Tiles of 16 KiB, or 1,024 smaller ones for a small library.
    const size_t total = static_cast<size_t>(mb) << 20;
    // For 1 MB this gives 1024 tiles of 1024 bytes, for 64 MB 4096 tiles of 16384 bytes. At least
    // 1024 tiles also keeps the picks of up to 1000 names below distinct.
    const size_t tiles = std::max<size_t>(1024, total / 16384);
    const size_t tile_size = total / tiles;
    std::set<std::string> tile_names;
    std::vector<std::string> layout_names;
    // Walks a half-degree grid, 400 longitudes to a row: i = 401 is latitude 30.5, longitude
    // -99.5. The set drops repeated names, so the loop goes on until there are enough different
    // ones, and it hands them over sorted.
    for (size_t i = 0; tile_names.size() < tiles; ++i) {
      const double lat = 30.0 + static_cast<double>(i / 400) * 0.5;
      const double lon = -100.0 + static_cast<double>(i % 400) * 0.5;
      tile_names.insert(gsl::Tile_Gob_Name(lat, lon));
    }
    for (size_t i = 0; i < tiles; ++i) {
      char layout[32];
      // Hexadecimal of a fixed width keeps the names in ascending order as they are made: i = 5
      // gives "00000a.gob".
      snprintf(layout, sizeof layout, "%6.6zx.gob", i * 2);
      layout_names.push_back(layout);
    }
    const std::vector<std::string> names(tile_names.begin(), tile_names.end());
    Write_Container(pristine, names, tile_size, "zz999");
    Write_Container(layouts_pristine, layout_names, tile_size);
    Restore(pristine, lib);
    Restore(layouts_pristine, layouts);

    const Measure cp = Measure_Call(
        [] {},
        [&] { return Shell("cp '" + lib + "' '" + work + "/copy' && sync '" + work + "/copy'"); });
    const Measure cat = Measure_Call([] {}, [&] { return Shell("cat '" + lib + "' > /dev/null"); });
    // The copy is only a by-product of the measurement and can be as large as the library.
    unlink((work + "/copy").c_str());
    FILE* probe = fopen(lib.c_str(), "rb");
    fseek(probe, 0, SEEK_END);
    const double lib_mb = static_cast<double>(ftell(probe)) / (1 << 20);
    fclose(probe);
    printf("\n%d MB library: %.1f MB, %zu tiles\n\n", mb, lib_mb, names.size());
    printf("| %-34s | %9s | %-17s | %7s |\n", "Operation", "seconds", "ratio", "peak MB");
    printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(11, '-').c_str(),
           std::string(19, '-').c_str(), std::string(9, '-').c_str());
    Report("cp + sync of the library", cp, cp.seconds, "cp+sync");
    Report("cat of the library", cat, cat.seconds, "cat");

    const auto restore = [&] { Restore(pristine, lib); };
    const std::string one = work + "/one.gob", middle = names[names.size() / 2];
    // Extracted once, outside the timing, as the input of GSL_AddGob below.
    GSL_GetGob(middle.c_str(), lib.c_str(), one.c_str());
    Report("GSL_GetGob (a tile)",
           Measure_Call(restore,
                        [&] {
                          return GSL_GetGob(middle.c_str(), lib.c_str(),
                                            (work + "/out.gob").c_str()) == 1;
                        }),
           cat.seconds, "cat");
    Report("GSL_RemGob",
           Measure_Call(restore, [&] { return GSL_RemGob(middle.c_str(), lib.c_str()) == 1; }),
           cp.seconds, "cp+sync");
    Report("GSL_AddGob",
           Measure_Call(
               [&] {
                 restore();
                 // The tile is taken out first, untimed, so that the call has a missing tile to
                 // add.
                 GSL_RemGob(middle.c_str(), lib.c_str());
               },
               [&] { return GSL_AddGob(one.c_str(), lib.c_str()) == 1; }),
           cp.seconds, "cp+sync");
    Report("GSL_Add_Facility",
           Measure_Call(restore,
                        [&] {
                          return GSL_Add_Facility(lib.c_str(), "airbase_triple_1", "kv777", 40.5,
                                                  -9.5, 10, 90.0) == 1;
                        }),
           cp.seconds, "cp+sync");
    Report("GSL_Remove_Facility",
           Measure_Call(
               [&] {
                 restore();
                 // Each run needs the facility in place again, with the same name, ID and position
                 // that the timed call removes.
                 GSL_Add_Facility(lib.c_str(), "airbase_triple_1", "kv777", 40.5, -9.5, 10, 90.0);
               },
               [&] {
                 return GSL_Remove_Facility(lib.c_str(), "airbase_triple_1", "kv777", 40.5, -9.5) ==
                        1;
               }),
           cp.seconds, "cp+sync");
    char found[64];
    // The expected 16 is the length of "airbase_triple_1", the name stored with zz999 in the last
    // tile.
    Report("GSL_Get_Facility_Name (last tile)",
           Measure_Call(restore,
                        [&] { return GSL_Get_Facility_Name(game.c_str(), "zz999", found) == 16; }),
           cat.seconds, "cat");
    // This ID shares "kv5" with the generated ones but matches none, as no library here has a tile
    // numbered fffff; 0 is the expected answer.
    Report("GSL_Get_Facility_Name (shared start)",
           Measure_Call(
               restore,
               [&] { return GSL_Get_Facility_Name(game.c_str(), "kv5fffff000", found) == 0; }),
           cat.seconds, "cat");

    for (const size_t k : {size_t{100}, size_t{1000}}) {
      // A pack of k tiles of 2 KiB that replace tiles spread over the
      // library, and a list of k layout names spread over the layouts.
      std::vector<std::string> pack, listed;
      // Spreads the picks evenly: with 1024 names and k = 100 the indices are 0, 10, 20 and so on
      // up to 1013.
      for (size_t i = 0; i < k; ++i) pack.push_back(names[i * names.size() / k]);
      std::string list;
      for (size_t i = 0; i < k; ++i) list += layout_names[i * layout_names.size() / k] + "\r\n";
      const std::string pack_path = work + "/pack.gob", list_path = work + "/list.txt";
      Write_Container(pack_path, pack, 2048);
      FILE* out = fopen(list_path.c_str(), "wb");
      fwrite(list.data(), 1, list.size(), out);
      fclose(out);
      const auto restore_layouts = [&] { Restore(layouts_pristine, layouts); };
      // Batches are held against a durable copy of the larger container.
      const Measure cp_pack = Measure_Call(
          [] {},
          [&] {
            return Shell("cp '" + pack_path + "' '" + work + "/copy' && sync '" + work + "/copy'");
          });
      // The pack can be the larger one: 1000 tiles of 2 KiB make about 2 MB, against a library of
      // 1 MB.
      const double limit = std::max(cp.seconds, cp_pack.seconds);
      char label[64];
      snprintf(label, sizeof label, "GSL_Merge of %zu tiles", k);
      Report(label,
             Measure_Call(
                 restore,
                 [&] { return GSL_Merge(pack_path.c_str(), lib.c_str()) == static_cast<int>(k); }),
             limit, "cp+sync");
      snprintf(label, sizeof label, "GSL_Split of %zu tiles", k);
      Report(label,
             Measure_Call(
                 restore,
                 [&] { return GSL_Split(pack_path.c_str(), lib.c_str()) == static_cast<int>(k); }),
             limit, "cp+sync");
      snprintf(label, sizeof label, "GSL_Split_List of %zu names", k);
      Report(label,
             Measure_Call(restore_layouts,
                          [&] {
                            // Success is read from the error text here, straight after the call
                            // and in the same process.
                            GSL_Split_List(list_path.c_str(), layouts.c_str());
                            return GSL_Last_Error()[0] == '\0';
                          }),
             limit, "cp+sync");
      snprintf(label, sizeof label, "GSL_Extract_List of %zu names", k);
      Report(label,
             Measure_Call(restore_layouts,
                          [&] {
                            // Success is 1 here, not the number of names as with GSL_Merge and
                            // GSL_Split.
                            return GSL_Extract_List(list_path.c_str(), layouts.c_str(),
                                                    (work + "/extracted.gob").c_str()) == 1;
                          }),
             limit, "cp+sync");
    }
  }
  // Setting GSL_BENCH_KEEP to any value, even an empty one, keeps the work folder for inspection;
  // the next start deletes it.
  if (getenv("GSL_BENCH_KEEP") == nullptr) Shell("rm -rf '" + work + "'");
  return 0;
}
