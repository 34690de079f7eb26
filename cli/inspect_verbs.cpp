// The read-only verbs: list, info, facilities, check and map. They open the
// container themselves and trust none of its fields (cli/inspect.h).
#include <map>
#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/inspect.h"
#include "cli/map.h"
#include "gsl/toolkit/geo.h"
#include "gsl/toolkit/scratch.h"
#include "package/install.h"
#include "platform/error.h"
#include "platform/folder.h"
#include "platform/format.h"

namespace cli {

namespace {

namespace in = gsl::inspect;
using Json = nlohmann::ordered_json;

// Names from a container can hold bytes that are not UTF-8, on which the library's default handler
// throws; the replace handler writes U+FFFD instead. The ordered JSON type keeps keys in the order
// they were inserted.
void Print_Json(const Json& json) {
  Print(json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

// Opens the container of a path (a container file or a game folder).
bool Open(const std::string& path, in::Container_File& file, std::string& library) {
  // Set before the attempt to open, so the caller has the resolved path for its output and
  // messages.
  library = Library_Path(path);
  std::string reason;
  if (file.Open(library, reason)) return true;
  // The failure is reported here, so callers only return kFailed and must not report it again.
  Report_Failure(reason);
  return false;
}

// The placement records of each tile gob, by entry index; -1 for entries
// that are not tiles.
std::vector<long> Facility_Counts(const in::Container_File& file) {
  // Exactly one element is pushed per entry, tile or not, because List indexes this vector and the
  // entries with the same number.
  std::vector<long> counts;
  for (const in::Entry& e : file.container().entries) {
    if (!in::Is_Tile_Name(e.name)) {
      counts.push_back(-1);
      continue;
    }
    // The fault of a tile is not looked at: its count is the number of records that were decoded.
    const in::Tile_Records records = in::Decode_Tile(e.name, file.Data(e), e.offset);
    counts.push_back(static_cast<long>(records.facilities.size()));
  }
  return counts;
}

// Prints one row or JSON object per entry, in directory order. Tiles are decoded just for their
// counts, and a fault in one does not change the exit status.
int List(const std::string& path, bool json) {
  in::Container_File file;
  std::string library;
  if (!Open(path, file, library)) return kFailed;
  const std::vector<long> counts = Facility_Counts(file);
  const auto& entries = file.container().entries;
  if (json) {
    Json out = Json::array();
    for (size_t i = 0; i < entries.size(); ++i) {
      // The name goes in raw, as JSON does its own escaping; passing it through Printable as well
      // would double every backslash.
      Json e = {
          {"name", entries[i].name}, {"offset", entries[i].offset}, {"length", entries[i].length}};
      // The key is left out for entries that are not tiles, so a 0 means a tile without
      // facilities. The table shows the same difference as 0 and "-".
      if (counts[i] >= 0) e["facilities"] = counts[i];
      out.push_back(std::move(e));
    }
    Print_Json(out);
    return kDone;
  }
  // Offsets and lengths in bytes.
  std::string out = platform::Format("%-20s %12s %12s %s\n", "NAME", "OFFSET_BYTES", "LENGTH_BYTES",
                                     "FACILITIES");
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string facilities = counts[i] >= 0 ? platform::Format("%ld", counts[i]) : "-";
    out += platform::Format("%-20s %12u %12u %s\n", inspect::Printable(entries[i].name).c_str(),
                            entries[i].offset, entries[i].length, facilities.c_str());
  }
  Print(out);
  return kDone;
}

// Shows the header fields as they stand in the file, even when they contradict each other; judging
// them is left to the check verb.
int Info(const std::string& path, bool json) {
  in::Container_File file;
  std::string library;
  if (!Open(path, file, library)) return kFailed;
  const in::Container& c = file.container();
  const std::vector<inspect::Span> unused = inspect::Unused_Spans(c);
  uint64_t unused_bytes = 0;
  // The spans are disjoint and none is empty or reversed, so the sum counts each unused byte once
  // and the subtraction cannot wrap.
  for (const inspect::Span& s : unused) unused_bytes += s.end - s.start;
  if (json) {
    Json spans = Json::array();  // offsets and lengths in bytes
    for (const inspect::Span& s : unused)
      spans.push_back({{"offset", s.start}, {"length", s.end - s.start}});
    // The JSON library turns a braced list into an object when every element is a pair that starts
    // with a string, which is what makes this an object and not an array.
    Print_Json({{"file", library},
                {"file_size", c.file_size},
                {"magic", inspect::Printable(c.magic)},
                {"magic_ok", c.Magic_Ok()},
                {"field_8", c.field8},
                {"entry_count", c.count},
                {"entries_in_file", c.entries.size()},
                {"data_end", c.data_end},
                {"field_20", c.field20},
                {"data_start", c.Data_Start()},
                {"unused_bytes", unused_bytes},
                {"unused", spans}});
    return kDone;
  }
  std::string out;
  out += "file: " + Shown(library) + "\n";
  out += platform::Format("file size: %llu\n", static_cast<unsigned long long>(c.file_size));
  out +=
      "magic: " + inspect::Printable(c.magic) + (c.Magic_Ok() ? "" : " (not a container's)") + "\n";
  out += platform::Format("field at 8: %u\n", c.field8);
  out += platform::Format("entry count: %u", c.count);
  // The count comes from the header and the vector from what was read, so the two can differ; the
  // text mentions the second number only then, while the JSON gives both.
  if (c.entries.size() != c.count) {
    out += platform::Format(" (the file holds %zu of them)", c.entries.size());
  }
  out += "\n";
  out += platform::Format("data start: %llu\n", static_cast<unsigned long long>(c.Data_Start()));
  out += platform::Format("data end: %u\n", c.data_end);
  out += platform::Format("field at 20: %u\n", c.field20);
  out += platform::Format("unused bytes: %llu\n", static_cast<unsigned long long>(unused_bytes));
  for (const inspect::Span& s : unused) {
    out += platform::Format(
        "  %llu to %llu (%llu bytes)\n", static_cast<unsigned long long>(s.start),
        static_cast<unsigned long long>(s.end), static_cast<unsigned long long>(s.end - s.start));
  }
  Print(out);
  return kDone;
}

// Prints whatever could be decoded first and reports faults afterwards, so a damaged tile yields
// both output and a failing status.
int Facilities(const std::string& path, bool json) {
  in::Container_File file;
  std::string library;
  if (!Open(path, file, library)) return kFailed;
  std::vector<std::string> faults;
  const std::vector<in::Facility> all = inspect::Read_Facilities(file, faults);
  if (json) {
    Json out = Json::array();
    for (const in::Facility& f : all) {
      out.push_back({{"tile", f.tile},
                     {"name", f.name},
                     {"id", f.id},
                     {"latitude", f.latitude},
                     {"longitude", f.longitude},
                     {"heading", f.heading},
                     {"altitude", f.altitude}});
    }
    Print_Json(out);
  } else {
    // Degrees, and the altitude in whole metres as the record holds it (a
    // FAC record gives feet).
    std::string out =
        platform::Format("%-10s %-12s %-24s %13s %13s %11s %10s\n", "TILE", "ID", "NAME",
                         "LATITUDE_DEG", "LONGITUDE_DEG", "HEADING_DEG", "ALTITUDE_M");
    for (const in::Facility& f : all) {
      out += platform::Format("%-10s %-12s %-24s %13.6f %13.6f %11.2f %10d\n",
                              inspect::Printable(f.tile).c_str(), inspect::Printable(f.id).c_str(),
                              inspect::Printable(f.name).c_str(), f.latitude, f.longitude,
                              f.heading, f.altitude);
    }
    Print(out);
  }
  if (faults.empty()) return kDone;
  // There is at least one fault here. Only the first is spelled out and the rest are counted:
  // three faults give the first and "and 2 more tiles".
  return Report_Failure(
      Shown(library) + ": " + Printed(faults[0]) +
      (faults.size() > 1
           ? platform::Format(" (and %zu more tiles that do not read to their end; see gsl check)",
                              faults.size() - 1)
           : ""));
}

// Builds the text and the JSON in the same pass over all paths and prints one of them. A path that
// cannot be opened counts as a problem of that file and does not stop the others.
int Check(const std::vector<std::string>& paths, bool json) {
  // Starts as an empty array, not as null, so that a run without problems prints [] and the
  // emptiness tests below hold.
  Json problems = Json::array();
  std::string out;
  for (const std::string& path : paths) {
    const std::string library = Library_Path(path);
    // The qualifier is needed: a plain Check would name the verb function this line is in.
    const std::vector<inspect::Problem> found = inspect::Check(library);
    for (const inspect::Problem& p : found) {
      problems.push_back({{"file", library},
                          {"kind", inspect::Problem_Name(p.kind)},
                          {"entry", p.entry},
                          {"message", p.message}});
      out += Shown(library) + ": " + Printed(p.message) + "\n";
    }
    // Only the text has a line for a file without problems; in the JSON such a file does not
    // appear.
    if (found.empty()) out += Shown(library) + ": ok\n";
  }
  if (json) {
    Print_Json({{"ok", problems.empty()}, {"problems", problems}});
  } else {
    Print(out);
  }
  // One problem in any of the files makes the whole run fail.
  return problems.empty() ? kDone : kFailed;
}

// Gathers facilities, tiles and owners into one Map_Input, renders it and writes it. Faults met on
// the way are held back until the file is written, so a failing status can still come with a
// usable map.
int Map(const std::string& path, const std::string& output, bool html) {
  in::Container_File file;
  std::string library;
  if (!Open(path, file, library)) return kFailed;
  std::vector<std::string> faults;
  Map_Input input;
  input.title = Shown(library);
  for (in::Facility& f : inspect::Read_Facilities(file, faults)) {
    // The 0 is an index into the owners, which are filled in further down; whatever is pushed
    // there first becomes the default owner of every facility.
    input.facilities.push_back({std::move(f), 0});
  }
  for (const in::Entry& e : file.container().entries) {
    gsl::Tile_Box box;
    // The box comes from the name alone, so a tile whose records did not decode is still drawn.
    if (gsl::Tile_Gob_Box(e.name, box)) input.tiles.push_back({e.name, box});
  }
  // Who placed what: in a game folder, the packages' records name their
  // facilities; the rest are the game's.
  const std::string folder = Folder_Argument(path);
  std::string records_problem;
  if (platform::Is_Folder(folder)) {
    input.owners.push_back("the game");
    std::vector<package::Record> records;
    // Records read before the failure are dropped, so the map does not credit some packages and
    // miss others. The problem is kept and reported after the map is written.
    if (!package::Installed_Packages(folder, records, records_problem)) records.clear();
    std::map<std::string, size_t> owner_of;
    for (const package::Record& record : records) {
      // Pushed before the loop over its facilities, so that size() - 1 is this package's index:
      // the first package gets 1, since 0 is the game.
      input.owners.push_back(record.name + " " + record.version);
      for (const package::Installed_Fac& fac : record.facs) {
        // emplace does not overwrite, so if two records list the same ID, the earlier record keeps
        // it.
        owner_of.emplace(fac.id, input.owners.size() - 1);
      }
    }
    for (Map_Facility& m : input.facilities) {
      // An ID that no record lists keeps owner 0, the game.
      const auto found = owner_of.find(m.facility.id);
      if (found != owner_of.end()) m.owner = found->second;
    }
  } else {
    input.owners.push_back("placed facilities");
  }
  const std::string document = html ? Html_Map(input) : Svg_Map(input);
  // Any result other than 1 counts as a failure to write.
  if (gsl::Write_Output(output, document) != 1) {
    return Report_Failure("cannot write the map " + platform::Quoted(output) + ": " +
                          platform::Error());
  }
  // Tested before the tile faults, and only one of the two is reported: a problem with the package
  // records hides a fault in a tile.
  if (!records_problem.empty()) {
    return Report_Failure(records_problem + " (the map shows every facility as the game's)");
  }
  if (faults.empty()) return kDone;
  return Report_Failure(Shown(library) + ": " + Printed(faults[0]) + " (the map shows the rest)");
}

}  // namespace

// Registers the verbs and returns; the callbacks run later, when the command line is parsed. That
// is why the options live in a shared pointer that each callback copies, and why the context,
// captured by reference, must outlive the parsing.
void Add_Inspection_Verbs(CLI::App& app, Context& context) {
  struct Options {
    std::string path, output;
    std::vector<std::string> paths;
    bool json = false;
    bool html = false;
  };
  // One object serves all the verbs, which bind their options to the same fields; this relies on a
  // command line running a single verb.
  auto o = std::make_shared<Options>();
  const char* path_help = "a container file, or a game folder for its global_layer\\gsl.lib";

  CLI::App* list =
      Add_Verb(app, "list",
               "List the entries of a container: name, offset and length in bytes and, for tile "
               "gobs, the facilities placed",
               "gsl list build/demo-game --json");
  // A required option that is missing makes the parser fail before the callback runs, so List is
  // not called with an empty path for want of an argument.
  list->add_option("PATH", o->path, path_help)->required();
  list->add_flag("--json", o->json,
                 "print a JSON array of {name, offset, length[, facilities]}; offset and length "
                 "in bytes");
  list->callback([o, &context] { context.status = List(o->path, o->json); });

  CLI::App* info = Add_Verb(
      app, "info",
      "Show a container's header fields, entry count, file size and the bytes no entry uses",
      "gsl info build/demo-game/global_layer/gsl.lib");
  info->add_option("PATH", o->path, path_help)->required();
  info->add_flag("--json", o->json, "print a JSON object");
  info->callback([o, &context] { context.status = Info(o->path, o->json); });

  CLI::App* facilities =
      Add_Verb(app, "facilities",
               "Decode every facility placement record of every tile gob (position and heading "
               "in degrees, altitude in metres)",
               "gsl facilities build/demo-game --json");
  facilities->add_option("PATH", o->path, path_help)->required();
  facilities->add_flag("--json", o->json,
                       "print a JSON array of {tile, name, id, latitude, longitude, heading, "
                       "altitude}; latitude, longitude and heading in degrees, altitude in "
                       "metres (a FAC record gives feet)");
  facilities->callback([o, &context] { context.status = Facilities(o->path, o->json); });

  CLI::App* check = Add_Verb(
      app, "check", "Check containers: one line per problem, exit status 1 when there is any",
      "gsl check build/demo-game other/gsl.lib");
  // Bound to a vector, so this verb takes one or more paths where the others take one.
  check->add_option("PATH", o->paths, path_help)->required();
  check->add_flag("--json", o->json,
                  "print {\"ok\": ..., \"problems\": [{file, kind, entry, message}]}");
  // The verb's result reaches the caller through the context's status, since a callback returns
  // nothing.
  check->callback([o, &context] { context.status = Check(o->paths, o->json); });

  CLI::App* map = Add_Verb(
      app, "map",
      "Draw the tiles and placed facilities as a map: a grid of latitudes and longitudes, a "
      "scale bar, a legend, each package's facilities in a colour of their own",
      "gsl map build/demo-game -o map.html --html");
  map->add_option("PATH", o->path, path_help)->required();
  map->add_option("-o,--output", o->output,
                  "the file to write: an SVG drawing, or with --html a page")
      ->required();
  map->add_flag("--html", o->html,
                "write one self-contained HTML page that pans, zooms, finds a facility by ID or "
                "name and shows each facility's ID, name, tile, position and owner");
  map->callback([o, &context] { context.status = Map(o->path, o->output, o->html); });

  // The group is the heading under which the help lists these verbs; a new verb has to be added to
  // this list to appear there.
  for (CLI::App* verb : {list, info, facilities, check, map}) verb->group("Inspection");
}

}  // namespace cli
