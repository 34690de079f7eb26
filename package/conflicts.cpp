/*
 * Compares the packages about to be installed with each other and with what the game will still
 * hold, and collects the clashes as problems. Find_Conflicts flattens the packages into a list of
 * incoming facilities, whose indices key its lookup tables, then checks IDs and definition paths
 * among the packages and the staying records. A single walk over the scenery library tests each
 * placement against those tables, so they must be complete before it starts. Distances between
 * packages come last, through the Grid. Problem_Text and Has_Errors serve the callers that print
 * or judge the result.
 */
#include "package/conflicts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "gsl/toolkit/container_reader.h"
#include "gsl/toolkit/geo.h"
#include "package/state.h"
#include "platform/ascii.h"
#include "platform/format.h"

namespace package {

namespace {

constexpr double kRadians = 3.14159265358979323846 / 180;
constexpr int kIdLine = 4;        // the facility ID's line of a FAC record
constexpr int kLatitudeLine = 9;  // the latitude's

// Rounds to whole metres for messages, so 1234.6 gives "1235 m"; comparisons with the limit use
// the unrounded distance.
std::string Metres(double metres) {
  return platform::Format("%.0f m", metres);
}

// A facility of a package being installed.
struct Incoming {
  // Orders the packages, so that a near pair is told at the later one.
  size_t package = 0;  // its index in the command
  // Both pointers borrow from the packages passed to Find_Conflicts and hold only as long as those
  // stay unchanged.
  const Package* owner = nullptr;
  const Fac_File* fac = nullptr;
  double lat = 0, lon = 0;
};

// Facilities in cells of `width` degrees of latitude and at least as many
// of longitude, for the facilities near a position.
class Grid {
 public:
  // The number of columns is rounded down so that whole columns close the circle and none is
  // narrower than the width: 7 degrees gives 51 columns of about 7.06. The lower bound of 1e-6
  // keeps a tiny distance from dividing by zero or overflowing the cell keys.
  explicit Grid(double metres) {
    width_ = std::max(metres / gsl::Metres_Per_Degree_Lat(), 1e-6);
    columns_ = std::max<int64_t>(1, static_cast<int64_t>(std::floor(360 / width_)));
    column_width_ = 360.0 / static_cast<double>(columns_);
  }
  void Add(double lat, double lon, size_t item) {
    cells_[Key(Row(lat), Column(lon))].push_back(item);
  }
  // Calls `visit(item)` for every item in a cell that may lie within the
  // width of the position.
  template <typename Visit>
  void Near(double lat, double lon, Visit visit) const {
    // One row to each side is enough, because a row is as high as the search distance.
    const int64_t row = Row(lat);
    // Meridians draw together towards the poles, so the reach is worked out at the furthest
    // latitude the three rows can touch. At latitude 60 with a width of 1 degree that is 62, where
    // the cosine is about 0.469, and the reach is 3 columns to each side.
    const double edge = std::min(90.0, std::fabs(lat) + 2 * width_);
    const double cosine = std::cos(edge * kRadians);
    // Stays at the full circle when the rows touch a pole, where the cosine is practically zero
    // and a division by it would be useless.
    int64_t reach = columns_;
    if (cosine > 1e-9) {
      reach = static_cast<int64_t>(std::ceil(width_ / cosine / column_width_));
    }
    const int64_t column = Column(lon);
    // Once the reach spans the circle, the columns are walked plainly; stepping by offset would
    // wrap round and visit some cells twice, giving an item twice.
    const bool all = 2 * reach + 1 >= columns_;
    for (int64_t r = row - 1; r <= row + 1; ++r) {
      if (all) {
        for (int64_t c = 0; c < columns_; ++c) Visit_Cell(r, c, visit);
      } else {
        for (int64_t d = -reach; d <= reach; ++d) {
          // The remainder of a negative number is negative in C++, hence the second step: column 0
          // with offset -1 of 360 becomes 359.
          Visit_Cell(r, ((column + d) % columns_ + columns_) % columns_, visit);
        }
      }
    }
  }
  bool Empty() const { return cells_.empty(); }

 private:
  int64_t Row(double lat) const { return static_cast<int64_t>(std::floor((lat + 90) / width_)); }
  int64_t Column(double lon) const {
    const int64_t c = static_cast<int64_t>(std::floor((lon + 180) / column_width_));
    // Longitude 180 falls just past the last column and wraps to column 0, the same cell as -180.
    return ((c % columns_) + columns_) % columns_;
  }
  // Unique as long as the column lies in 0 to columns_ - 1, even for the row -1 that a search at
  // the south pole asks for.
  int64_t Key(int64_t row, int64_t column) const { return row * columns_ + column; }
  template <typename Visit>
  void Visit_Cell(int64_t row, int64_t column, Visit& visit) const {
    const auto found = cells_.find(Key(row, column));
    if (found == cells_.end()) return;
    for (const size_t item : found->second) visit(item);
  }

  double width_ = 0, column_width_ = 0;
  int64_t columns_ = 1;
  std::unordered_map<int64_t, std::vector<size_t>> cells_;
};

// Fills the fields common to all problems; the ID, the owners and the distance are set by the
// caller where they apply.
Problem Make(Problem::Severity severity, const char* kind, const Package& package,
             const std::string& file, int line, const std::string& message) {
  Problem p;
  p.package = package.name;
  p.severity = severity;
  p.kind = kind;
  p.file = file;
  p.line = line;
  p.message = message;
  return p;
}

}  // namespace

std::string Problem_Text(const Problem& p, bool with_package) {
  const std::string head = with_package && !p.package.empty() ? p.package + ": " : std::string();
  if (p.file.empty()) return head + p.message;
  if (p.line == 0) return head + p.file + ": " + p.message;
  return head + platform::Format("%s line %d: ", p.file.c_str(), p.line) + p.message;
}

// Warnings alone, or an empty list, give false.
bool Has_Errors(const std::vector<Problem>& problems) {
  return std::any_of(problems.begin(), problems.end(),
                     [](const Problem& p) { return p.severity == Problem::kError; });
}

// Returns false only when the library cannot be read, and then leaves `problems` untouched. True
// means that the comparison was completed, not that nothing was found, so a caller must still look
// at the problems. Findings are appended after those already in the list.
bool Find_Conflicts(const std::string& game, const std::vector<Record>& staying,
                    const std::vector<Record>& leaving, const std::vector<const Package*>& packages,
                    double near_metres, std::vector<Problem>& problems, std::string& error) {
  std::vector<Problem> found;
  std::vector<Incoming> incoming;
  for (size_t i = 0; i < packages.size(); ++i) {
    for (const Fac_File& f : packages[i]->facs) {
      incoming.push_back(Incoming{i, packages[i], &f, f.record.Latitude, f.record.Longitude});
    }
  }

  // Between the packages of the command, and against those installed.
  std::map<std::string, size_t> by_id;  // folded ID: its first incoming facility
  for (size_t i = 0; i < incoming.size(); ++i) {
    const Incoming& in = incoming[i];
    const std::string& id = in.fac->record.FacilityId;
    const auto first = by_id.emplace(platform::Ascii_Lower(id), i);
    // The first facility with an ID keeps the entry, so a third one is compared with the first and
    // not with the second.
    if (first.second) continue;
    const Incoming& other = incoming[first.first->second];
    const std::string& other_id = other.fac->record.FacilityId;
    const std::string where =
        " of the package " + other.owner->name + " (" + other.fac->file + "), installed with it";
    if (other_id == id) {
      found.push_back(Make(Problem::kError, "id", *in.owner, in.fac->file, kIdLine,
                           "the facility ID " + id + " is also that" + where));
      found.back().id = id;
    } else {
      found.push_back(
          Make(Problem::kWarning, "id_case", *in.owner, in.fac->file, kIdLine,
               "the facility ID " + id + " differs only in case from " + other_id + where));
    }
  }
  std::map<std::string, std::string> definition_owner;  // folded path: package
  // Staying records go in before the packages, so an installed package keeps its path and the
  // incoming one gets the error.
  for (const Record& r : staying) {
    for (const std::string& path : r.wrote)
      definition_owner.emplace(platform::Ascii_Lower(path), r.name);
  }
  for (const Package* p : packages) {
    for (const Definition& d : p->definitions) {
      const std::string path = "Facilities\\" + d.name;
      const auto owner = definition_owner.emplace(platform::Ascii_Lower(path), p->name);
      if (owner.second) continue;
      // The map holds only a name, so whether the owner is installed or comes with this command is
      // found again from the staying records, for the wording.
      const bool installed = std::any_of(staying.begin(), staying.end(), [&](const Record& r) {
        return platform::Same_Text_No_Case(r.name, owner.first->second);
      });
      found.push_back(Make(Problem::kError, "definition", *p, d.source, 0,
                           "the definition " + path + " belongs to the " +
                               (installed ? "installed package " : "package, installed with it, ") +
                               owner.first->second));
    }
  }

  // The library, once: every facility it holds against the incoming ones.
  std::set<std::string, std::less<>> leaving_ids;
  for (const Record& r : leaving) {
    for (const Installed_Fac& f : r.facs) leaving_ids.insert(f.id);
  }
  std::map<std::string, std::string, std::less<>> owner_of;  // exact ID: installed package
  for (const Record& r : staying) {
    for (const Installed_Fac& f : r.facs) owner_of.emplace(f.id, r.name);
  }
  std::vector<std::string> folded_ids;
  // The views in `folded` point into these strings, so the vector must be filled before the views
  // are taken and not change afterwards.
  folded_ids.reserve(incoming.size());
  for (const Incoming& in : incoming)
    folded_ids.push_back(platform::Ascii_Lower(in.fac->record.FacilityId));
  std::unordered_map<std::string_view, std::vector<size_t>> exact, folded;
  for (size_t i = 0; i < incoming.size(); ++i) {
    exact[incoming[i].fac->record.FacilityId].push_back(i);
    folded[folded_ids[i]].push_back(i);
  }
  // A filter of the incoming IDs, folded, by their lengths: a placement
  // whose ID (or an end of it) of such a length misses it is neither one of
  // them nor ends with one, and most placements miss it.
  std::vector<size_t> id_lengths;
  constexpr uint64_t kFilterBits = uint64_t{1} << 20;
  std::vector<bool> filter(kFilterBits);
  // Hashes the last `length` characters in lower case, to one of 2^20 bits. `length` must not
  // exceed the ID's size, or the start index would wrap round. A collision only costs a lookup,
  // since the maps decide.
  auto tail_hash = [](std::string_view id, size_t length) {
    uint64_t h = 14695981039346656037ull ^ length;
    for (size_t k = id.size() - length; k < id.size(); ++k) {
      const char c = id[k];
      h ^= static_cast<unsigned char>(platform::Ascii_Lower(c));
      h *= 1099511628211ull;
    }
    return (h ^ (h >> 29)) & (kFilterBits - 1);
  };
  for (const Incoming& in : incoming) {
    const std::string& id = in.fac->record.FacilityId;
    if (std::find(id_lengths.begin(), id_lengths.end(), id.size()) == id_lengths.end()) {
      id_lengths.push_back(id.size());
    }
    filter[tail_hash(id, id.size())] = true;
  }
  const bool near = near_metres > 0;
  // With the distance check off, the grid gets a width of 1 m just to be valid, and stays empty.
  Grid grid(near ? near_metres : 1);
  // The tiles within reach of an incoming facility: the driver places a
  // facility in the tile that covers it, so only their placements can lie
  // near one.
  std::unordered_map<std::string, std::vector<size_t>> near_tiles;  // tile: incoming within reach
  if (near) {
    const double dlat = near_metres / gsl::Metres_Per_Degree_Lat();
    for (size_t i = 0; i < incoming.size(); ++i) {
      const Incoming& in = incoming[i];
      grid.Add(in.lat, in.lon, i);
      // The cosine is taken at the edge nearest the pole, where a degree of longitude is shortest;
      // the cap at 89.9 keeps it above zero.
      const double cosine = std::cos(std::min(89.9, std::fabs(in.lat) + dlat) * kRadians);
      const double dlon = std::min(180.0, dlat / cosine);
      // Steps finer than a tile (0.59 degrees of latitude, 0.70 of longitude).
      const int rows = static_cast<int>(std::ceil(2 * dlat / 0.25)) + 1;
      const int columns = static_cast<int>(std::ceil(2 * dlon / 0.25)) + 1;
      for (int r = 0; r <= rows; ++r) {
        const double lat = std::max(-90.0, std::min(90.0, in.lat - dlat + 2 * dlat * r / rows));
        for (int c = 0; c <= columns; ++c) {
          double lon = in.lon - dlon + 2 * dlon * c / columns;
          // Brings samples across the date line back into range: 180.05 becomes -179.95. One turn
          // is enough because dlon is at most 180.
          if (lon < -180) lon += 360;
          if (lon >= 180) lon -= 360;
          std::vector<size_t>& list = near_tiles[gsl::Tile_Gob_Name(lat, lon)];
          // Facilities are handled in order, so a repeated sample in the same tile can only match
          // the last entry.
          if (list.empty() || list.back() != i) list.push_back(i);
        }
      }
    }
  }
  // Keeps an ID clash from being told again when the library places the same ID more than once.
  std::set<std::pair<size_t, std::string>> reported;  // incoming, the other's ID
  auto owner_text = [](const std::string& owner) {
    return owner.empty() ? std::string("the game") : "the installed package " + owner;
  };
  // Joined without a separator.
  const std::string library = game + kLibraryFile;
  std::string folded_id, reason;
  const std::string* last_tile = nullptr;        // the walk names each tile by one string
  const std::vector<size_t>* within = nullptr;   // the incoming facilities near the tile
  std::vector<std::pair<size_t, double>> close;  // those near the placement, and how far
  bool tile_near = false;
  auto visit = [&](const std::string& tile, const gsl::inspect::Placement_View& placed) {
    // Comparing addresses saves a tile lookup for each placement.
    if (&tile != last_tile) {
      last_tile = &tile;
      const auto reach = near_tiles.find(tile);
      within = reach == near_tiles.end() ? nullptr : &reach->second;
      tile_near = within != nullptr;
    }
    bool candidate = false;
    for (const size_t length : id_lengths) {
      // The length test must come first, as tail_hash relies on it.
      candidate = candidate || (length <= placed.id.size() && filter[tail_hash(placed.id, length)]);
    }
    auto same = folded.end();
    bool tail = false;
    if (candidate) {
      folded_id.assign(placed.id.data(), placed.id.size());
      for (char& c : folded_id) c = platform::Ascii_Lower(c);
      same = folded.find(folded_id);
      // Starts at 1 to try proper endings only, in exact case: a placed "XAB12" matches an
      // incoming "AB12".
      for (size_t k = 1; k < placed.id.size() && !tail; ++k) {
        tail = exact.count(placed.id.substr(k)) != 0;
      }
    }
    close.clear();
    if (tile_near) {
      const double lat = placed.Latitude(), lon = placed.Longitude();
      for (const size_t i : *within) {
        const Incoming& in = incoming[i];
        // The same ID is reported as an ID error, so a distance warning would add nothing.
        if (in.fac->record.FacilityId == placed.id) continue;
        const double d = gsl::Great_Circle_Metres(in.lat, in.lon, lat, lon);
        if (d <= near_metres) close.emplace_back(i, d);
      }
    }
    // Most placements end here, before any strings are built for messages.
    if (same == folded.end() && !tail && close.empty()) return;
    // Facilities of packages being removed or replaced will be gone, so they clash with nothing.
    if (leaving_ids.find(placed.id) != leaving_ids.end()) return;
    const auto owned = owner_of.find(placed.id);
    const std::string owner = owned == owner_of.end() ? std::string() : owned->second;
    const std::string id_placed(placed.id);
    if (same != folded.end()) {
      for (const size_t i : same->second) {
        if (!reported.emplace(i, id_placed).second) continue;
        const Incoming& in = incoming[i];
        const std::string& id = in.fac->record.FacilityId;
        if (id == placed.id) {
          found.push_back(Make(Problem::kError, "id", *in.owner, in.fac->file, kIdLine,
                               "the facility ID " + id + " is already used by " +
                                   owner_text(owner) + " (in the tile " + tile +
                                   " of the scenery library)"));
          found.back().id = id;
        } else {
          found.push_back(Make(Problem::kWarning, "id_case", *in.owner, in.fac->file, kIdLine,
                               "the facility ID " + id + " differs only in case from " + id_placed +
                                   " of " + owner_text(owner)));
        }
      }
    }
    // The game finds a facility by its ID followed by a zero byte, so an ID
    // that another one ends with is found in that one.
    for (size_t k = 1; tail && k < placed.id.size(); ++k) {
      const auto match = exact.find(placed.id.substr(k));
      if (match == exact.end()) continue;
      for (const size_t i : match->second) {
        if (!reported.emplace(i, id_placed).second) continue;
        found.push_back(Make(Problem::kError, "id", *incoming[i].owner, incoming[i].fac->file,
                             kIdLine,
                             "the facility ID " + std::string(placed.id.substr(k)) +
                                 " is the end of " + id_placed + " of " + owner_text(owner) +
                                 ", and the game finds a facility by the end of its ID"));
        found.back().id = std::string(placed.id.substr(k));
      }
    }
    for (const auto& [i, d] : close) {
      const Incoming& in = incoming[i];
      Problem p =
          Make(Problem::kWarning, "near", *in.owner, in.fac->file, kLatitudeLine,
               "the facility " + in.fac->record.FacilityId + " of " + in.owner->name + " lies " +
                   Metres(d) + " from " + id_placed + " of " + owner_text(owner));
      p.id = in.fac->record.FacilityId;
      p.owner = in.owner->name;
      p.other_id = id_placed;
      p.other_owner = owner.empty() ? "the game" : owner;
      p.distance = d;
      found.push_back(p);
    }
  };
  // Without incoming facilities the library is not opened, so an unreadable one does not stop a
  // package that brings only definitions.
  if (!incoming.empty() && !gsl::inspect::Walk_Library(library, visit, reason)) {
    error = "cannot read the scenery library " + library + ": " + reason;
    return false;
  }
  // Facilities of two packages of the command near each other: told once,
  // at the later package.
  if (near) {
    for (size_t j = 0; j < incoming.size(); ++j) {
      const Incoming& in = incoming[j];
      grid.Near(in.lat, in.lon, [&](size_t i) {
        const Incoming& other = incoming[i];
        // Drops the facility itself, others of its package, and the pair as seen from the earlier
        // package.
        if (other.package >= in.package) return;
        const double d = gsl::Great_Circle_Metres(in.lat, in.lon, other.lat, other.lon);
        // The grid offers whole cells, so the real distance has to decide.
        if (d > near_metres) return;
        Problem p = Make(Problem::kWarning, "near", *in.owner, in.fac->file, kLatitudeLine,
                         "the facility " + in.fac->record.FacilityId + " of " + in.owner->name +
                             " lies " + Metres(d) + " from " + other.fac->record.FacilityId +
                             " of the package " + other.owner->name + ", installed with it");
        p.id = in.fac->record.FacilityId;
        p.owner = in.owner->name;
        p.other_id = other.fac->record.FacilityId;
        p.other_owner = other.owner->name;
        p.distance = d;
        found.push_back(p);
      });
    }
  }
  // Errors come first, then order by file and line; the stable sort keeps ties in the order they
  // were found.
  std::stable_sort(found.begin(), found.end(), [](const Problem& a, const Problem& b) {
    if (a.severity != b.severity) return a.severity == Problem::kError;
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });
  problems.insert(problems.end(), found.begin(), found.end());
  return true;
}

}  // namespace package
