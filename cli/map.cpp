/*
 * Draws tiles and facilities as one SVG document, built up in a string. Svg_Map first finds the
 * bounds of everything to show, pads them and derives a single scale; from then on two small
 * functions turn longitude into x and latitude into y, and the grid, tiles and marks go through
 * them. SVG paints in document order, so the background comes first, then the grid, the tiles and
 * the facilities, each over the last. The scale bar and legend are placed below the plot from its
 * computed size.
 */
#include "cli/map.h"

#include <algorithm>
#include <cmath>

#include "platform/format.h"

namespace cli {

namespace {

constexpr double kPlotWidth = 900, kPlotHeight = 600;  // the largest plot, in pixels
// Latitude labels end in the left margin, facility names may run on into the right one, and the
// title sits at the top. The bottom holds the longitude labels, scale bar and legend, whose box
// ends 96 pixels below the plot, so 110 leaves 14 spare.
constexpr double kMargin = 60, kRight = 200, kTop = 70, kBottom = 110;  // room for labels
constexpr double kPi = 3.14159265358979323846;

// Text for an XML attribute or element: markup characters as entities,
// bytes that are not text escaped.
std::string Xml(const std::string& text) {
  std::string out;
  // Printable runs first, so markup characters in its result are turned into entities too. One
  // pass over the characters keeps the & of a new entity from being escaped again. The apostrophe
  // needs no case, as the attributes here use double quotes.
  for (char c : gsl::inspect::Printable(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Number(double x) {
  return platform::Format("%.2f", x);
}

// A round step for grid lines over `span` degrees: about four to ten lines.
double Grid_Step(double span) {
  // Must stay ascending, because the first step that gives at most ten intervals wins. A span of
  // 3.2 gives 12.8 intervals at 0.25 and 6.4 at 0.5, so the step is 0.5.
  const double steps[] = {0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 45, 90};
  for (double s : steps) {
    if (span / s <= 10) return s;
  }
  // Reached only by a span over 900 degrees.
  return 90;
}

std::string Degrees(double x, bool latitude) {
  const char* hemisphere = latitude ? (x >= 0 ? "N" : "S") : (x >= 0 ? "E" : "W");
  // Two decimals guarantee a point, which stops the loop below from eating zeros of the whole
  // part: "10.00" becomes "10." and then "10", not "1".
  std::string text = platform::Format("%.2f", std::fabs(x));
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text + "\xc2\xb0" + hemisphere;
}

}  // namespace

std::string Svg_Map(const Map_Input& input) {
  // The area shown: every tile and facility, with a margin around them.
  double south = 90, north = -90, west = 180, east = -180;
  // The bounds start inside out, so the first point given sets all four.
  auto include = [&](double lat, double lon) {
    south = std::min(south, lat);
    north = std::max(north, lat);
    west = std::min(west, lon);
    east = std::max(east, lon);
  };
  for (const Map_Tile& t : input.tiles) {
    include(t.box.south, t.box.west);
    include(t.box.north, t.box.east);
  }
  for (const auto& f : input.facilities) include(f.latitude, f.longitude);
  // Still inside out means that nothing was included. A single point gives south equal to north
  // and does not come here.
  if (south > north) south = 0, north = 1, west = 0, east = 1;  // nothing to show
  // Eight percent on each side, but at least 0.05 degrees, so that a lone point still spans an
  // area and the divisions for the scale never meet zero.
  const double pad_lat = std::max((north - south) * 0.08, 0.05);
  const double pad_lon = std::max((east - west) * 0.08, 0.05);
  south = std::max(south - pad_lat, -90.0), north = std::min(north + pad_lat, 90.0);
  west -= pad_lon, east += pad_lon;

  // An equirectangular projection true to scale at the middle latitude.
  const double mid = (south + north) / 2;
  // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is drawn half
  // as wide as one of latitude. The floor keeps the width from collapsing near the poles.
  const double stretch = std::max(std::cos(mid * kPi / 180), 0.05);
  // Pixels per degree of latitude. The smaller ratio wins, so both sides fit: the empty map spans
  // 1.16 degrees each way and gets 600 / 1.16, about 517, making a plot of about 600 by 600.
  const double scale =
      std::min(kPlotWidth / ((east - west) * stretch), kPlotHeight / (north - south));
  const double plot_w = (east - west) * stretch * scale, plot_h = (north - south) * scale;
  auto x_of = [&](double lon) { return kMargin + (lon - west) * stretch * scale; };
  // SVG's y grows downwards, so north maps to the top edge.
  auto y_of = [&](double lat) { return kTop + (north - lat) * scale; };
  const double width = kMargin + plot_w + kRight, height = kTop + plot_h + kBottom;

  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "\" height=\"" +
         Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " + Number(height) +
         "\" font-family=\"sans-serif\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + Number(kMargin) + "\" y=\"30\" font-size=\"18\">Scenery library " +
         Xml(input.title) + "</text>\n";
  svg += "<rect x=\"" + Number(kMargin) + "\" y=\"" + Number(kTop) + "\" width=\"" +
         Number(plot_w) + "\" height=\"" + Number(plot_h) +
         "\" fill=\"#f4f8fb\" stroke=\"#666666\"/>\n";

  // The latitude and longitude grid.
  svg += "<g stroke=\"#c8c8c8\" stroke-width=\"1\">\n";
  // Kept apart from the lines, whose group sets a stroke that the text would inherit as an
  // outline.
  std::string labels;
  const double lat_step = Grid_Step(north - south), lon_step = Grid_Step(east - west);
  // Starts at the first multiple of the step inside the area. From -0.08 to 1.08 the step is 0.25,
  // and the lines fall at 0, 0.25, 0.5, 0.75 and 1.
  for (double lat = std::ceil(south / lat_step) * lat_step; lat <= north; lat += lat_step) {
    svg += "<line x1=\"" + Number(kMargin) + "\" y1=\"" + Number(y_of(lat)) + "\" x2=\"" +
           Number(kMargin + plot_w) + "\" y2=\"" + Number(y_of(lat)) + "\"/>\n";
    labels += "<text x=\"" + Number(kMargin - 4) + "\" y=\"" + Number(y_of(lat) + 4) +
              "\" text-anchor=\"end\">" + Degrees(lat, true) + "</text>\n";
  }
  for (double lon = std::ceil(west / lon_step) * lon_step; lon <= east; lon += lon_step) {
    svg += "<line x1=\"" + Number(x_of(lon)) + "\" y1=\"" + Number(kTop) + "\" x2=\"" +
           Number(x_of(lon)) + "\" y2=\"" + Number(kTop + plot_h) + "\"/>\n";
    labels += "<text x=\"" + Number(x_of(lon)) + "\" y=\"" + Number(kTop + plot_h + 16) +
              "\" text-anchor=\"middle\">" + Degrees(lon, false) + "</text>\n";
  }
  svg += "</g>\n<g font-size=\"11\" fill=\"#444444\">\n" + labels + "</g>\n";

  // The tiles.
  svg += "<g>\n";
  for (const Map_Tile& t : input.tiles) {
    // An SVG rectangle is anchored at its upper left corner, hence west and north.
    const double x = x_of(t.box.west), y = y_of(t.box.north);
    svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
           Number(x_of(t.box.east) - x) + "\" height=\"" + Number(y_of(t.box.south) - y) +
           "\" fill=\"#cfe0f1\" fill-opacity=\"0.8\" stroke=\"#3a6ea5\" stroke-width=\"1.5\"/>\n";
    svg += "<text x=\"" + Number(x + 4) + "\" y=\"" + Number(y + 14) +
           "\" font-size=\"11\" fill=\"#1f3f66\">" + Xml(t.name) + "</text>\n";
  }
  svg += "</g>\n";

  // The facilities.
  svg += "<g>\n";
  for (const auto& f : input.facilities) {
    const double x = x_of(f.longitude), y = y_of(f.latitude);
    svg += "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) +
           "\" r=\"5\" fill=\"#d62728\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>\n";
    svg += "<text x=\"" + Number(x + 8) + "\" y=\"" + Number(y + 4) + "\" font-size=\"12\">" +
           Xml(f.id) + " " + Xml(f.name) + "</text>\n";
  }
  svg += "</g>\n";

  // The scale bar: a round length of at most a quarter of the plot's width.
  const double metres_per_pixel = gsl::Metres_Per_Degree_Lat() / scale;
  const double lengths_km[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
  double km = lengths_km[0];
  for (double l : lengths_km) {
    // The lengths ascend, so the last that fits is the longest. At 100 metres per pixel on a plot
    // 900 wide the limit is 225 pixels: 20 km takes 200 and is chosen, 50 km would take 500.
    if (l * 1000 / metres_per_pixel <= plot_w / 4) km = l;
  }
  const double bar = km * 1000 / metres_per_pixel;
  const double base_y = kTop + plot_h + 50;
  svg += "<g>\n<rect x=\"" + Number(kMargin) + "\" y=\"" + Number(base_y) + "\" width=\"" +
         Number(bar) + "\" height=\"6\" fill=\"#333333\"/>\n";
  svg += "<text x=\"" + Number(kMargin) + "\" y=\"" + Number(base_y + 22) + "\" font-size=\"12\">" +
         platform::Format("%g", km) + " km</text>\n</g>\n";

  // The legend.
  const double lx = kMargin + plot_w - 230, ly = base_y - 10;
  svg += "<g font-size=\"12\">\n";
  svg += "<rect x=\"" + Number(lx) + "\" y=\"" + Number(ly) +
         "\" width=\"230\" height=\"56\" fill=\"#ffffff\" stroke=\"#999999\"/>\n";
  svg += "<rect x=\"" + Number(lx + 10) + "\" y=\"" + Number(ly + 10) +
         "\" width=\"16\" height=\"12\" fill=\"#cfe0f1\" stroke=\"#3a6ea5\"/>\n";
  svg += "<text x=\"" + Number(lx + 34) + "\" y=\"" + Number(ly + 21) + "\">" +
         platform::Format("tile gob (%zu)", input.tiles.size()) + "</text>\n";
  svg += "<circle cx=\"" + Number(lx + 18) + "\" cy=\"" + Number(ly + 40) +
         "\" r=\"5\" fill=\"#d62728\"/>\n";
  svg += "<text x=\"" + Number(lx + 34) + "\" y=\"" + Number(ly + 44) + "\">" +
         platform::Format("placed facility: ID name (%zu)", input.facilities.size()) + "</text>\n";
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace cli
