/*
 * Compares a game folder with what the records of its installed packages say it holds, and lists
 * each difference. Verify_Game reads the state, starts a thread that hashes the rebuilt files, and
 * meanwhile builds the library record, quick-combat line and table row expected of each facility
 * and looks for them in the game's files. The thread and the checks fill separate lists that are
 * put together after the thread has ended, so they need no lock and the order of the result does
 * not depend on timing. A difference is a result, not an error: false is kept for a state or
 * records that cannot be read.
 */
#include "package/verify.h"

#include <algorithm>
#include <map>
#include <thread>

#include "gsl/toolkit/container_reader.h"
#include "gsl/toolkit/fac.h"
#include "gsl/toolkit/geo.h"
#include "gsl/toolkit/global_layer.h"
#include "gsl/toolkit/qclocations.h"
#include "gsl/toolkit/text_helpers.h"
#include "gsl/toolkit/tile_records.h"
#include "install/transaction.h"
#include "package/install.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/hash.h"
#include "platform/path.h"
#include "platform/text.h"

namespace package {

namespace {

// A facility of an installed package, with what the driver writes for it.
struct Expected {
  // Points into the records of Verify_Game's Installed_State, which must outlive the list and must
  // not grow while it is in use.
  const Record* owner = nullptr;
  gsl::FAC_Record fac;
};

// The platform layer's own message comes first; the system's reason stands in when there is none.
std::string Reason() {
  return platform::Error().empty() ? platform::System_Reason() : platform::Error();
}

// Appends to a list that the caller owns and must keep alive; the hashing thread does not use one,
// as it writes its list directly.
class Differences {
 public:
  explicit Differences(std::vector<Difference>& out) : out_(out) {}
  void Add(const std::string& file, const std::string& package, const std::string& what) {
    out_.push_back(Difference{file, package, what});
  }

 private:
  std::vector<Difference>& out_;
};

// Groups the facilities by tile, then counts for each the records that carry its ID and, among
// those, the ones whose bytes equal the record built from its FAC values. No record is a missing
// placement, none equal is a changed one, and more than one is reported even when one of them is
// right.
void Check_Library(const std::string& g, const std::vector<Expected>& expected,
                   Differences& found) {
  if (expected.empty()) return;
  gsl::inspect::Container_File file;
  std::string reason;
  if (!file.Open(g + kLibraryFile, reason)) {
    found.Add(kLibraryFile, "", "cannot be read: " + reason);
    return;
  }
  // The directory is sorted by name in a well-formed library; another is
  // looked through as it stands.
  const std::vector<gsl::inspect::Entry>& entries = file.container().entries;
  const auto by_name = [](const gsl::inspect::Entry& a, const gsl::inspect::Entry& b) {
    return a.name < b.name;
  };
  const bool sorted = std::is_sorted(entries.begin(), entries.end(), by_name);
  auto find_tile = [&](const std::string& name) -> const gsl::inspect::Entry* {
    if (sorted) {
      // Only the name of this entry matters, as by_name compares nothing else.
      gsl::inspect::Entry key;
      key.name = name;
      const auto at = std::lower_bound(entries.begin(), entries.end(), key, by_name);
      return at != entries.end() && at->name == name ? &*at : nullptr;
    }
    for (const gsl::inspect::Entry& e : entries) {
      if (e.name == name) return &e;
    }
    return nullptr;
  };
  // Each tile that should hold a facility, decoded once.
  std::map<std::string, std::vector<const Expected*>> by_tile;
  for (const Expected& x : expected) {
    by_tile[gsl::Tile_Gob_Name(x.fac.Latitude, x.fac.Longitude)].push_back(&x);
  }
  for (const auto& [tile, wanted] : by_tile) {
    const gsl::inspect::Entry* entry = find_tile(tile);
    // One missing tile is reported once for each facility it should hold, so that every package
    // concerned is named.
    if (entry == nullptr) {
      for (const Expected* x : wanted) {
        found.Add(kLibraryFile, x->owner->name,
                  "the placement of " + x->fac.FacilityId +
                      " is missing: the library has no tile " + tile);
      }
      continue;
    }
    const std::string data = file.Data(*entry);
    const gsl::inspect::Tile_Records records = gsl::inspect::Decode_Tile(tile, data, entry->offset);
    for (const Expected* x : wanted) {
      const std::string record =
          gsl::Facility_Record(x->fac.FacilityName, x->fac.FacilityId, x->fac.Latitude,
                               x->fac.Longitude, x->fac.Altitude, x->fac.Heading);
      int placed = 0, equal = 0;
      for (const gsl::inspect::Facility& f : records.facilities) {
        if (f.id != x->fac.FacilityId) continue;
        ++placed;
        // The record's place within the tile's data. Were its offset below the tile's, the
        // unsigned difference would wrap to a huge value and fail the range test, which is also
        // what keeps compare from throwing. A record cut short by the end of the data compares as
        // unequal.
        const uint64_t at = f.offset - entry->offset;
        if (at <= data.size() && data.compare(at, record.size(), record) == 0) ++equal;
      }
      const std::string& id = x->fac.FacilityId;
      if (placed == 0) {
        found.Add(kLibraryFile, x->owner->name,
                  "the placement of " + id + " is missing from the tile " + tile +
                      (records.fault == gsl::inspect::Tile_Fault::None
                           ? std::string()
                           : " (the tile's records are damaged: " + records.fault_text + ")"));
      } else if (equal == 0) {
        found.Add(kLibraryFile, x->owner->name,
                  "the placement of " + id + " in the tile " + tile +
                      " differs from the one the package wrote");
      } else if (placed > 1) {
        found.Add(kLibraryFile, x->owner->name,
                  platform::Format("%s is placed %d times in the tile %s", id.c_str(), placed,
                                   tile.c_str()));
      }
    }
  }
}

// The quick-combat entries: each airbase line as the driver writes it, in
// the city and country of its record.
void Check_Locations(const std::string& g, const std::vector<Expected>& expected,
                     Differences& found) {
  std::vector<const Expected*> wanted;
  for (const Expected& x : expected) {
    // A facility without this flag is not expected in the list, so its absence there is no
    // difference.
    if (x.fac.QcFlag != 0) wanted.push_back(&x);
  }
  if (wanted.empty()) return;
  std::string text;
  if (!platform::Read_Whole_File(g + kLocationsFile, text)) {
    found.Add(kLocationsFile, "", "cannot be read: " + Reason());
    return;
  }
  struct Seen {
    std::string line, country, city;
    int count = 0;
  };
  std::map<std::string, Seen> by_quoted;
  // Makes an empty Seen for each wanted facility. The scan below can then pass over airbases that
  // are not among the keys, and a count still at 0 afterwards means that the entry is missing.
  for (const Expected* x : wanted) by_quoted["\"" + x->fac.FacilityId + "\""];
  std::string country, city;
  // Country and city are those of the tags last opened, and their end tags clear them, so an
  // airbase line outside any city is held against an empty name.
  for (const std::string& line : platform::Split_Lines(text)) {
    if (gsl::Line_Starts_With(line.c_str(), "<Country Name=")) {
      country = gsl::First_Quoted(line.c_str());
    } else if (gsl::Line_Starts_With(line.c_str(), "</Country>")) {
      country.clear();
    } else if (gsl::Line_Starts_With(line.c_str(), "<City Name=")) {
      city = gsl::First_Quoted(line.c_str());
    } else if (gsl::Line_Starts_With(line.c_str(), "</City>")) {
      city.clear();
    } else if (gsl::Line_Starts_With(line.c_str(), "<Airbase ")) {
      const size_t open = line.find('"');
      // With fewer than two quotes on the line, close is npos and the line is passed over.
      const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
      if (close == std::string::npos) continue;
      const auto seen = by_quoted.find(line.substr(open, close - open + 1));
      if (seen == by_quoted.end()) continue;
      // The first line with an ID is kept with its surroundings and a count of 1; later ones only
      // raise the count. Three lines of one ID leave the first line and a count of 3.
      if (seen->second.count++ == 0) seen->second = Seen{line, country, city, 1};
    }
  }
  for (const Expected* x : wanted) {
    const Seen& seen = by_quoted["\"" + x->fac.FacilityId + "\""];
    std::string line = gsl::QC_Lines_Of(x->fac.CountryName, x->fac.CityName, x->fac.FacilityId,
                                        x->fac.TerrainName, x->fac.Latitude, x->fac.Longitude)
                           .airbase;
    line.pop_back();
    const std::string& id = x->fac.FacilityId;
    // At most one difference per facility, in this order: missing, changed, in the wrong place,
    // repeated. The line must match exactly, while city and country may differ in case. All but
    // the count is judged on the first line found.
    if (seen.count == 0) {
      found.Add(kLocationsFile, x->owner->name, "the quick-combat entry of " + id + " is missing");
    } else if (seen.line != line) {
      found.Add(kLocationsFile, x->owner->name,
                "the quick-combat entry of " + id + " differs from the one the package wrote");
    } else if (!platform::Same_Text_No_Case(seen.city, x->fac.CityName) ||
               !platform::Same_Text_No_Case(seen.country, x->fac.CountryName)) {
      found.Add(kLocationsFile, x->owner->name,
                "the quick-combat entry of " + id + " stands outside the city " + x->fac.CityName +
                    " of " + x->fac.CountryName);
    } else if (seen.count > 1) {
      found.Add(
          kLocationsFile, x->owner->name,
          platform::Format("the quick-combat list names %s %d times", id.c_str(), seen.count));
    }
  }
}

// Looks through all lines for each facility whose CsvFlag is set. Unlike the quick-combat check,
// which judges the first line found, one equal row anywhere is enough here to count as unchanged;
// further rows with the same key are then reported as repeats.
void Check_Table(const std::string& g, const std::vector<Expected>& expected, Differences& found) {
  std::vector<const Expected*> wanted;
  for (const Expected& x : expected) {
    if (x.fac.CsvFlag != 0) wanted.push_back(&x);
  }
  if (wanted.empty()) return;
  std::string text;
  if (!platform::Read_Whole_File(g + kTableFile, text)) {
    found.Add(kTableFile, "", "cannot be read: " + Reason());
    return;
  }
  const std::vector<std::string> lines = platform::Split_Lines(text);
  for (const Expected* x : wanted) {
    const gsl::FAC_Record& r = x->fac;
    std::string row =
        gsl::Facility_Row(r.FacilityName, r.CountryName, r.CityName, r.DisplayName, r.FacilityId,
                          r.Latitude, r.Longitude, r.Altitude, r.Heading);
    row.pop_back();
    const std::string key = gsl::Id_Key(r.FacilityId);
    int rows = 0, equal = 0;
    for (const std::string& line : lines) {
      // A row belongs to the facility when it holds the key anywhere; the comparison with the
      // whole built row then decides whether it is unchanged.
      if (line.find(key) == std::string::npos) continue;
      ++rows;
      if (line == row) ++equal;
    }
    if (rows == 0) {
      found.Add(kTableFile, x->owner->name, "the table row of " + r.FacilityId + " is missing");
    } else if (equal == 0) {
      found.Add(kTableFile, x->owner->name,
                "the table row of " + r.FacilityId + " differs from the one the package wrote");
    } else if (rows > 1) {
      found.Add(kTableFile, x->owner->name,
                platform::Format("the table has %d rows of %s", rows, r.FacilityId.c_str()));
    }
  }
}

}  // namespace

std::string Difference_Text(const Difference& d) {
  return d.file + ": " + (d.package.empty() ? "" : d.package + ": ") + d.what;
}

// The list means something only when the result is true: the journal's note may already stand in
// it when reading the records fails.
bool Verify_Game(const std::string& game_folder, std::vector<Difference>& differences,
                 std::string& error) {
  differences.clear();
  const std::string g = platform::With_Trailing_Separator(game_folder);
  // The state first, so that the hashing starts at once; the records are
  // read and checked beside it.
  State state;
  std::string text;
  // A folder without a state file is no error: the state stays empty and no file is hashed. A
  // message that Parse_State left is kept, and the general one is used when there is none.
  if (platform::Path_Exists(g + kStatePath) &&
      (!platform::Read_Whole_File(g + kStatePath, text) || !Parse_State(text, state, error))) {
    if (error.empty()) error = "cannot read the package state " + g + kStatePath + ": " + Reason();
    return false;
  }
  Differences found(differences);
  // A journal does not stop the check; its note comes first and may explain the differences after
  // it.
  if (platform::Path_Exists(g + install::kJournalName)) {
    found.Add(install::kJournalName, "",
              "a package command is running, or was cut short (see gsl recover GAME)");
  }
  // The rebuilt files, each read once for its hash, beside the checks of
  // their contents (which read little of them).
  std::vector<Difference> changed;
  // Until the join below, `changed` belongs to this thread alone, and `state` must not be written
  // by the other side.
  std::thread hashing([&] {
    for (const auto& [path, recorded] : state.files) {
      platform::Content_Hash now;
      if (!platform::Hash_File(g + path, now)) {
        changed.push_back(Difference{path, "", "cannot be read: " + Reason()});
      } else if (now != recorded) {
        changed.push_back(
            Difference{path, "", "changed by another program since the last package command"});
      }
    }
  });
  // Joins on the early return below as well: destroying a std::thread that is still joinable ends
  // the program. It is declared after the thread and `changed`, so it is destroyed, and waits,
  // before either of them goes.
  struct Join {
    std::thread& thread;
    ~Join() {
      if (thread.joinable()) thread.join();
    }
  } join{hashing};
  std::vector<Difference> content;
  Differences in_content(content);
  Installed_State installed;
  if (!Read_Installed_State(game_folder, installed, error)) return false;
  std::vector<Expected> expected;
  for (const Record& r : installed.records) {
    for (const Installed_Fac& f : r.facs) {
      Expected x;
      // The address stays valid because installed.records is not changed after this point.
      x.owner = &r;
      Fac_Values(f.text, x.fac);
      expected.push_back(x);
    }
  }
  Check_Library(g, expected, in_content);
  Check_Locations(g, expected, in_content);
  Check_Table(g, expected, in_content);
  for (const Record& r : installed.records) {
    for (size_t i = 0; i < r.wrote.size(); ++i) {
      std::string bytes;
      const std::string& path = r.wrote[i];
      if (!platform::Path_Exists(g + path)) {
        in_content.Add(path, r.name, "the definition is missing");
      } else if (!platform::Read_Whole_File(g + path, bytes)) {
        // Goes on to the next definition, so one unreadable file does not hide the rest.
        in_content.Add(path, r.name, "cannot be read: " + Reason());
      } else if (i < r.sums.size() && !r.sums[i].empty() &&
                 Fingerprint(bytes, r.format) != r.sums[i]) {
        in_content.Add(path, r.name, "the definition differs from the one the package wrote");
      }
    }
    for (const std::string& path : r.kept) {
      const std::string kept = Kept_Path(r.name, path);
      // Only presence is checked here, as no sum is compared for the user's own files.
      if (!platform::Path_Exists(g + kept)) {
        in_content.Add(kept, r.name, "the user's copy of " + path + " kept here is missing");
      }
    }
  }
  // Has to come before `changed` is read; from here on both lists belong to this thread.
  hashing.join();
  // Each file's change first, then what its packages miss in it.
  for (const Difference& d : changed) differences.push_back(d);
  for (const Difference& d : content) differences.push_back(d);
  return true;
}

}  // namespace package
