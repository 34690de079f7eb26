// The package manager at scale: a game whose 64 MB scenery library holds
// 65,536 tiles of facility placements, ten packages of 100 facilities each
// (in the game's tiles, a tenth with a quick-combat line and a table row)
// installed in one command, and verify of the game afterwards. Each is
// timed next to its limit, measured in the same run: the install against
// cp + sync of the files it writes (a durable rewrite of each, the least
// any install can cost), verify against cat of the files it reads. Medians
// of three rounds, each on a fresh copy of the game.
//
//   manager_bench [TILES]      (run in a scratch folder; 65536 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/geo.h"
#include "gsl/toolkit/tile_records.h"
#include "package/install.h"
#include "package/verify.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/replace.h"

namespace {

constexpr int kPackages = 10;
constexpr int kFacilities = 100;
constexpr int kRecordsPerTile = 15;
const std::string kGame = "manager-game";
const std::string kPristine = "manager-pristine";

double Now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

int Shell(const std::string& command) {
  return std::system(command.c_str());
}

// The tile names of rows -64 to 63 (up to 38 degrees north and south), 512
// columns each, in the directory's order.
std::vector<std::string> Tile_Names(int tiles) {
  std::vector<std::string> names;
  for (int row = -64; row < 64 && static_cast<int>(names.size()) < tiles; ++row) {
    for (unsigned column = 0; column < 512 && static_cast<int>(names.size()) < tiles; ++column) {
      const unsigned value = (static_cast<unsigned>(row) & 0x1FF) << 11 | column << 1;
      names.push_back(platform::Format("%5.5x.gob", value));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A position inside the tile, at fractions of its box.
void Inside(const std::string& tile, double x, double y, double& lat, double& lon) {
  gsl::Tile_Box box;
  gsl::Tile_Gob_Box(tile, box);
  lat = box.south + (box.north - box.south) * (0.05 + 0.9 * y);
  lon = box.west + (box.east - box.west) * (0.05 + 0.9 * x);
}

// The library: each tile a run of placement records and the end marker,
// laid out as the library writes containers.
std::string Library(const std::vector<std::string>& tiles) {
  std::string directory, data;
  const uint32_t start = 32 * (static_cast<uint32_t>(tiles.size()) + 1);
  int serial = 0;
  for (const std::string& tile : tiles) {
    data.resize((data.size() + 31) & ~size_t{31}, '\0');
    const uint32_t offset = start + static_cast<uint32_t>(data.size());
    std::string records;
    for (int r = 0; r < kRecordsPerTile; ++r) {
      double lat, lon;
      Inside(tile, (r % 5) / 5.0, (r / 5) / 3.0, lat, lon);
      records += gsl::Facility_Record("airbase_single_1", platform::Format("g%d", serial++), lat,
                                      lon, 50, 90);
    }
    records += gsl::End_Marker();
    data += records;
    std::string entry;
    gsl::Append_U32(entry, offset);
    gsl::Append_U32(entry, static_cast<uint32_t>(records.size()));
    gsl::Append_U32(entry, static_cast<uint32_t>(records.size()));
    std::string name = tile;
    name.resize(20, '\0');
    directory += entry + name;
  }
  std::string header = std::string("BSGIAB3", 8);
  gsl::Append_U32(header, 100);
  gsl::Append_U32(header, static_cast<uint32_t>(tiles.size()));
  gsl::Append_U32(header, start + static_cast<uint32_t>(data.size()));
  gsl::Append_U32(header, 2560);
  return header + directory + std::string(8, '\0') + data;
}

// Ten package folders, their facilities in tiles spread over the library.
std::vector<std::string> Write_Packages(const std::vector<std::string>& tiles) {
  std::vector<std::string> folders;
  for (int p = 0; p < kPackages; ++p) {
    const std::string folder = platform::Format("manager-package-%d", p);
    platform::Make_Folders(folder + "\\Facilities");
    platform::Replace_File(folder + "\\package.ini",
                           platform::Format("[package]\nname = Bench %d\nversion = 1\n"
                                            "description = bench\ncheck_id = p%dx0\n",
                                            p, p));
    for (int f = 0; f < kFacilities; ++f) {
      const std::string& tile = tiles[(static_cast<size_t>(p) * 7919 + f * 104729) % tiles.size()];
      double lat, lon;
      Inside(tile, 0.93, 0.97, lat, lon);
      const int flags = f % 10 == 0 ? 1 : 0;
      platform::Replace_File(
          folder + platform::Format("\\f%03d.fac", f),
          platform::Format("Norway\nVik %d\nVik Field\np%dx%d\n\nairbase_single_1"
                           "\n%d\n%d\n%.5f\n%.5f\n100\n45.0\nCFS3Europe\n",
                           p, p, f, flags, flags, lat, lon));
    }
    platform::Replace_File(folder + platform::Format("\\Facilities\\port_bench_%d.xml", p),
                           "<Facility Type=\"\" Flags=\"isShipyard\">\n</Facility>\n");
    folders.push_back(folder);
  }
  return folders;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int tiles_wanted = argc > 1 ? std::atoi(argv[1]) : 65536;
  platform::Set_Environment("TEMP", ".");
  Shell("rm -rf " + kGame + " " + kPristine + " manager-package-*");
  const std::vector<std::string> tiles = Tile_Names(tiles_wanted);
  platform::Make_Folders(kPristine + "\\global_layer");
  platform::Make_Folders(kPristine + "\\Facilities");
  platform::Replace_File(kPristine + "\\global_layer\\gsl.lib", Library(tiles));
  platform::Replace_File(kPristine + "\\qclocations.xml",
                         "<Locations>\r\n\t<Country Name=\"Norway\">\r\n\t</Country>\r\n"
                         "</Locations>\r\n");
  platform::Replace_File(kPristine + "\\global_layer\\global_layer.csv",
                         "type,subtype,number,lat,lon,heading,altitude,name,id\r\n");
  const std::vector<std::string> packages = Write_Packages(tiles);
  const int64_t size = platform::File::Open_Read(kPristine + "\\global_layer\\gsl.lib").Size();
  std::printf("library: %zu tiles, %.1f MB; %d packages of %d facilities\n", tiles.size(),
              static_cast<double>(size) / (1 << 20), kPackages, kFacilities);

  // The files an install writes: those it leaves new or changed, found by
  // an install before the timed rounds.
  package::Change_Options options;
  Shell("rm -rf " + kGame + " && cp -r " + kPristine + " " + kGame);
  if (!package::Install_Folders(kGame, packages, options).ok) {
    std::fprintf(stderr, "the first install failed\n");
    return 1;
  }
  const std::string installed = "manager-installed";
  const std::string list = "manager-written.txt";
  Shell("cd " + kGame + " && find . -type f | sort | while read f; do cmp -s \"$f\" \"../" +
        kPristine + "/$f\" || echo \"$f\"; done > ../" + list);
  std::string listed;
  platform::Read_Whole_File(list, listed);
  std::vector<std::string> written;
  for (size_t at = 0; at < listed.size();) {
    const size_t end = listed.find('\n', at);
    written.push_back(listed.substr(at, end - at));
    at = end == std::string::npos ? listed.size() : end + 1;
  }
  std::printf("the install writes %zu files\n", written.size());
  Shell("rm -rf " + installed + " && mv " + kGame + " " + installed);
  std::vector<double> install, copy, verify, cat;
  for (int round = 0; round < 3; ++round) {
    Shell("rm -rf " + kGame + " && cp -r " + kPristine + " " + kGame +
          " && mkdir -p manager-copies && sync");
    // The yardstick: each file the install writes copied and flushed, as a
    // durable write of it is (in this process, as the install runs).
    double start = Now();
    int n = 0;
    for (const std::string& f : written) {
      platform::Copy_File_Synced(installed + "\\" + f.substr(2),
                                 platform::Format("manager-copies\\%d", n++));
    }
    copy.push_back(Now() - start);
    Shell("rm -rf manager-copies && sync");

    start = Now();
    const package::Outcome outcome = package::Install_Folders(kGame, packages, options);
    install.push_back(Now() - start);
    if (!outcome.ok) {
      std::fprintf(stderr, "install failed: %s\n", outcome.message.c_str());
      return 1;
    }

    start = Now();
    std::vector<package::Difference> differences;
    std::string error;
    if (!package::Verify_Game(kGame, differences, error) || !differences.empty()) {
      std::fprintf(stderr, "verify failed: %s %zu\n", error.c_str(), differences.size());
      return 1;
    }
    verify.push_back(Now() - start);
    start = Now();
    Shell("cat " + kGame + "/global_layer/gsl.lib " + kGame + "/qclocations.xml " + kGame +
          "/global_layer/global_layer.csv " + kGame + "/Facilities/*.xml >/dev/null");
    cat.push_back(Now() - start);
  }
  const double i = Median(install), c = Median(copy), v = Median(verify), t = Median(cat);
  std::printf("%-52s %8.3f s\n", "copy + fsync of each file the install writes", c);
  std::printf("%-52s %8.3f s  %5.2f x cp+sync (goal 1.5)\n",
              "install of 10 packages of 100 facilities, one command", i, i / c);
  std::printf("%-52s %8.3f s\n", "cat of the files verify reads", t);
  std::printf("%-52s %8.3f s  %5.2f x cat (goal 1.2)\n", "verify", v, v / t);
  if (std::getenv("MANAGER_BENCH_KEEP") == nullptr) {
    Shell("rm -rf " + kGame + " " + kPristine + " manager-package-* " + list + " " + installed);
  }
  return 0;
}
