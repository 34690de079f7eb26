// The library's routines and the package command on synthetic scenery
// libraries, each timed next to its physical limit measured in the same
// rounds: `cp` of the file followed by `sync` of the copy (a durable rewrite)
// or `cat` of it (a read). Each routine runs in a process of its own (this
// program started again), alternating with its limit, five rounds; the
// ratio is the median of the rounds' ratios and is held against the goal.
// The disk's own rate of writing and flushing (dd conv=fsync), and what a
// safe replacement by hand costs (cp to a new file, sync, and mv over a file
// of one link), are printed beside them. Edited files are restored by a plain copy before each
// round, so that the file an edit replaces has a single link and is freed.
//
//   library_bench [LIBRARY...]   a LIBRARY is MB or MBxENTRIES: 1, 64x16k, 64x64k, 256x16k
//                                (the default; GSL_BENCH_SIZES="1 64x16k" does the same)
// Options of other benchmark programs (--...) are passed over. The work
// folder is library-bench-work in the current folder; GSL_BENCH_ROUNDS sets
// the rounds (at least 5).
#include <fcntl.h>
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

#include "bench/timed_runs.h"
#include "gsl/gsl.h"
#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/geo.h"

namespace {

// --- Building the files ---

// A tile gob's data: facility placement records and the end marker. The IDs
// of every record start with "kv5" and the tile's number.
std::string Tile_Data(size_t bytes, unsigned tile, const std::string& last_id = "") {
  std::string data;
  for (unsigned r = 0; data.size() + 80 < bytes || r == 0; ++r) {
    gsl::Append_U16(data, 2);
    data.append(26, static_cast<char>(r & 0x7f));  // position and heading
    char name[32], id[32];
    snprintf(name, sizeof name, "airbase_triple_%u", r % 7);
    snprintf(id, sizeof id, "kv5%05x%03x", tile, r & 0xfff);
    gsl::Append_U16(data, static_cast<uint32_t>(strlen(name)));
    data += name;
    gsl::Append_U16(data, static_cast<uint32_t>(strlen(id)));
    data += id;
    data.append(6, '\0');
    gsl::Append_U32(data, 120);
    if (data.size() + 80 >= bytes) break;
  }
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
  gsl::Append_U16(data, 0);
  return data;
}

// Writes a container of the named entries (in directory order), each of
// `size` data bytes; the last entry's data holds the record of `last_id`.
void Write_Container(const std::string& path, const std::vector<std::string>& names, size_t size,
                     const std::string& last_id = "") {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) exit(1);
  const uint32_t n = static_cast<uint32_t>(names.size());
  std::string directory;
  uint32_t offset = 32 * (n + 1);
  std::vector<uint32_t> offsets, lengths;
  for (uint32_t i = 0; i < n; ++i) {
    const size_t length = Tile_Data(size, i, i + 1 == n ? last_id : "").size();
    offsets.push_back(offset);
    lengths.push_back(static_cast<uint32_t>(length));
    offset += static_cast<uint32_t>((length + 31) & ~size_t{31});
  }
  std::string header("BSGIAB3", 8);
  gsl::Append_U32(header, 100);
  gsl::Append_U32(header, n);
  gsl::Append_U32(header, n == 0 ? 32 : offsets.back() + lengths.back());
  gsl::Append_U32(header, 2560);
  for (uint32_t i = 0; i < n; ++i) {
    gsl::Append_U32(directory, offsets[i]);
    gsl::Append_U32(directory, lengths[i]);
    gsl::Append_U32(directory, lengths[i]);
    std::string field = names[i];
    field.resize(20, '\0');
    directory += field;
  }
  fwrite(header.data(), 1, header.size(), out);
  fwrite(directory.data(), 1, directory.size(), out);
  fwrite(std::string(8, '\0').data(), 1, 8, out);
  for (uint32_t i = 0; i < n; ++i) {
    std::string data = Tile_Data(size, i, i + 1 == n ? last_id : "");
    if (i + 1 < n) data.resize((data.size() + 31) & ~size_t{31}, '\0');
    fwrite(data.data(), 1, data.size(), out);
  }
  fclose(out);
}

void Write_File(const std::string& path, const std::string& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) exit(1);
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
}

// A copy of `from` at `to`, pushed to the disk: a fresh file of one link.
void Copy(const std::string& from, const std::string& to) {
  unlink(to.c_str());
  FILE* in = fopen(from.c_str(), "rb");
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in == nullptr || out < 0) exit(1);
  std::vector<char> block(1 << 20);
  for (size_t n; (n = fread(block.data(), 1, block.size(), in)) > 0;) {
    if (write(out, block.data(), n) != static_cast<ssize_t>(n)) exit(1);
  }
  fsync(out);
  close(out);
  fclose(in);
}

double File_MB(const std::string& path) {
  FILE* probe = fopen(path.c_str(), "rb");
  if (probe == nullptr) return 0;
  fseek(probe, 0, SEEK_END);
  const double mb = static_cast<double>(ftell(probe)) / (1 << 20);
  fclose(probe);
  return mb;
}

using namespace bench;

// --- The child's part: one routine, timed inside ---

int Call_Routine(int argc, char** argv) {
  const std::string routine = argv[0];
  const auto arg = [&](int i) { return i < argc ? argv[i] : ""; };
  bool ok = false;
  const double start = Now();
  char name[64];
  if (routine == "GetGob") {
    ok = GSL_GetGob(arg(1), arg(2), arg(3)) == 1;
  } else if (routine == "RemGob") {
    ok = GSL_RemGob(arg(1), arg(2)) == 1;
  } else if (routine == "AddGob") {
    ok = GSL_AddGob(arg(1), arg(2)) == 1;
  } else if (routine == "Add_Facility") {
    ok = GSL_Add_Facility(arg(1), "airbase_triple_1", "kv777", 40.5, -9.5, 10, 90.0) == 1;
  } else if (routine == "Remove_Facility") {
    ok = GSL_Remove_Facility(arg(1), "airbase_triple_1", "kv777", 40.5, -9.5) == 1;
  } else if (routine == "Get_Facility_Name") {
    ok = GSL_Get_Facility_Name(arg(1), arg(2), name) == atoi(arg(3));
  } else if (routine == "Modify_Facility_Name") {
    ok = GSL_Modify_Facility_Name(arg(1), arg(2), arg(3)) == 1;
  } else if (routine == "Merge") {
    ok = GSL_Merge(arg(1), arg(2)) == atoi(arg(3));
  } else if (routine == "Split") {
    ok = GSL_Split(arg(1), arg(2)) == atoi(arg(3));
  } else if (routine == "Split_List") {
    GSL_Split_List(arg(1), arg(2));
    ok = GSL_Last_Error()[0] == '\0';
  } else if (routine == "Extract_List") {
    ok = GSL_Extract_List(arg(1), arg(2), arg(3)) == 1;
  }
  const double seconds = Now() - start;
  if (!ok) fprintf(stderr, "%s: %s\n", routine.c_str(), GSL_Last_Error());
  printf("%.6f %d\n", seconds, ok ? 1 : 0);
  return ok ? 0 : 1;
}

// --- The libraries ---

struct Library_Config {
  int mb = 0;
  size_t entries = 0;  // 0: tiles of 16 KiB, at least 1,024 of them
  std::string Label() const {
    return std::to_string(mb) + " MB, " +
           (entries % 1024 == 0 ? std::to_string(entries / 1024) + "k" : std::to_string(entries)) +
           " entries";
  }
};

Library_Config Parse_Config(const std::string& text) {
  Library_Config c;
  c.mb = atoi(text.c_str());
  const size_t x = text.find('x');
  if (x != std::string::npos) {
    c.entries = static_cast<size_t>(atoi(text.c_str() + x + 1));
    if (text.back() == 'k') c.entries *= 1024;
  }
  if (c.entries == 0) c.entries = std::max<size_t>(1024, (static_cast<size_t>(c.mb) << 20) / 16384);
  return c;
}

// Where tile `i` of Tile_Names' grid lies.
double Grid_Lat(size_t i) {
  return -80.0 + static_cast<double>(i / 720) * 0.25;
}
double Grid_Lon(size_t i) {
  return -179.9 + static_cast<double>(i % 720) * 0.5;
}

// Distinct tile names, `count` of them from `first` on, as the library names
// its tiles.
std::vector<std::string> Tile_Names(size_t count, size_t first = 0) {
  std::set<std::string> names;
  for (size_t i = first; names.size() < count; ++i) {
    names.insert(gsl::Tile_Gob_Name(Grid_Lat(i), Grid_Lon(i)));
  }
  return std::vector<std::string>(names.begin(), names.end());
}

// --- The package command ---

// The quick-combat list and table of a game: countries of cities of
// airbases, and a row for each airbase.
void Write_Game_Texts(const std::string& game) {
  std::string locations = "<?xml version=\"1.0\"?>\r\n<Locations>\r\n", table;
  table = "type,name,number,lat,lon,heading,altitude,display,id\r\n";
  int airbase = 0;
  for (int country = 0; country < 40; ++country) {
    locations += "\t<Country Name=\"Country " + std::to_string(country) + "\">\r\n";
    for (int city = 0; city < 10; ++city) {
      locations += "\t\t<City Name=\"City " + std::to_string(country * 10 + city) + "\">\r\n";
      for (int a = 0; a < 5; ++a, ++airbase) {
        const std::string id = "ga" + std::to_string(airbase);
        locations += "\t\t\t<Airbase ID=\"" + id +
                     "\" Lat=\"N50*0'0.0000\" Lon=\"E1*0'0.0000\" Terrain=\"CFS3Europe\" "
                     "GlobalLayer=\"CFS3Europe1943\"/>\r\n";
        table += "airbase,triple,1,N50*0'0.0000,E1*0'0.0000,0.000000,100.000000,Base " + id + "," +
                 id + ",,,Country " + std::to_string(country) + ",City " +
                 std::to_string(country * 10 + city) + ",,,,,,,,no\r\n";
      }
      locations += "\t\t</City>\r\n";
    }
    locations += "\t</Country>\r\n";
  }
  locations += "</Locations>\r\n";
  Write_File(game + "qclocations.xml", locations);
  Write_File(game + "Global_Layer/global_layer.csv", table);
}

// A package of `count` facilities, each with a quick-combat line and a
// table row, in tiles spread over the library's `tiles`, in a few new cities.
void Write_Package(const std::string& folder, size_t count, size_t tiles) {
  Shell("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
  Write_File(folder + "/package.ini",
             "[package]\nname = Bench" + std::to_string(count) +
                 "\nversion = 1.0\ndescription = A benchmark package\ncheck_id = bp0\n");
  for (size_t i = 0; i < count; ++i) {
    char record[512];
    snprintf(record, sizeof record,
             "Country %zu\nNew City %zu\nBench %zu\nbp%zu\n\nairbase_triple_1\n1\n1\n%.4f\n%.4f\n"
             "100\n90\nCFS3Europe\n",
             i % 40, i % 25, i, i, Grid_Lat(i * tiles / count) + 0.01,
             Grid_Lon(i * tiles / count) + 0.01);
    char name[64];
    snprintf(name, sizeof name, "/f%05zu.fac", i);
    Write_File(folder + name, record);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "--call") == 0) return Call_Routine(argc - 2, argv + 2);
  char own[4096];
  const ssize_t n = readlink("/proc/self/exe", own, sizeof own - 1);
  if (n <= 0) return 1;
  own[n] = '\0';
  self_path = own;
  // The package command: the gsl program beside this one.
  const std::string gsl_program = self_path.substr(0, self_path.rfind('/') + 1) + "gsl";

  std::vector<std::string> configs;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') configs.push_back(argv[i]);
  }
  if (configs.empty() && getenv("GSL_BENCH_SIZES") != nullptr) {
    const std::string list = getenv("GSL_BENCH_SIZES");
    for (size_t at = 0; at < list.size();) {
      const size_t end = std::min(list.find(' ', at), list.size());
      if (end > at) configs.push_back(list.substr(at, end - at));
      at = end + 1;
    }
  }
  if (configs.empty()) configs = {"1", "64x16k", "64x64k", "256x16k"};

  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return 1;
  const std::string work = std::string(cwd) + "/library-bench-work";
  Shell("rm -rf '" + work + "' && mkdir -p '" + work + "/game/Global_Layer' '" + work + "/temp'");
  setenv("TEMP", (work + "/temp").c_str(), 1);
  Start_Launcher();
  const std::string game = work + "/game/";
  const std::string lib = game + "Global_Layer/gsl.lib", pristine = work + "/pristine.lib";
  const std::string layouts = work + "/layouts.gob", layouts_pristine = work + "/layouts.pristine";
  const std::string copy = work + "/copy";
  printf("library_bench: %d rounds, the routine and its limit in turn\n", Rounds());

  for (const std::string& text : configs) {
    const Library_Config config = Parse_Config(text);
    const size_t total = static_cast<size_t>(config.mb) << 20;
    const size_t tiles = config.entries;
    const size_t tile_size = total / tiles;
    const std::vector<std::string> names = Tile_Names(tiles);
    std::vector<std::string> layout_names;
    for (size_t i = 0; i < tiles; ++i) {
      char layout[32];
      snprintf(layout, sizeof layout, "%6.6zx.gob", i * 2);
      layout_names.push_back(layout);
    }
    Write_Container(pristine, names, tile_size, "zz999");
    Write_Container(layouts_pristine, layout_names, tile_size);
    const double lib_mb = File_MB(pristine);
    const auto restore = [&] { Copy(pristine, lib); };
    const auto restore_layouts = [&] { Copy(layouts_pristine, layouts); };
    restore();
    restore_layouts();
    const auto cp_sync = [&](const std::string& file) {
      return [&, file] { return Shell("cp '" + file + "' '" + copy + "' && sync '" + copy + "'"); };
    };
    const auto cat = [&] { return Shell("cat '" + pristine + "' > /dev/null"); };

    // The disk's own rate, for a file of the library's size.
    const int mb = std::max(1, static_cast<int>(lib_mb + 0.5));
    std::vector<double> dd;
    for (int round = 0; round < Rounds(); ++round) {
      dd.push_back(Shell("dd if=/dev/zero of='" + copy + "' bs=1M count=" + std::to_string(mb) +
                         " conv=fsync")
                       .seconds);
    }
    const double dd_seconds = Median(dd);
    // The floor of a safe replacement done by hand, next to cp + sync: a new
    // copy flushed and renamed over a file of one link, which the rename
    // frees, then the folder flushed.
    const std::string target = copy + ".target";
    const Measured floor = Measure(
        [&] { Copy(pristine, target); },
        [&] {
          return Shell("cp '" + pristine + "' '" + copy + ".new' && sync '" + copy +
                       ".new' && mv '" + copy + ".new' '" + target + "' && sync '" + work + "'");
        },
        cp_sync(pristine));
    unlink(target.c_str());
    Heading("Library of " + config.Label() + " (" + std::to_string(lib_mb).substr(0, 6) +
            " MB); dd write+fsync of " + std::to_string(mb) +
            " MB: " + std::to_string(dd_seconds).substr(0, 6) + " s, " +
            std::to_string(static_cast<int>(mb / dd_seconds)) +
            " MB/s; cp, sync and mv over a file of one link: " +
            std::to_string(floor.seconds).substr(0, 6) + " s, " +
            std::to_string(floor.ratio).substr(0, 4) + " x cp+sync");

    const std::string one = work + "/one.gob", middle = names[names.size() / 2];
    GSL_GetGob(middle.c_str(), lib.c_str(), one.c_str());
    Report("GSL_RemGob",
           Measure(
               restore,
               [&] {
                 return Call({"RemGob", middle, lib});
               },
               cp_sync(pristine)),
           "cp+sync", 1.2);
    Report("GSL_AddGob",
           Measure(
               [&] {
                 restore();
                 GSL_RemGob(middle.c_str(), lib.c_str());
               },
               [&] {
                 return Call({"AddGob", one, lib});
               },
               cp_sync(pristine)),
           "cp+sync", 1.2);
    Report("GSL_Add_Facility",
           Measure(
               restore,
               [&] {
                 return Call({"Add_Facility", lib});
               },
               cp_sync(pristine)),
           "cp+sync", 1.2);
    Report("GSL_Remove_Facility",
           Measure(
               [&] {
                 restore();
                 GSL_Add_Facility(lib.c_str(), "airbase_triple_1", "kv777", 40.5, -9.5, 10, 90.0);
               },
               [&] {
                 return Call({"Remove_Facility", lib});
               },
               cp_sync(pristine)),
           "cp+sync", 1.2);
    // The rename needs a table row of the facility.
    Write_File(game + "Global_Layer/global_layer.csv", "airbase,triple,1,zz999,x\r\n");
    Report("GSL_Modify_Facility_Name",
           Measure(
               restore,
               [&] {
                 return Call({"Modify_Facility_Name", game, "zz999", "airbase_triple_2"});
               },
               cp_sync(pristine)),
           "cp+sync", 1.2);
    Report("GSL_Get_Facility_Name (absent)",
           Measure([] {},
                   [&] {
                     return Call({"Get_Facility_Name", game, "kv777", "0"});
                   },
                   cat),
           "cat", 1.1);
    Report("GSL_Get_Facility_Name (last tile)",
           Measure([] {},
                   [&] {
                     return Call({"Get_Facility_Name", game, "zz999", "16"});
                   },
                   cat),
           "cat", 1.1);
    // Every record's ID starts with kv5 and five hex digits; this one has
    // the digits of none.
    Report("GSL_Get_Facility_Name (shared start)",
           Measure([] {},
                   [&] {
                     return Call({"Get_Facility_Name", game, "kv5fffff000", "0"});
                   },
                   cat),
           "cat", 1.1);

    for (const size_t k : {size_t{1000}, size_t{10000}}) {
      // A pack of k tiles of 2 KiB that replace tiles spread over the
      // library (and add new ones where the library has fewer), and a list
      // of k layout names spread over the layouts.
      std::vector<std::string> pack;
      for (size_t i = 0; i < std::min(k, names.size()); ++i) {
        pack.push_back(names[i * names.size() / std::min(k, names.size())]);
      }
      if (k > names.size()) {
        for (const std::string& extra : Tile_Names(k - names.size(), 720 * 600)) {
          pack.push_back(extra);
        }
      }
      std::sort(pack.begin(), pack.end());
      pack.erase(std::unique(pack.begin(), pack.end()), pack.end());
      std::string list;
      for (size_t i = 0; i < k; ++i) {
        list += (k <= layout_names.size() ? layout_names[i * layout_names.size() / k]
                                          : std::to_string(100000 + i) + ".gob") +
                "\r\n";
      }
      const std::string pack_path = work + "/pack.gob", list_path = work + "/list.txt";
      Write_Container(pack_path, pack, 2048);
      Write_File(list_path, list);
      // Batches are held against a durable copy of the larger container.
      const std::string larger = File_MB(pack_path) > lib_mb ? pack_path : pristine;
      const std::string larger_layouts = File_MB(pack_path) > lib_mb ? pack_path : layouts_pristine;
      const double goal = config.mb <= 1 ? 2.0 : 1.5;
      const std::string count = std::to_string(pack.size());
      Report("GSL_Merge of " + std::to_string(k) + " tiles",
             Measure(
                 restore,
                 [&] {
                   return Call({"Merge", pack_path, lib, count});
                 },
                 cp_sync(larger)),
             "cp+sync", goal);
      Report("GSL_Split of " + std::to_string(k) + " tiles",
             Measure(
                 restore,
                 [&] {
                   return Call({"Split", pack_path, lib, count});
                 },
                 cp_sync(larger)),
             "cp+sync", goal);
      Report("GSL_Split_List of " + std::to_string(k) + " names",
             Measure(
                 restore_layouts,
                 [&] {
                   return Call({"Split_List", list_path, layouts});
                 },
                 cp_sync(larger_layouts)),
             "cp+sync", goal);
      if (k <= layout_names.size()) {
        Report("GSL_Extract_List of " + std::to_string(k) + " names",
               Measure(
                   restore_layouts,
                   [&] {
                     return Call({"Extract_List", list_path, layouts, work + "/extracted.gob"});
                   },
                   cp_sync(layouts_pristine)),
               "cp+sync", goal);
      }
    }

    if (config.mb >= 64) {
      // The package command as users run it, held against durable copies of
      // the library and the two text files.
      Write_Game_Texts(game);
      const std::string texts_pristine = work + "/texts";
      Shell("mkdir -p '" + texts_pristine + "' && cp '" + game + "qclocations.xml' '" + game +
            "Global_Layer/global_layer.csv' '" + texts_pristine + "/'");
      const auto restore_game = [&] {
        restore();
        Copy(texts_pristine + "/qclocations.xml", game + "qclocations.xml");
        Copy(texts_pristine + "/global_layer.csv", game + "Global_Layer/global_layer.csv");
        Shell("rm -rf '" + game + "Global_Layer/packages'");
      };
      const auto cp_three = [&] {
        return Shell("cp '" + lib + "' '" + copy + "' && cp '" + game + "qclocations.xml' '" +
                     copy + ".xml' && cp '" + game + "Global_Layer/global_layer.csv' '" + copy +
                     ".csv' && sync '" + copy + "' '" + copy + ".xml' '" + copy + ".csv'");
      };
      for (const size_t count : {size_t{100}, size_t{1000}}) {
        const std::string package = work + "/package" + std::to_string(count);
        Write_Package(package, count, tiles);
        const std::string name = "Bench" + std::to_string(count);
        Report("gsl package install, " + std::to_string(count) + " facilities",
               Measure(
                   restore_game,
                   [&] {
                     return Run_Process({gsl_program, "package", "install", package, game}, false);
                   },
                   cp_three),
               "cp+sync", 1.5);
        // Removal from the game as the install left it.
        restore_game();
        Run_Process({gsl_program, "package", "install", package, game}, false);
        const std::string installed = work + "/installed";
        Shell("rm -rf '" + installed + "' && cp -r '" + game + "' '" + installed + "'");
        const auto restore_installed = [&] {
          Shell("rm -rf '" + game + "Global_Layer/packages'");
          Copy(installed + "/Global_Layer/gsl.lib", lib);
          Copy(installed + "/qclocations.xml", game + "qclocations.xml");
          Copy(installed + "/Global_Layer/global_layer.csv",
               game + "Global_Layer/global_layer.csv");
          Shell("cp -r '" + installed + "/Global_Layer/packages' '" + game + "Global_Layer/'");
        };
        Report("gsl package remove, " + std::to_string(count) + " facilities",
               Measure(
                   restore_installed,
                   [&] {
                     return Run_Process({gsl_program, "package", "remove", name, game}, false);
                   },
                   cp_three),
               "cp+sync", 1.5);
      }
      restore_game();
    }
  }
  printf("\n%s\n",
         failures == 0 ? "every goal met" : (std::to_string(failures) + " goals not met").c_str());
  if (getenv("GSL_BENCH_KEEP") == nullptr) Shell("rm -rf '" + work + "'");
  return 0;
}
