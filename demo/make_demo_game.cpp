// Writes the demo game folder: a scenery library with a few tiles and
// placed facilities, a quick-combat locations list and a global layer table
// that list them, and an empty Facilities folder. Every place and facility
// in it is made up; each is installed by the library's own FAC driver, so
// the files are what the library itself writes.
//
//   make-demo-game FOLDER                 writes the demo game into FOLDER
//   make-demo-game --check GAME WORK      writes it into WORK and compares
//                                         it with GAME byte for byte
#include <cstdio>
#include <string>
#include <vector>

#include "gsl/gsl.h"
#include "gsl/toolkit/geo.h"
#include "platform/cmdline.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/replace.h"
#include "platform/text.h"

namespace {

struct Facility {
  const char* country;
  const char* city;
  const char* display_name;
  const char* id;
  const char* name;
  int quick_combat, table;
  double latitude, longitude;
  int altitude_feet;
  double heading;
};

const Facility kFacilities[] = {
    {"Great Britain", "Kelburn", "Kelburn", "dm101", "airbase_grass_1", 1, 1, 54.80, -5.60, 120,
     45.0},
    {"Great Britain", "Hollinsby", "Hollinsby North", "dm102", "airbase_single_1", 1, 1, 53.20,
     -2.90, 250, 90.0},
    {"Great Britain", "Hollinsby", "Hollinsby South", "dm103", "airstrip_grass_2", 1, 1, 53.25,
     -2.80, 310, 270.0},
    {"France", "Vervaux", "Vervaux", "dm201", "airbase_single_1", 1, 1, 49.50, 1.20, 400, 0.0},
    {"Netherlands", "Westerhoek", "Westerhoek", "dm301", "airbase_grass_1", 1, 1, 52.30, 4.80, 0,
     180.0},
    // In the tile of Tarvick, so that the installer adds to a tile that exists.
    {"Great Britain", "Kelburn", "Kelburn Radar", "dm104", "radar_chain_1", 0, 1, 54.70, -5.95, 600,
     0.0},
    {"Great Britain", "Kelburn", "Kelburn Harbour", "dm105", "harbour_small_1", 0, 0, 54.50, -5.70,
     0, 135.0},
};

const char kLocations[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- Quick-combat locations of the demo game; every place is made up. -->\n"
    "<Locations>\n"
    "</Locations>\n";
const char kTableHeader[] =
    "type,style,variant,latitude,longitude,heading,altitude,display name,id,,,country,city,,,,,"
    ",,,static\n";

const char* const kFiles[] = {"global_layer\\gsl.lib", "global_layer\\global_layer.csv",
                              "qclocations.xml", "Facilities\\.keep"};

bool Make_Folder(const std::string& path) {
  return platform::Make_Folders(path);
}

std::string Fac_Record(const Facility& f) {
  return platform::Format("%s\n%s\n%s\n%s\n\n%s\n%d\n%d\n%.5f\n%.5f\n%d\n%.1f\nCFS3Europe\n",
                          f.country, f.city, f.display_name, f.id, f.name, f.quick_combat, f.table,
                          f.latitude, f.longitude, f.altitude_feet, f.heading);
}

int Write_Game(const std::string& folder) {
  const std::string game = platform::With_Trailing_Separator(folder);
  const std::string library = game + "global_layer\\gsl.lib";
  const std::string fac = game + "demo.fac";
  // The library's routines take their paths in the ANSI code page.
  std::string ansi_game, ansi_library, ansi_fac;
  if (!Make_Folder(game) || !platform::Ansi_Path(game, ansi_game) ||
      !platform::Ansi_Path(library, ansi_library) || !platform::Ansi_Path(fac, ansi_fac)) {
    std::fputs(("make-demo-game: " + platform::Error() + "\n").c_str(), stderr);
    return 1;
  }
  if (!Make_Folder(game + "global_layer") || !Make_Folder(game + "Facilities") ||
      !platform::Replace_File(game + "Facilities\\.keep", "") ||
      !platform::Replace_File(game + "qclocations.xml", platform::To_Text_Mode(kLocations)) ||
      !platform::Replace_File(game + "global_layer\\global_layer.csv",
                              platform::To_Text_Mode(kTableHeader))) {
    std::fputs("make-demo-game: cannot write the game folder\n", stderr);
    return 1;
  }
  // The library starts as a container of one empty tile, that of the first facility.
  const Facility& first = kFacilities[0];
  const std::string tile = gsl::Tile_Gob_Name(first.latitude, first.longitude);
  if (GSL_Create_Empty_Gob(tile.c_str(), ansi_library.c_str()) != 1) {
    std::fputs("make-demo-game: cannot create the scenery library\n", stderr);
    return 1;
  }
  for (const Facility& f : kFacilities) {
    const int expected = 1 + (f.quick_combat ? 1 : 0) + (f.table ? 1 : 0);
    if (!platform::Replace_File(fac, Fac_Record(f)) ||
        GSL_Add_FAC(ansi_game.c_str(), ansi_fac.c_str()) != expected) {
      std::fputs(("make-demo-game: cannot install " + std::string(f.id) + "\n").c_str(), stderr);
      return 1;
    }
  }
  platform::Delete_File(fac);
  return 0;
}

int Check(const std::string& reference, const std::string& work) {
  platform::Remove_Tree(work);
  if (Write_Game(work) != 0) return 1;
  int differences = 0;
  for (const char* file : kFiles) {
    std::string expected, written;
    const bool present =
        platform::Read_Whole_File(platform::With_Trailing_Separator(reference) + file, expected);
    platform::Read_Whole_File(platform::With_Trailing_Separator(work) + file, written);
    if (!present || expected != written) {
      std::fputs(
          ("make-demo-game: " + std::string(file) + " differs from what the library writes\n")
              .c_str(),
          stderr);
      ++differences;
    }
  }
  return differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::Record_Main_Arguments(argc, argv);
  const std::vector<std::string> args = platform::Command_Line_Arguments();
  if (args.size() == 2) return Write_Game(args[1]);
  if (args.size() == 4 && args[1] == "--check") return Check(args[2], args[3]);
  std::fputs("usage: make-demo-game FOLDER | make-demo-game --check GAME WORK\n", stderr);
  return 2;
}
