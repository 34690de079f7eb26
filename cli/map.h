// An SVG map of a scenery library: its tile gobs as cells on a latitude and
// longitude grid, every placed facility as a labelled mark, a scale bar and
// a legend.
#pragma once

#include <string>
#include <vector>

#include "gsl/internal/geo.h"
#include "gsl/internal/inspect.h"

namespace cli {

struct Map_Tile {
  std::string name;
  gsl::Tile_Box box;
};

struct Map_Input {
  std::string title;
  std::vector<Map_Tile> tiles;
  std::vector<gsl::inspect::Facility> facilities;
};

// The whole SVG document.
std::string Svg_Map(const Map_Input& input);

}  // namespace cli
