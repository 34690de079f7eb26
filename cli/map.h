// A map of a scenery library: its tile gobs as cells on a latitude and
// longitude grid, every placed facility as a mark in the colour of who
// placed it (the game, or an installed package), a label beside each mark
// that finds room (labels never overlap; one that finds none is left to
// the mark's tooltip), a scale bar and a legend. As an SVG document, or as
// a self-contained HTML page that pans, zooms, searches and shows a
// tooltip for each facility.
#pragma once

#include <string>
#include <vector>

#include "gsl/toolkit/container_reader.h"
#include "gsl/toolkit/geo.h"

namespace cli {

struct Map_Tile {
  std::string name;
  gsl::Tile_Box box;
};

struct Map_Facility {
  gsl::inspect::Facility facility;
  size_t owner = 0;  // index into Map_Input::owners
};

struct Map_Input {
  std::string title;  // the library's path, as the output shows paths
  std::vector<Map_Tile> tiles;
  std::vector<Map_Facility> facilities;
  // Who placed the facilities, as the legend names them: the first is the
  // game (or the library's own), then each installed package.
  std::vector<std::string> owners;
};

// A label's place on the map, in pixels: its box, and where its leader line
// starts and ends (none when the label stands by its mark).
struct Map_Label {
  bool shown = false;
  double x = 0, y = 0, width = 0, height = 0;  // the box; y is its top
  bool leader = false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Places the labels of marks at `points` (pixels) with boxes of the given
// sizes so that no two boxes meet, none covers another mark or an
// `obstacle`, and each lies inside `bounds`; a label that finds no room is
// not shown. Nearer places are tried first, then places further out with a
// leader line back to the mark.
// The radius of a facility's mark, in pixels.
constexpr double kMapMarkRadius = 5;

struct Map_Box {
  double x = 0, y = 0, width = 0, height = 0;
};
std::vector<Map_Label> Place_Labels(const std::vector<std::pair<double, double>>& points,
                                    const std::vector<std::pair<double, double>>& sizes,
                                    const std::vector<Map_Box>& obstacles, const Map_Box& bounds);

// The whole SVG document.
std::string Svg_Map(const Map_Input& input);
// The whole HTML page, with the SVG map inside it.
std::string Html_Map(const Map_Input& input);

}  // namespace cli
