// The map of a scenery library drawn: the grid, the tiles, the marks and
// their labels, the scale and the legend as an SVG document, and the HTML
// page around it that pans, zooms, searches and shows tooltips.
#include "cli/map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "cli/cli.h"
#include "platform/format.h"

namespace cli {

namespace {

// One scale serves both directions, so the plot reaches only one of these limits unless the area
// has just the right shape. The other side comes out shorter.
constexpr double kPlotWidth = 900, kPlotHeight = 600;    // the largest plot, in pixels
constexpr double kMargin = 64, kTop = 70, kBottom = 96;  // room for the axes and the scale
constexpr double kLegendGap = 20, kLegendWidth = 220;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMarkRadius = kMapMarkRadius;
// This size goes into the font-size attribute and also into the width handed to Place_Labels. Both
// must use the same constant, or the boxes would no longer hold the text.
constexpr double kLabelSize = 12;  // font size of the facility labels
constexpr double kTileSize = 11;   // font size of the tile names

// The marks' colours: the game's red first, then one for each package.
const char* const kColours[] = {"#d62728", "#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e",
                                "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#7f7f7f"};

// The index wraps round, so the eleventh owner (index 10) shares the red of index 0. Marks and
// legend entries both go through here with the same index, which keeps them in step.
std::string Colour(size_t owner) {
  return kColours[owner % (sizeof kColours / sizeof kColours[0])];
}

// Text for XML: markup characters as entities. Names read from the library
// come through Printed, which leaves no control character.
std::string Xml(const std::string& text) {
  // Each character is looked at once, so an ampersand added by an entity is not escaped again.
  // Text must pass through here only once, and an attribute that holds it must be in double
  // quotes, because the apostrophe is left as it is.
  std::string out;
  for (char c : text) {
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

// Hundredths of a pixel are enough for drawing, and the fixed notation never gives an exponent:
// 900 becomes "900.00".
std::string Number(double x) {
  return platform::Format("%.2f", x);
}

// The width of a text in the labels' font, in ems, by the widths of the
// characters of a wide sans-serif face, so that the box that the layout
// keeps for a label holds it. The label is drawn to exactly that width
// (textLength), which a narrower face then spaces out a little.
double Text_Ems(const std::string& text) {
  // For example "ID 1" adds 0.32, 0.76, 0.44 and 0.66, which is 2.18 ems, or 26.16 pixels at a
  // font size of 12.
  double ems = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // In UTF-8 the bytes after the first have the form 10xxxxxx and are skipped, so a character
      // of two, three or four bytes is counted once, at its first byte.
      if ((c & 0xC0) != 0x80) ems += 1.0;  // one character of another script, at full width
      continue;
    }
    if (std::string("ijlI!.,:;'|").find(static_cast<char>(c)) != std::string::npos) {
      ems += 0.32;
    } else if (std::string("ftr()[]- \\/").find(static_cast<char>(c)) != std::string::npos) {
      ems += 0.44;
    } else if (c == 'm' || c == 'w' || c == 'M' || c == 'W') {
      ems += 0.98;
    } else if (c >= 'A' && c <= 'Z') {
      ems += 0.76;
    } else {
      ems += 0.66;  // digits, lower case, '_' and the rest
    }
  }
  return ems;
}

// A round step for grid lines over `span` degrees: about four to ten lines.
double Grid_Step(double span) {
  // The steps rise, so the first that needs ten intervals or fewer is the finest one allowed. A
  // span of 3 degrees gives 12 intervals at 0.25 and 6 at 0.5, so the step is 0.5.
  const double steps[] = {0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 45, 90};
  for (double s : steps) {
    if (span / s <= 10) return s;
  }
  return 90;
}

// The sign is shown by the hemisphere letter alone, and zero counts as north or east. Two decimals
// are enough for the steps of Grid_Step, the finest of which is 0.05.
std::string Degrees(double x, bool latitude) {
  const char* hemisphere = latitude ? (x >= 0 ? "N" : "S") : (x >= 0 ? "E" : "W");
  std::string text = platform::Format("%.2f", std::fabs(x));
  while (text.back() == '0') text.pop_back();
  // The loop above stops at the decimal point, so zeros before it survive: "10.00" is cut to "10."
  // and then to "10", while "0.50" becomes "0.5".
  if (text.back() == '.') text.pop_back();
  return text + "\xc2\xb0" + hemisphere;
}

// A position for the tooltip: "54.625000° N, 5.862500° W".
std::string Position(double lat, double lon) {
  // The degree sign is written as its two UTF-8 bytes. The space after it also ends the
  // hexadecimal escape, which would otherwise take in a following hexadecimal digit.
  return platform::Format("%.6f\xc2\xb0 %s, %.6f\xc2\xb0 %s", std::fabs(lat), lat >= 0 ? "N" : "S",
                          std::fabs(lon), lon >= 0 ? "E" : "W");
}

// The parts of the map, laid out once for both outputs.
struct Layout {
  // The edges are in degrees and already include the margin. They hold nothing useful until
  // Lay_Out has filled them.
  double south = 0, north = 0, west = 0, east = 0;
  // The scale is in pixels per degree of latitude, and stretch is the width of a degree of
  // longitude relative to that. The remaining values are in pixels.
  double scale = 0, stretch = 1, plot_w = 0, plot_h = 0, width = 0, height = 0;
  double legend_x = 0, legend_w = 0;
  double x_of(double lon) const { return kMargin + (lon - west) * stretch * scale; }
  // Latitude grows northwards but y in SVG grows downwards, so the distance is taken from the
  // north edge, which lands on kTop.
  double y_of(double lat) const { return kTop + (north - lat) * scale; }
};

// The steps build on one another: the extent, then its margin, the stretch at the middle latitude,
// the scale, the plot's size, and last the legend and the whole drawing, which are placed from the
// plot's size.
Layout Lay_Out(const Map_Input& input) {
  Layout l;
  // The area shown: every tile and facility, with a margin around them.
  double south = 90, north = -90, west = 180, east = -180;
  // The extent starts inside out, with south at 90 and north at -90, so the first point sets the
  // edges and later ones can only widen them.
  auto include = [&](double lat, double lon) {
    south = std::min(south, lat);
    north = std::max(north, lat);
    west = std::min(west, lon);
    east = std::max(east, lon);
  };
  // Two opposite corners are enough to take in a whole box.
  for (const Map_Tile& t : input.tiles) {
    include(t.box.south, t.box.west);
    include(t.box.north, t.box.east);
  }
  for (const Map_Facility& f : input.facilities) {
    include(f.facility.latitude, f.facility.longitude);
  }
  // With no tile and no facility the extent is still inside out. One degree by one degree at the
  // origin then gives the rest of the layout a real area to work with.
  if (south > north) south = 0, north = 1, west = 0, east = 1;  // nothing to show
  // The margin is 8 percent of the span, 0.8 degrees for a span of 10. The minimum of 0.05 matters
  // for a single facility, whose span is zero and would otherwise make the scale divide by zero.
  const double pad_lat = std::max((north - south) * 0.08, 0.05);
  const double pad_lon = std::max((east - west) * 0.08, 0.05);
  // Latitude stops at the poles, which also keeps the middle latitude within the range where the
  // cosine is not negative.
  l.south = std::max(south - pad_lat, -90.0), l.north = std::min(north + pad_lat, 90.0);
  l.west = west - pad_lon, l.east = east + pad_lon;
  // An equirectangular projection true to scale at the middle latitude.
  const double mid = (l.south + l.north) / 2;
  // At 60 degrees the cosine is 0.5, so a degree of longitude is drawn half as wide as one of
  // latitude. The floor of 0.05 keeps the divisor below from shrinking towards zero near the
  // poles.
  l.stretch = std::max(std::cos(mid * kPi / 180), 0.05);
  // The smaller scale wins, so that both sides fit. An area of 2 by 2 degrees with a stretch of
  // 0.5 allows 900 by width and 300 by height. It takes 300, and the plot is 300 by 600 pixels.
  l.scale =
      std::min(kPlotWidth / ((l.east - l.west) * l.stretch), kPlotHeight / (l.north - l.south));
  l.plot_w = (l.east - l.west) * l.stretch * l.scale, l.plot_h = (l.north - l.south) * l.scale;
  l.legend_x = kMargin + l.plot_w + kLegendGap;
  l.legend_w = kLegendWidth;
  // The legend grows with its longest owner name, at 12 pixels per em, with 6 ems for the count in
  // brackets and 48 pixels for the symbol and the margins. A name of 10 ems needs 240 pixels, more
  // than the default 220.
  for (const std::string& owner : input.owners) {
    l.legend_w = std::max(l.legend_w, 48 + (Text_Ems(owner) + 6) * 12);
  }
  l.width = l.legend_x + l.legend_w + 16;
  // The taller of two columns decides: the plot with its axis and scale bar, or the legend. The
  // allowance of three rows beyond the owners covers the tile row and the note on hidden labels,
  // with some space left below.
  l.height = std::max(kTop + l.plot_h + kBottom, kTop + 60.0 + 22.0 * (input.owners.size() + 3));
  return l;
}

// What the map draws, for both outputs.
std::string Svg(const Map_Input& input) {
  // SVG paints later elements over earlier ones, so the order of the groups below is also their
  // stacking: grid, tiles, leader lines, marks, labels.
  const Layout l = Lay_Out(input);
  std::string svg;
  // The viewBox equals the size in pixels, so one unit is one pixel until the page zooms. The
  // page's script splits this attribute at single spaces to learn the view to return to.
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(l.width) + "\" height=\"" +
         Number(l.height) + "\" viewBox=\"0 0 " + Number(l.width) + " " + Number(l.height) +
         "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
  const std::string title = "Scenery library " + input.title;
  svg += "<title>" + Xml(title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text id=\"title\" x=\"" + Number(kMargin) + "\" y=\"32\" font-size=\"18\">" +
         Xml(title) + "</text>\n";
  svg += "<rect x=\"" + Number(kMargin) + "\" y=\"" + Number(kTop) + "\" width=\"" +
         Number(l.plot_w) + "\" height=\"" + Number(l.plot_h) +
         "\" fill=\"#f4f8fb\" stroke=\"#666666\"/>\n";

  // The latitude and longitude grid.
  svg += "<g id=\"grid\" stroke=\"#c8c8c8\" stroke-width=\"1\">\n";
  // The axis labels are collected apart while the lines are drawn, because text inside the grid
  // group would inherit its grey stroke.
  std::string axes;
  const double lat_step = Grid_Step(l.north - l.south), lon_step = Grid_Step(l.east - l.west);
  // The first line is the first multiple of the step at or above the south edge. With an edge at
  // 54.3 and a step of 0.5, that is 109 steps, or 54.5.
  for (double lat = std::ceil(l.south / lat_step) * lat_step; lat <= l.north; lat += lat_step) {
    svg += "<line x1=\"" + Number(kMargin) + "\" y1=\"" + Number(l.y_of(lat)) + "\" x2=\"" +
           Number(kMargin + l.plot_w) + "\" y2=\"" + Number(l.y_of(lat)) + "\"/>\n";
    axes += "<text x=\"" + Number(kMargin - 6) + "\" y=\"" + Number(l.y_of(lat) + 4) +
            "\" text-anchor=\"end\">" + Degrees(lat, true) + "</text>\n";
  }
  for (double lon = std::ceil(l.west / lon_step) * lon_step; lon <= l.east; lon += lon_step) {
    svg += "<line x1=\"" + Number(l.x_of(lon)) + "\" y1=\"" + Number(kTop) + "\" x2=\"" +
           Number(l.x_of(lon)) + "\" y2=\"" + Number(kTop + l.plot_h) + "\"/>\n";
    axes += "<text x=\"" + Number(l.x_of(lon)) + "\" y=\"" + Number(kTop + l.plot_h + 16) +
            "\" text-anchor=\"middle\">" + Degrees(lon, false) + "</text>\n";
  }
  svg += "</g>\n<g id=\"axes\" font-size=\"11\" fill=\"#444444\">\n" + axes + "</g>\n";

  // The tiles, each named where its name fits inside it; the names that are
  // drawn keep the facility labels away.
  std::vector<Map_Box> obstacles;
  svg += "<g id=\"tiles\">\n";
  for (const Map_Tile& t : input.tiles) {
    // The tile's top left corner is its north-west one. Taking the south edge minus the north edge
    // in pixels therefore gives a positive height.
    const double x = l.x_of(t.box.west), y = l.y_of(t.box.north);
    const double w = l.x_of(t.box.east) - x, h = l.y_of(t.box.south) - y;
    const std::string name = Printed(t.name);
    svg +=
        "<rect class=\"tile\" x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
        Number(w) + "\" height=\"" + Number(h) +
        "\" fill=\"#cfe0f1\" fill-opacity=\"0.8\" stroke=\"#3a6ea5\" stroke-width=\"1.5\"><title>" +
        Xml(name) + "</title></rect>\n";
    const double name_w = Text_Ems(name) * kTileSize;
    // The name needs 4 pixels of space on both sides and a tile at least 21.4 pixels high. A name
    // that does not fit can still be read in the rectangle's title.
    if (name_w + 8 <= w && kTileSize * 1.4 + 6 <= h) {
      svg += "<text class=\"tile-name\" x=\"" + Number(x + 4) + "\" y=\"" + Number(y + 14) +
             "\" font-size=\"" + Number(kTileSize) + "\" fill=\"#1f3f66\">" + Xml(name) +
             "</text>\n";
      // The box reaches one pixel past the name on both sides, and from 12 pixels above its
      // baseline to 2.3 below it.
      obstacles.push_back({x + 3, y + 2, name_w + 2, kTileSize * 1.3});
    }
  }
  svg += "</g>\n";

  // The labels: "ID name" beside each mark where there is room.
  std::vector<std::pair<double, double>> points, sizes;
  std::vector<std::string> texts;
  // Points, texts and sizes are filled in the order of the facilities. The loops below use one
  // index for them all, so no facility may be skipped here.
  for (const Map_Facility& m : input.facilities) {
    points.emplace_back(l.x_of(m.facility.longitude), l.y_of(m.facility.latitude));
    texts.push_back(Printed(m.facility.id) + " " + Printed(m.facility.name));
    // The 4 extra pixels leave 2 on both sides of the text. They are taken off again where the
    // label is drawn, through x + 2 and width - 4.
    sizes.emplace_back(Text_Ems(texts.back()) * kLabelSize + 4, kLabelSize * 1.3);
  }
  const Map_Box plot{kMargin, kTop, l.plot_w, l.plot_h};
  const std::vector<Map_Label> labels = Place_Labels(points, sizes, obstacles, plot);

  // The lines come before the marks, so that a mark covers the end of a line that runs under it.
  svg += "<g id=\"leaders\" stroke=\"#555555\" stroke-width=\"0.8\">\n";
  for (const Map_Label& label : labels) {
    if (!label.shown || !label.leader) continue;
    svg += "<line class=\"leader\" x1=\"" + Number(label.x1) + "\" y1=\"" + Number(label.y1) +
           "\" x2=\"" + Number(label.x2) + "\" y2=\"" + Number(label.y2) + "\"/>\n";
  }
  svg += "</g>\n";

  // The marks, each with its tooltip.
  std::vector<size_t> counts(input.owners.size(), 0);
  svg += "<g id=\"facilities\">\n";
  for (size_t i = 0; i < input.facilities.size(); ++i) {
    const Map_Facility& m = input.facilities[i];
    const gsl::inspect::Facility& f = m.facility;
    // An owner index outside the list gives an empty name here, and the check on the next line
    // keeps it from counting past the end of the vector.
    const std::string owner = m.owner < input.owners.size() ? input.owners[m.owner] : "";
    if (m.owner < counts.size()) ++counts[m.owner];
    const std::string id = Printed(f.id), name = Printed(f.name), tile = Printed(f.tile);
    const std::string position = Position(f.latitude, f.longitude);
    // The page's script reads these data attributes for its tooltip and its search, so their names
    // must change in both places. The tabindex lets a mark take the focus, which shows the tooltip
    // without a mouse. The title serves the plain SVG, and the script removes it in the page.
    svg += "<g class=\"facility\" tabindex=\"0\" data-id=\"" + Xml(id) + "\" data-name=\"" +
           Xml(name) + "\" data-tile=\"" + Xml(tile) + "\" data-position=\"" + Xml(position) +
           "\" data-owner=\"" + Xml(owner) + "\"><title>" + Xml(id + " " + name) + "\ntile " +
           Xml(tile) + "\n" + Xml(position) + "\nplaced by " + Xml(owner) + "</title>";
    // The script reads cx and cy from this circle to centre the view on a search hit.
    svg += "<circle cx=\"" + Number(points[i].first) + "\" cy=\"" + Number(points[i].second) +
           "\" r=\"" + Number(kMarkRadius) + "\" fill=\"" + Colour(m.owner) +
           "\" stroke=\"#ffffff\" stroke-width=\"1.5\"/></g>\n";
  }
  svg += "</g>\n";
  size_t hidden = 0;
  svg += "<g id=\"labels\" font-size=\"" + Number(kLabelSize) + "\" fill=\"#222222\">\n";
  // Label i belongs to facility i and to texts[i]. A label without room is only counted, and the
  // count becomes a note in the legend.
  for (size_t i = 0; i < labels.size(); ++i) {
    const Map_Label& label = labels[i];
    if (!label.shown) {
      ++hidden;
      continue;
    }
    // The box holds the text's line: the baseline sits at its ascent.
    svg += "<text class=\"label\" data-for=\"" + Xml(Printed(input.facilities[i].facility.id)) +
           "\" x=\"" + Number(label.x + 2) + "\" y=\"" + Number(label.y + kLabelSize * 1.06) +
           "\" textLength=\"" + Number(label.width - 4) + "\" lengthAdjust=\"spacingAndGlyphs\">" +
           Xml(texts[i]) + "</text>\n";
  }
  svg += "</g>\n";

  // The scale bar: a round length of at most a quarter of the plot's width.
  const double metres_per_pixel = gsl::Metres_Per_Degree_Lat() / l.scale;
  const double lengths_km[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
  double km = lengths_km[0];
  // The lengths rise and the loop runs to the end, so the longest that fits is kept, or 0.1 km if
  // none does. At 370 metres per pixel and a plot 300 pixels wide, a quarter is 75 pixels or 27.75
  // km, so the bar stands for 20 km and is 54 pixels long.
  for (double length : lengths_km) {
    if (length * 1000 / metres_per_pixel <= l.plot_w / 4) km = length;
  }
  const double bar = km * 1000 / metres_per_pixel;
  const double base_y = kTop + l.plot_h + 40;
  svg += "<g id=\"scale\">\n<rect x=\"" + Number(kMargin) + "\" y=\"" + Number(base_y) +
         "\" width=\"" + Number(bar) + "\" height=\"6\" fill=\"#333333\"/>\n";
  // The white box covers the first half of the dark bar, so that the middle of the distance can be
  // read off too.
  svg += "<rect x=\"" + Number(kMargin) + "\" y=\"" + Number(base_y) + "\" width=\"" +
         Number(bar / 2) + "\" height=\"6\" fill=\"#ffffff\" stroke=\"#333333\"/>\n";
  svg += "<text x=\"" + Number(kMargin) + "\" y=\"" + Number(base_y + 22) +
         "\" font-size=\"12\">0</text>\n";
  svg += "<text x=\"" + Number(kMargin + bar) + "\" y=\"" + Number(base_y + 22) +
         "\" font-size=\"12\" text-anchor=\"middle\">" + platform::Format("%g", km) +
         " km</text>\n</g>\n";

  // The legend, beside the plot: the tiles, then who placed the facilities.
  const double lx = l.legend_x, ly = kTop;
  // This count must match the rows drawn below, because the frame is drawn first and takes its
  // height from it. One owner and no hidden label make 2 rows and a frame of 78 pixels.
  const size_t rows = input.owners.size() + 1 + (hidden > 0 ? 1 : 0);
  svg += "<g id=\"legend\" font-size=\"12\">\n";
  svg += "<rect x=\"" + Number(lx) + "\" y=\"" + Number(ly) + "\" width=\"" + Number(l.legend_w) +
         "\" height=\"" + Number(34 + 22.0 * rows) + "\" fill=\"#ffffff\" stroke=\"#999999\"/>\n";
  svg += "<text x=\"" + Number(lx + 10) + "\" y=\"" + Number(ly + 20) +
         "\" font-weight=\"bold\">Legend</text>\n";
  // This is the top of the row drawn last. The code below adds 22 before drawing the next one, so
  // an optional row leaves no gap when it is absent.
  double row_y = ly + 34;
  svg += "<g class=\"entry\" data-kind=\"tiles\"><rect x=\"" + Number(lx + 10) + "\" y=\"" +
         Number(row_y) + "\" width=\"16\" height=\"12\" fill=\"#cfe0f1\" stroke=\"#3a6ea5\"/>" +
         "<text x=\"" + Number(lx + 34) + "\" y=\"" + Number(row_y + 11) + "\">" +
         platform::Format("tile gob (%zu)", input.tiles.size()) + "</text></g>\n";
  for (size_t o = 0; o < input.owners.size(); ++o) {
    row_y += 22;
    svg += "<g class=\"entry\" data-owner=\"" + Xml(input.owners[o]) + "\"><circle cx=\"" +
           Number(lx + 18) + "\" cy=\"" + Number(row_y + 6) + "\" r=\"" + Number(kMarkRadius) +
           "\" fill=\"" + Colour(o) + "\"/><text x=\"" + Number(lx + 34) + "\" y=\"" +
           Number(row_y + 11) + "\">" + Xml(input.owners[o]) +
           platform::Format(" (%zu)", counts[o]) + "</text></g>\n";
  }
  // The note appears only when a label was left out, under the same condition as its row in the
  // count above.
  if (hidden > 0) {
    row_y += 22;
    svg += "<text class=\"note\" x=\"" + Number(lx + 10) + "\" y=\"" + Number(row_y + 11) +
           "\" fill=\"#555555\">" +
           platform::Format("%zu label%s: see the mark's tooltip", hidden, hidden == 1 ? "" : "s") +
           "</text>\n";
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

// The page's behaviour: pan (drag), zoom (wheel, + and -), search by ID or
// name, and a tooltip for each facility. It needs nothing from outside.
constexpr const char* kScript = R"(
(function () {
  var svg = document.querySelector('#map svg');
  var tip = document.getElementById('tip');
  var box = svg.getAttribute('viewBox').split(' ').map(Number);
  var home = {x: box[0], y: box[1], w: box[2], h: box[3]};
  var view = {x: home.x, y: home.y, w: home.w, h: home.h};
  function show() {
    svg.setAttribute('viewBox', view.x + ' ' + view.y + ' ' + view.w + ' ' + view.h);
  }
  function zoom(factor, cx, cy) {
    var w = Math.min(home.w * 2, Math.max(home.w / 64, view.w / factor));
    var h = w * home.h / home.w;
    view.x = cx - (cx - view.x) * w / view.w;
    view.y = cy - (cy - view.y) * h / view.h;
    view.w = w;
    view.h = h;
    show();
  }
  function at(event) {
    var p = svg.createSVGPoint();
    p.x = event.clientX;
    p.y = event.clientY;
    return p.matrixTransform(svg.getScreenCTM().inverse());
  }
  svg.addEventListener('wheel', function (event) {
    event.preventDefault();
    var p = at(event);
    zoom(event.deltaY < 0 ? 1.25 : 0.8, p.x, p.y);
  }, {passive: false});
  var drag = null;
  svg.addEventListener('pointerdown', function (event) {
    drag = {x: event.clientX, y: event.clientY, vx: view.x, vy: view.y};
    svg.setPointerCapture(event.pointerId);
  });
  svg.addEventListener('pointermove', function (event) {
    if (!drag) return;
    var k = view.w / svg.getBoundingClientRect().width;
    view.x = drag.vx - (event.clientX - drag.x) * k;
    view.y = drag.vy - (event.clientY - drag.y) * k;
    show();
  });
  svg.addEventListener('pointerup', function () { drag = null; });
  function centre() { return {x: view.x + view.w / 2, y: view.y + view.h / 2}; }
  document.getElementById('zoom-in').onclick = function () {
    var c = centre(); zoom(1.5, c.x, c.y);
  };
  document.getElementById('zoom-out').onclick = function () {
    var c = centre(); zoom(1 / 1.5, c.x, c.y);
  };
  document.getElementById('reset').onclick = function () {
    view = {x: home.x, y: home.y, w: home.w, h: home.h}; show();
  };

  var marks = Array.prototype.slice.call(document.querySelectorAll('#map .facility'));
  // The page's own tooltip stands for the drawing's.
  marks.forEach(function (mark) {
    var title = mark.querySelector('title');
    if (title) title.parentNode.removeChild(title);
  });
  function fill(mark) {
    var d = mark.dataset;
    var rows = [['ID', d.id], ['Name', d.name], ['Tile', d.tile], ['Position', d.position],
                ['Placed by', d.owner]];
    tip.textContent = '';
    rows.forEach(function (row) {
      var line = document.createElement('div');
      var key = document.createElement('b');
      key.textContent = row[0] + ': ';
      line.appendChild(key);
      line.appendChild(document.createTextNode(row[1]));
      tip.appendChild(line);
    });
    tip.hidden = false;
  }
  function place(x, y) {
    tip.style.left = (x + 14) + 'px';
    tip.style.top = (y + 14) + 'px';
  }
  marks.forEach(function (mark) {
    mark.addEventListener('mouseover', function (event) {
      fill(mark); place(event.pageX, event.pageY);
    });
    mark.addEventListener('mousemove', function (event) { place(event.pageX, event.pageY); });
    mark.addEventListener('mouseout', function () { tip.hidden = true; });
    mark.addEventListener('focus', function () {
      var r = mark.getBoundingClientRect();
      fill(mark); place(r.right + window.scrollX, r.bottom + window.scrollY);
    });
    mark.addEventListener('blur', function () { tip.hidden = true; });
  });

  var search = document.getElementById('search');
  var found = document.getElementById('found');
  function matches() {
    var q = search.value.trim().toLowerCase();
    var hits = [];
    marks.forEach(function (mark) {
      var hit = q !== '' && (mark.dataset.id.toLowerCase().indexOf(q) >= 0 ||
                             mark.dataset.name.toLowerCase().indexOf(q) >= 0);
      mark.classList.toggle('match', hit);
      mark.classList.toggle('dim', q !== '' && !hit);
      if (hit) hits.push(mark);
    });
    found.textContent = q === '' ? '' : hits.length + (hits.length === 1 ? ' facility' : ' facilities');
    return hits;
  }
  search.addEventListener('input', matches);
  search.addEventListener('keydown', function (event) {
    if (event.key !== 'Enter') return;
    var hits = matches();
    if (hits.length === 0) return;
    var c = hits[0].querySelector('circle');
    var x = parseFloat(c.getAttribute('cx')), y = parseFloat(c.getAttribute('cy'));
    view.w = home.w / 4; view.h = home.h / 4;
    view.x = x - view.w / 2; view.y = y - view.h / 2;
    show();
    hits[0].focus();
  });
})();
)";

}  // namespace

// The XML declaration must be the very first thing in the document. It is added here and not in
// Svg, whose output also goes into the body of the HTML page, where a declaration has no place.
std::string Svg_Map(const Map_Input& input) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Svg(input);
}

std::string Html_Map(const Map_Input& input) {
  const std::string title = "Scenery library " + input.title;
  std::string html;
  html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + Xml(title) + "</title>\n";
  // The match and dim classes are switched by the script's search. The setting touch-action: none
  // leaves dragging by touch to the script, and pointer-events: none keeps the tooltip from
  // catching the mouse and ending the hover that shows it.
  html +=
      "<style>\n"
      "body { margin: 0; font-family: 'DejaVu Sans', Verdana, sans-serif; color: #222; }\n"
      "#bar { display: flex; gap: 8px; align-items: center; padding: 8px 12px;"
      " border-bottom: 1px solid #ccc; background: #f7f7f7; }\n"
      "#bar input { width: 18em; padding: 3px 6px; }\n"
      "#found { color: #555; min-width: 8em; }\n"
      "#map svg { display: block; width: 100%; height: auto; max-height: calc(100vh - 50px);"
      " cursor: grab; touch-action: none; }\n"
      ".facility:focus { outline: none; }\n"
      ".facility.match circle { stroke: #000; stroke-width: 3; }\n"
      ".facility.dim { opacity: 0.25; }\n"
      "#tip { position: absolute; background: #fff; border: 1px solid #888;"
      " padding: 6px 8px; font-size: 13px; box-shadow: 2px 2px 6px rgba(0,0,0,0.2);"
      " pointer-events: none; white-space: nowrap; }\n"
      "</style>\n</head>\n<body>\n";
  // The script finds these controls by their ids and attaches its handlers without checking that
  // they exist, so an id must not be renamed here alone.
  html +=
      "<div id=\"bar\"><label for=\"search\">Find</label>"
      "<input id=\"search\" type=\"search\" placeholder=\"facility ID or name\">"
      "<span id=\"found\"></span>"
      "<button id=\"zoom-in\" title=\"Zoom in\">+</button>"
      "<button id=\"zoom-out\" title=\"Zoom out\">&#8722;</button>"
      "<button id=\"reset\" title=\"The whole map\">Whole map</button>"
      "<span>Drag to pan, wheel to zoom.</span></div>\n";
  // The drawing goes in as markup and must not be escaped again, since Svg has already escaped the
  // names in it.
  html += "<div id=\"map\">\n" + Svg(input) + "</div>\n";
  // The tooltip sits directly in the body, because the script positions it in page coordinates.
  html += "<div id=\"tip\" hidden></div>\n";
  // The script looks up the drawing and the controls as soon as it runs, so it has to follow them.
  // It is inserted unescaped and must not contain a closing script tag, which would cut it short.
  html += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  return html;
}

}  // namespace cli
