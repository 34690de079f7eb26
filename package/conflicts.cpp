#include "package/conflicts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "gsl/toolkit/container_reader.h"
#include "gsl/toolkit/geo.h"
#include "package/state.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/format.h"

namespace package {

namespace {

constexpr double kRadians = 3.14159265358979323846 / 180;
constexpr int kIdLine = 4;        // the facility ID's line of a FAC record
constexpr int kLatitudeLine = 9;  // the latitude's

std::string Metres(double metres) {
  return platform::Format("%.0f m", metres);
}

// The filter of IDs: a bit for each ID's length and last eight bytes (at
// most), folded, so that a placement is held against every incoming ID of
// a length with one load of its ID's end and a multiplication per length.
// About 256 bits for each ID, so that it stays in the processor's near
// cache and misses nearly every placement.
class Id_Filter {
 public:
  explicit Id_Filter(size_t ids) {
    while (shift_ > 64 - 20 && (uint64_t{1} << (64 - shift_)) < 256 * ids) --shift_;
    bits_.resize(size_t{1} << (64 - shift_));
  }
  void Add(std::string_view id) { bits_[Bit(Last_Bytes(id), id.size())] = true; }
  bool May_Hold(uint64_t last, size_t length) const { return bits_[Bit(last, length)]; }

  // The last eight bytes of `id` (all of it when shorter), folded, the last
  // byte the lowest.
  static uint64_t Last_Bytes(std::string_view id) {
    uint64_t v = 0;
    if (id.size() >= 8) {
      std::memcpy(&v, id.data() + id.size() - 8, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      v = __builtin_bswap64(v);
#endif
    } else {
      for (const char c : id) v = (v << 8) | static_cast<unsigned char>(c);
    }
    // A to Z to a to z, eight bytes at once: a byte below 0x80 between 'A'
    // and 'Z' gets the 0x20 bit.
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t from_a = (v | kHigh) - 0x4141414141414141ull;
    const uint64_t past_z = (v | kHigh) - 0x5b5b5b5b5b5b5b5bull;
    return v | ((from_a & ~past_z & ~v & kHigh) >> 2);
  }

 private:
  // The bit of the end of `length` bytes of an ID whose Last_Bytes are `last`.
  size_t Bit(uint64_t last, size_t length) const {
    const uint64_t tail = length >= 8 ? last : last & ((uint64_t{1} << (8 * length)) - 1);
    const uint64_t h = (tail ^ (uint64_t{length} * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
    return static_cast<size_t>(h >> shift_);
  }

  int shift_ = 64 - 12;  // 4,096 bits at least, a million at most
  std::vector<bool> bits_;
};

// A facility of a package being installed.
struct Incoming {
  size_t package = 0;  // its index in the command
  const Package* owner = nullptr;
  const Fac_File* fac = nullptr;
  double lat = 0, lon = 0;
};

// Facilities in cells of `width` degrees of latitude and at least as many
// of longitude, for the facilities near a position.
class Grid {
 public:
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
    const int64_t row = Row(lat);
    const double edge = std::min(90.0, std::fabs(lat) + 2 * width_);
    const double cosine = std::cos(edge * kRadians);
    int64_t reach = columns_;
    if (cosine > 1e-9) {
      reach = static_cast<int64_t>(std::ceil(width_ / cosine / column_width_));
    }
    const int64_t column = Column(lon);
    const bool all = 2 * reach + 1 >= columns_;
    for (int64_t r = row - 1; r <= row + 1; ++r) {
      if (all) {
        for (int64_t c = 0; c < columns_; ++c) Visit_Cell(r, c, visit);
      } else {
        for (int64_t d = -reach; d <= reach; ++d) {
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
    return ((c % columns_) + columns_) % columns_;
  }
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

// A placement of the library kept for the check after the walk.
struct Kept_Placement {
  size_t tile;  // in its part's names of tiles
  std::string id;
  int32_t latitude_field, longitude_field;
};

// Walks the tiles of the library at `path` in the order of their data, as
// gsl::inspect::Walk_Library does, in a few contiguous parts side by side
// (the walk reads 64 MB or more), keeps the placements that
// `keep(placement, tile_data)` takes, `tile_data` being what `wanted(tile)`
// gave, asked once a tile, and then calls `then(tile, placement)` for each
// kept one, in the walk's order, the placements of a tile with the same
// string for its name. False, with the reason, when the library cannot be
// read.
template <typename Wanted, typename Keep, typename Then>
bool Walk_Kept(const std::string& path, Wanted wanted, Keep keep, Then then, std::string& reason) {
  gsl::inspect::Container_File file;
  if (!file.Open(path, reason)) return false;
  const gsl::inspect::Container& c = file.container();
  std::vector<const gsl::inspect::Entry*> tiles;
  uint64_t bytes = 0;
  for (const gsl::inspect::Entry& e : c.entries) {
    if (!gsl::inspect::Is_Tile_Name(e.name) || e.offset >= c.file_size) continue;
    tiles.push_back(&e);
    bytes += std::min<uint64_t>(e.length, c.file_size - e.offset);
  }
  std::sort(tiles.begin(), tiles.end(),
            [](const gsl::inspect::Entry* a, const gsl::inspect::Entry* b) {
              return a->offset < b->offset;
            });
  const platform::File in = platform::File::Open_Read(path);
  if (!in.Is_Open()) {
    reason = platform::Error();
    return false;
  }
  // A part for every 16 MB, four at most.
  const size_t parts = static_cast<size_t>(
      std::min<uint64_t>(std::max<uint64_t>(1, std::thread::hardware_concurrency()),
                         std::min<uint64_t>(4, 1 + bytes / (16 << 20))));
  struct Part {
    size_t begin = 0, end = 0;
    std::vector<std::string> tile_names;
    std::vector<Kept_Placement> kept;
    bool short_read = false;
  };
  std::vector<Part> split(parts);
  for (size_t i = 0; i < parts; ++i) {
    split[i].begin = tiles.size() * i / parts;
    split[i].end = tiles.size() * (i + 1) / parts;
  }
  auto walk = [&](Part& part) {
    // A quarter of a megabyte a part: memory stays small, and reads of that
    // size go about as fast as larger ones.
    constexpr size_t kWindow = size_t{256} << 10;
    std::string window;
    uint64_t base = 0;
    const gsl::inspect::Entry* named = nullptr;  // the tile last put in part.tile_names
    for (size_t t = part.begin; t < part.end; ++t) {
      const gsl::inspect::Entry* e = tiles[t];
      const uint64_t length = std::min<uint64_t>(e->length, c.file_size - e->offset);
      if (e->offset < base || e->offset + length > base + window.size()) {
        base = e->offset;
        window.resize(static_cast<size_t>(std::max<uint64_t>(kWindow, length)));
        window.resize(in.Read_At(static_cast<int64_t>(base), &window[0], window.size()));
        if (e->offset + length > base + window.size()) {
          part.short_read = true;
          return;
        }
      }
      const auto tile_data = wanted(e->name);
      gsl::inspect::Walk_Tile(
          window.data() + (e->offset - base), static_cast<size_t>(length),
          [&](const gsl::inspect::Placement_View& v) {
            if (!keep(v, tile_data)) return;
            if (named != e) {
              named = e;
              part.tile_names.push_back(e->name);
            }
            part.kept.push_back(Kept_Placement{part.tile_names.size() - 1, std::string(v.id),
                                               v.latitude_field, v.longitude_field});
          });
    }
  };
  std::vector<std::thread> threads;
  for (size_t i = 1; i < parts; ++i) threads.emplace_back(walk, std::ref(split[i]));
  walk(split[0]);
  for (std::thread& t : threads) t.join();
  for (Part& part : split) {
    if (part.short_read) {
      reason = "cannot read " + platform::Quoted(path) + " to its end";
      return false;
    }
  }
  for (const Part& part : split) {
    for (const Kept_Placement& k : part.kept) {
      gsl::inspect::Placement_View placed;
      placed.id = k.id;
      placed.latitude_field = k.latitude_field;
      placed.longitude_field = k.longitude_field;
      then(part.tile_names[k.tile], placed);
    }
  }
  return true;
}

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

bool Has_Errors(const std::vector<Problem>& problems) {
  return std::any_of(problems.begin(), problems.end(),
                     [](const Problem& p) { return p.severity == Problem::kError; });
}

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
  for (const Record& r : staying) {
    for (const std::string& path : r.wrote)
      definition_owner.emplace(platform::Ascii_Lower(path), r.name);
  }
  for (const Package* p : packages) {
    for (const Definition& d : p->definitions) {
      const std::string path = "Facilities\\" + d.name;
      const auto owner = definition_owner.emplace(platform::Ascii_Lower(path), p->name);
      if (owner.second) continue;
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
  Id_Filter filter(incoming.size());
  for (const Incoming& in : incoming) {
    const std::string& id = in.fac->record.FacilityId;
    if (std::find(id_lengths.begin(), id_lengths.end(), id.size()) == id_lengths.end()) {
      id_lengths.push_back(id.size());
    }
    filter.Add(id);
  }
  std::sort(id_lengths.begin(), id_lengths.end());
  const bool near = near_metres > 0;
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
      const double cosine = std::cos(std::min(89.9, std::fabs(in.lat) + dlat) * kRadians);
      const double dlon = std::min(180.0, dlat / cosine);
      // Steps finer than a tile (0.59 degrees of latitude, 0.70 of longitude).
      const int rows = static_cast<int>(std::ceil(2 * dlat / 0.25)) + 1;
      const int columns = static_cast<int>(std::ceil(2 * dlon / 0.25)) + 1;
      for (int r = 0; r <= rows; ++r) {
        const double lat = std::max(-90.0, std::min(90.0, in.lat - dlat + 2 * dlat * r / rows));
        for (int c = 0; c <= columns; ++c) {
          double lon = in.lon - dlon + 2 * dlon * c / columns;
          if (lon < -180) lon += 360;
          if (lon >= 180) lon -= 360;
          std::vector<size_t>& list = near_tiles[gsl::Tile_Gob_Name(lat, lon)];
          if (list.empty() || list.back() != i) list.push_back(i);
        }
      }
    }
  }
  std::set<std::pair<size_t, std::string>> reported;  // incoming, the other's ID
  auto owner_text = [](const std::string& owner) {
    return owner.empty() ? std::string("the game") : "the installed package " + owner;
  };
  const std::string library = game + kLibraryFile;
  std::string folded_id, reason;
  const std::string* last_tile = nullptr;        // the walk names each tile by one string
  const std::vector<size_t>* within = nullptr;   // the incoming facilities near the tile
  std::vector<std::pair<size_t, double>> close;  // those near the placement, and how far
  bool tile_near = false;
  auto visit = [&](const std::string& tile, const gsl::inspect::Placement_View& placed) {
    if (&tile != last_tile) {
      last_tile = &tile;
      const auto reach = near_tiles.find(tile);
      within = reach == near_tiles.end() ? nullptr : &reach->second;
      tile_near = within != nullptr;
    }
    bool candidate = false;
    const uint64_t last = Id_Filter::Last_Bytes(placed.id);
    for (const size_t length : id_lengths) {
      if (length > placed.id.size()) break;
      if (filter.May_Hold(last, length)) {
        candidate = true;
        break;
      }
    }
    auto same = folded.end();
    bool tail = false;
    if (candidate) {
      folded_id.assign(placed.id.data(), placed.id.size());
      for (char& c : folded_id) c = platform::Ascii_Lower(c);
      same = folded.find(folded_id);
      for (size_t k = 1; k < placed.id.size() && !tail; ++k) {
        tail = exact.count(placed.id.substr(k)) != 0;
      }
    }
    close.clear();
    if (tile_near) {
      const double lat = placed.Latitude(), lon = placed.Longitude();
      for (const size_t i : *within) {
        const Incoming& in = incoming[i];
        if (in.fac->record.FacilityId == placed.id) continue;
        const double d = gsl::Great_Circle_Metres(in.lat, in.lon, lat, lon);
        if (d <= near_metres) close.emplace_back(i, d);
      }
    }
    if (same == folded.end() && !tail && close.empty()) return;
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
  // The walk keeps what may be a conflict (an ID the filter lets through, a
  // placement near an incoming facility); `visit` then checks each in order.
  if (!incoming.empty() &&
      !Walk_Kept(
          library,
          [&](const std::string& tile) -> const std::vector<size_t>* {
            const auto reach = near_tiles.find(tile);
            return reach == near_tiles.end() ? nullptr : &reach->second;
          },
          [&](const gsl::inspect::Placement_View& placed, const std::vector<size_t>* reach) {
            const uint64_t last = Id_Filter::Last_Bytes(placed.id);
            for (const size_t length : id_lengths) {
              if (length > placed.id.size()) break;
              if (filter.May_Hold(last, length)) return true;
            }
            if (reach == nullptr) return false;
            const double lat = placed.Latitude();
            // A great circle is no shorter than its difference of latitude
            // (with a margin for rounding), which rules most out cheaply.
            const double reach_lat = (near_metres * 1.001 + 1) / gsl::Metres_Per_Degree_Lat();
            if (std::none_of(reach->begin(), reach->end(), [&](size_t i) {
                  return std::fabs(incoming[i].lat - lat) <= reach_lat;
                })) {
              return false;
            }
            const double lon = placed.Longitude();
            return std::any_of(reach->begin(), reach->end(), [&](size_t i) {
              const Incoming& in = incoming[i];
              return in.fac->record.FacilityId != placed.id &&
                     gsl::Great_Circle_Metres(in.lat, in.lon, lat, lon) <= near_metres;
            });
          },
          visit, reason)) {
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
        if (other.package >= in.package) return;
        const double d = gsl::Great_Circle_Metres(in.lat, in.lon, other.lat, other.lon);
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
  std::stable_sort(found.begin(), found.end(), [](const Problem& a, const Problem& b) {
    if (a.severity != b.severity) return a.severity == Problem::kError;
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });
  problems.insert(problems.end(), found.begin(), found.end());
  return true;
}

}  // namespace package
