// Verbs that place facilities and edit the game's database: placement in
// the scenery library (place, unplace), FAC records (gsl fac ...), the
// quick-combat list (gsl qc ...), the global layer table (gsl table ...), the
// lookup and rename of placed facilities, and the XML / APT conversions.
#include "cli/cli.h"
#include "cli/inspect.h"
#include "gsl/gsl.h"
#include "gsl/toolkit/fac.h"
#include "gsl/toolkit/geo.h"
#include "gsl/toolkit/lookup.h"
#include "platform/error.h"

namespace cli {

namespace {

// Shared by place and unplace, whose path argument goes through Library_Path: either the library
// itself or a game folder is accepted.
constexpr const char* kLibraryHelp =
    "the scenery library, or a game folder for its "
    "global_layer\\gsl.lib";
constexpr const char* kGameHelp = "the game folder";

// The parsed arguments of one registering function's verbs. CLI11 stores into these fields through
// references taken at registration, so the object has to live until the callbacks have run; each
// callback holds a shared pointer to it for that reason. Verbs reuse fields with different
// meanings: `path` is the XML document for xml2apt but the APT file for apt2xml.
struct Options {
  std::string path, name, id, output, record, game;
  std::string country, city, display, terrain, new_name;
  double lat = 0, lon = 0, heading = 0;
  int altitude = 0;
  bool dry_run = false;
};

using Paths = std::vector<std::string>;

// The game files the FAC driver writes for a record: the scenery library
// always, the quick-combat list and the table as the record's flags ask.
std::vector<std::string> Fac_Game_Files(const gsl::FAC_Record& record) {
  // Paths are relative to the game folder, the form that Edit::game_files takes. A record with
  // CsvFlag 1 and QcFlag 0 gives the library and global_layer.csv. On a real run these are the
  // files handed to the transaction, so a file the driver writes but this list omits would not be
  // put back after a failure.
  std::vector<std::string> files = {"global_layer\\gsl.lib"};
  if (record.CsvFlag != 0) files.push_back("global_layer\\global_layer.csv");
  if (record.QcFlag != 0) files.push_back("qclocations.xml");
  return files;
}

// The failure text that install and uninstall both give to Outcome along with Result::Edits.
std::string Nothing_Done(const std::string& record) {
  return "no edit was made for the FAC record " + platform::Quoted(record);
}

// Both coordinates are required because their fields start at 0, which is itself a valid latitude
// and longitude: a forgotten option would otherwise be taken for a real position.
void Add_Position(CLI::App* verb, Options& o) {
  Add_Latitude(verb, o.lat)->required();
  Add_Longitude(verb, o.lon)->required();
}

// A second placement of an ID is refused: the game finds a facility by its
// ID, and the lookup, the rename and the removal would see only the first.
// `file` is the scenery library or a tile gob; "" when the ID is free.
std::string Already_Placed(const std::string& file, const std::string& id) {
  // The result is a byte offset into the file, not an index; Read_Facility_Name below takes the
  // same offset to find the name that belongs to the ID.
  const int64_t at = gsl::Find_Facility_ID(file, id);
  if (at == gsl::kNotFound) return "";
  // The outcome of the read is not checked. A name that stays empty only drops the parenthesis
  // from the message; the ID is refused all the same.
  std::string name;
  gsl::Read_Facility_Name(file, at, name);
  return platform::Quoted(file) + " already places a facility with the ID " + platform::Quoted(id) +
         (name.empty() ? "" : " (" + name + ")") +
         "; remove it first or choose another ID. Nothing was changed.";
}

// Why `unplace` would remove nothing: the tile of the position does not
// hold a record of `name` with the ID. "" when it does.
std::string Not_Placed(const std::string& library, const std::string& name, const std::string& id,
                       double lat, double lon) {
  namespace in = gsl::inspect;
  // Placements are kept by tile, so the position chooses the one entry that is searched. A correct
  // name and ID given with a position in a neighbouring tile therefore still count as not placed.
  const std::string tile = gsl::Tile_Gob_Name(lat, lon);
  in::Container_File file;
  std::string reason;
  if (!file.Open(library, reason)) return "";  // the routine says why
  // The first record in the tile with the ID settles the answer: an equal name lets the removal go
  // ahead, a different one is reported with the name that was found. The comparisons are exact,
  // including upper and lower case.
  for (const in::Entry& e : file.container().entries) {
    if (e.name != tile) continue;
    const in::Tile_Records records = in::Decode_Tile(e.name, file.Data(e), e.offset);
    for (const in::Facility& f : records.facilities) {
      if (f.id != id) continue;
      if (f.name == name) return "";
      return "the tile " + tile + " of " + platform::Quoted(library) + " places " +
             platform::Quoted(id) + " as " + f.name + ", not " + name + ". Nothing was changed.";
    }
  }
  // Reached when the covering tile holds no record with the ID. A search of the whole library then
  // tells a wrong position from an unknown ID; `where` stays empty for the latter.
  std::string where;
  const int64_t at = gsl::Find_Facility_ID(library, id);
  // This test has to come before the casts to unsigned below, so that only a real offset is
  // compared with the entries.
  if (at != gsl::kNotFound) {
    for (const in::Entry& e : file.container().entries) {
      // Turns the file offset back into the entry that contains it. The range is half open: an
      // entry at offset 1000 with length 200 covers 1000 to 1199, and 1200 belongs to whatever
      // follows. The sum is made in 64 bits, so it does not wrap for offsets near 4 GB.
      const uint64_t start = e.offset, end = start + e.length;
      if (static_cast<uint64_t>(at) >= start && static_cast<uint64_t>(at) < end) {
        where = "; it is placed in the tile " + e.name + ", at another position";
      }
    }
  }
  return "the tile " + tile + " of " + platform::Quoted(library) +
         ", which covers the position, places no facility with the ID " + platform::Quoted(id) +
         where + ". Nothing was changed.";
}

}  // namespace

// Registers the verbs; no file is touched until CLI11 calls the callback of a verb it has parsed.
// Each callback first checks the request against the file, then hands the change to Run_Edit and
// leaves the exit status in `context`, which is captured by reference and so must outlive the
// parse.
void Add_Placement_Verbs(CLI::App& app, Context& context) {
  auto o = std::make_shared<Options>();
  CLI::App* place = Add_Verb(app, "place",
                             "Place a facility in the scenery library's tile that covers its "
                             "position (with -o: in a one-entry tile gob, written anew); an ID "
                             "the library or gob already places is refused",
                             "gsl place build/demo-game airbase_triple_1 kv601 --lat 54.62 "
                             "--lon -5.86 --altitude 30 --heading 270");
  // The help constant is a plain pointer, so it is made a std::string before the text about -o can
  // be joined to it.
  place->add_option("PATH", o->path, std::string(kLibraryHelp) + "; with -o, the tile gob to read")
      ->required();
  Add_Text(place, "NAME", o->name, "the facility name")->required();
  Add_Text(place, "ID", o->id, "the facility ID")->required();
  Add_Position(place, *o);
  // The unit matters when copying from a FAC record: 98 feet there is entered as 30 here.
  Add_Integer(place, "--altitude", o->altitude,
              "altitude in metres above sea level (default 0; FAC records give feet)");
  Add_Heading(place, o->heading);
  place->add_option("-o,--output", o->output, "the tile gob to write, leaving PATH as it is");
  Add_Dry_Run(place, o->dry_run);
  // The check for an ID already in use comes before Run_Edit, so a dry run refuses a duplicate
  // just as a real run does.
  place->callback([o, &context] {
    // Looks in the file the placement starts from: the library, or with -o the gob at PATH. The
    // file named by -o is not examined.
    const std::string placed =
        Already_Placed(o->output.empty() ? Library_Path(o->path) : o->path, o->id);
    if (!placed.empty()) {
      context.status = Report_Failure(placed);
      return;
    }
    // Only the output is listed as a file to edit, so it arrives as p[0], while PATH is read where
    // it stands. The lambda must write through p[0] and not o->output: on a dry run p[0] is a
    // private copy, and using the option would change the real file.
    if (!o->output.empty()) {
      context.status = Run_Edit(
          {{o->output},
           "",
           [o](const Paths& p) {
             return Outcome(
                 "GSL_Add_Facility_To_Gob",
                 GSL_Add_Facility_To_Gob(Arg(o->path).c_str(), Arg(p[0]).c_str(), o->name.c_str(),
                                         o->id.c_str(), o->lat, o->lon, o->altitude, o->heading));
           }},
          o->dry_run);
      return;
    }
    // Without -o the library is both input and output. Run_Edit copies an existing file before an
    // edit on copies, so the routine finds the present tiles in p[0] either way.
    context.status = Run_Edit(
        {{Library_Path(o->path)},
         "",
         [o](const Paths& p) {
           return Outcome("GSL_Add_Facility",
                          GSL_Add_Facility(Arg(p[0]).c_str(), o->name.c_str(), o->id.c_str(),
                                           o->lat, o->lon, o->altitude, o->heading));
         }},
        o->dry_run);
  });

  CLI::App* unplace = Add_Verb(app, "unplace",
                               "Remove a facility's first placement from the scenery library's "
                               "tile that covers the position; one that tile does not place is "
                               "refused",
                               "gsl unplace build/demo-game airbase_triple_1 kv601 --lat 54.62 "
                               "--lon -5.86");
  unplace->add_option("LIBRARY", o->path, kLibraryHelp)->required();
  Add_Text(unplace, "NAME", o->name, "the facility name")->required();
  Add_Text(unplace, "ID", o->id, "the facility ID")->required();
  Add_Position(unplace, *o);
  Add_Dry_Run(unplace, o->dry_run);
  // Not_Placed runs first because it can tell a wrong name, a wrong position and an unknown ID
  // apart. The message given to Outcome below has to name several causes at once, and serves when
  // the library could not be opened for the check or the routine itself fails.
  unplace->callback([o, &context] {
    const std::string missing = Not_Placed(Library_Path(o->path), o->name, o->id, o->lat, o->lon);
    if (!missing.empty()) {
      context.status = Report_Failure(missing);
      return;
    }
    context.status =
        Run_Edit({{Library_Path(o->path)},
                  "",
                  [o](const Paths& p) {
                    return Outcome("GSL_Remove_Facility",
                                   GSL_Remove_Facility(Arg(p[0]).c_str(), o->name.c_str(),
                                                       o->id.c_str(), o->lat, o->lon),
                                   "the library " + platform::Quoted(p[0]) + " has no tile " +
                                       gsl::Tile_Gob_Name(o->lat, o->lon) +
                                       " for the position, or it places no " + o->name +
                                       " with the ID " + platform::Quoted(o->id));
                  }},
                 o->dry_run);
  });

  // The group only sets the heading under which the help lists the verbs; it has no effect on
  // parsing.
  for (CLI::App* verb : {place, unplace}) verb->group("Facilities");
}

// Registers the verbs that work on a FAC record, on a single database file, on a whole game folder
// or on a conversion. They share one Options object, separate from that of the placement verbs. An
// edit of a single file passes Run_Edit a file list and an empty folder; an edit of several game
// files passes an empty list and the game folder, which selects the transaction on a real run.
void Add_Database_Verbs(CLI::App& app, Context& context) {
  auto o = std::make_shared<Options>();

  // FAC records.
  CLI::App* fac = Add_Group(app, "fac", "Install or uninstall the facility of a FAC record",
                            "gsl fac install airbase.fac build/demo-game");
  fac->group("Facilities");
  CLI::App* install = Add_Verb(*fac, "install",
                               "Place the record's facility and add its quick-combat line and "
                               "table row as the record asks",
                               "gsl fac install airbase.fac build/demo-game --dry-run");
  CLI::App* uninstall = Add_Verb(*fac, "uninstall", "Undo what install did for the record",
                                 "gsl fac uninstall airbase.fac build/demo-game");
  // Both verbs take the same two arguments, bound to the same fields.
  for (CLI::App* verb : {install, uninstall}) {
    verb->add_option("RECORD", o->record, "the FAC record (12 or 13 lines)")->required();
    verb->add_option("GAME", o->game, kGameHelp)->required();
    Add_Dry_Run(verb, o->dry_run);
  }
  // The record is read here ahead of the driver, for two things: the library and ID to check for a
  // duplicate, and the flags that tell which files will be written.
  install->callback([o, &context] {
    const std::string game = Game_Folder(o->game);
    gsl::FAC_Record record;
    // A record that cannot be read does not stop the verb here. The duplicate check is skipped and
    // GSL_Add_FAC is left to report the failure; the empty file list then makes Run_Edit cover all
    // three game files.
    const bool read = gsl::Read_FAC_Record(record, o->record, game) == 1;
    if (read) {
      const std::string placed = Already_Placed(record.LibraryPath, record.FacilityId);
      if (!placed.empty()) {
        context.status = Report_Failure(placed);
        return;
      }
    }
    // With no single files listed, the game folder is the only path and so arrives as p[0].
    // output_on_success has to be false: Run_Edit tests it first, and true would send a real run
    // through private copies instead of the transaction.
    context.status = Run_Edit(
        {{},
         game,
         [o](const Paths& p) {
           return Outcome("GSL_Add_FAC", GSL_Add_FAC(Arg(p[0]).c_str(), Arg(o->record).c_str()),
                          Result::Edits, Nothing_Done(o->record));
         },
         /*output_on_success=*/false,
         read ? Fac_Game_Files(record) : Paths{}},
        o->dry_run);
  });
  // Unlike install, this makes no check of the library beforehand; a record with nothing to undo
  // is left to the driver's result. The record is read only to learn which files the transaction
  // must cover.
  uninstall->callback([o, &context] {
    const std::string game = Game_Folder(o->game);
    gsl::FAC_Record record;
    const bool read = gsl::Read_FAC_Record(record, o->record, game) == 1;
    context.status =
        Run_Edit({{},
                  game,
                  [o](const Paths& p) {
                    return Outcome("GSL_Remove_FAC",
                                   GSL_Remove_FAC(Arg(p[0]).c_str(), Arg(o->record).c_str()),
                                   Result::Edits, Nothing_Done(o->record));
                  },
                  /*output_on_success=*/false,
                  read ? Fac_Game_Files(record) : Paths{}},
                 o->dry_run);
  });

  // Quick-combat locations.
  const char* qc_help = "qclocations.xml, or the game folder that holds it";
  // The three verbs below take either the XML file or the game folder, which Locations_Path
  // resolves. They edit that one file, so no transaction is involved.
  CLI::App* qc = Add_Group(app, "qc", "Add and remove quick-combat locations",
                           "gsl qc add build/demo-game --country \"Great Britain\" --city Tarvick "
                           "--id kv601 --terrain CFS3Europe --lat 54.62 --lon -5.86");
  qc->group("Game database");
  CLI::App* qc_add = Add_Verb(*qc, "add",
                              "Add or replace an airbase line in a city, adding the city and "
                              "country when missing",
                              "gsl qc add build/demo-game --country \"Great Britain\" --city "
                              "Tarvick --id kv601 --terrain CFS3Europe --lat 54.62 --lon -5.86");
  qc_add->add_option("FILE", o->path, qc_help)->required();
  // The values that end up in the XML are declared with kXmlSpecials. The remove verbs declare
  // theirs without it, since those are only searched for.
  Add_Text(qc_add, "--country", o->country, "the country", kXmlSpecials)->required();
  Add_Text(qc_add, "--city", o->city, "the city", kXmlSpecials)->required();
  Add_Text(qc_add, "--id", o->id, "the airbase's facility ID", kXmlSpecials)->required();
  Add_Text(qc_add, "--terrain", o->terrain, "the terrain name", kXmlSpecials)->required();
  Add_Position(qc_add, *o);
  Add_Dry_Run(qc_add, o->dry_run);
  // Country, city, ID and terrain are four neighbouring C strings in the call, so the compiler
  // will not notice two of them swapped; the order has to match GSL_Add_QCLocation.
  qc_add->callback([o, &context] {
    context.status = Run_Edit(
        {{Locations_Path(o->path)},
         "",
         [o](const Paths& p) {
           return Outcome("GSL_Add_QCLocation",
                          GSL_Add_QCLocation(Arg(p[0]).c_str(), o->country.c_str(), o->city.c_str(),
                                             o->id.c_str(), o->terrain.c_str(), o->lat, o->lon));
         }},
        o->dry_run);
  });
  CLI::App* qc_remove = Add_Verb(*qc, "remove",
                                 "Remove an airbase from every city of that name, and cities "
                                 "left empty",
                                 "gsl qc remove build/demo-game Tarvick kv601 --dry-run");
  qc_remove->add_option("FILE", o->path, qc_help)->required();
  Add_Text(qc_remove, "CITY", o->city, "the city")->required();
  Add_Text(qc_remove, "ID", o->id, "the airbase's facility ID")->required();
  Add_Dry_Run(qc_remove, o->dry_run);
  // The city goes before the ID, in the call as on the command line. No country is asked for,
  // which is why cities of the same name in different countries are all affected.
  qc_remove->callback([o, &context] {
    context.status = Run_Edit(
        {{Locations_Path(o->path)},
         "",
         [o](const Paths& p) {
           return Outcome("GSL_Remove_QCLocation",
                          GSL_Remove_QCLocation(Arg(p[0]).c_str(), o->city.c_str(), o->id.c_str()));
         }},
        o->dry_run);
  });
  CLI::App* qc_country =
      Add_Verb(*qc, "remove-country", "Remove the first country of that name when it holds no city",
               "gsl qc remove-country build/demo-game Atlantis");
  qc_country->add_option("FILE", o->path, qc_help)->required();
  Add_Text(qc_country, "COUNTRY", o->country, "the country")->required();
  Add_Dry_Run(qc_country, o->dry_run);
  // Takes only a country name: the condition that it holds no city is left to the routine, and its
  // result decides the exit status.
  qc_country->callback([o, &context] {
    context.status =
        Run_Edit({{Locations_Path(o->path)},
                  "",
                  [o](const Paths& p) {
                    return Outcome("GSL_Remove_QCCountry",
                                   GSL_Remove_QCCountry(Arg(p[0]).c_str(), o->country.c_str()));
                  }},
                 o->dry_run);
  });

  // The global layer table.
  const char* table_help =
      "global_layer.csv, or the game folder whose global_layer folder holds it";
  CLI::App* table = Add_Group(app, "table", "Add and remove rows of the global layer table",
                              "gsl table remove build/demo-game kv601");
  table->group("Game database");
  CLI::App* table_add =
      Add_Verb(*table, "add", "Replace the facility's rows with one row, appended at the end",
               "gsl table add build/demo-game --name airbase_triple_1 --country "
               "\"Great Britain\" --city Tarvick --display Tarvick --id kv601 "
               "--lat 54.62 --lon -5.86");
  table_add->add_option("FILE", o->path, table_help)->required();
  // These five texts become fields of a CSV row, hence kCsvSpecials in place of the XML set used
  // by the quick-combat verbs.
  Add_Text(table_add, "--name", o->name, "the facility name", kCsvSpecials)->required();
  Add_Text(table_add, "--country", o->country, "the country", kCsvSpecials)->required();
  Add_Text(table_add, "--city", o->city, "the city", kCsvSpecials)->required();
  Add_Text(table_add, "--display", o->display, "the display name", kCsvSpecials)->required();
  Add_Text(table_add, "--id", o->id, "the facility ID", kCsvSpecials)->required();
  Add_Position(table_add, *o);
  Add_Integer(table_add, "--altitude", o->altitude,
              "altitude in metres above sea level (default 0; FAC records give feet)");
  Add_Heading(table_add, o->heading);
  Add_Dry_Run(table_add, o->dry_run);
  // Since existing rows of the ID are replaced, running the same command twice leaves one row, not
  // two. Name, country, city, display and ID are five C strings in a row, so their order here
  // needs care.
  table_add->callback([o, &context] {
    context.status = Run_Edit(
        {{Table_Path(o->path)},
         "",
         [o](const Paths& p) {
           return Outcome("GSL_Add_CSV",
                          GSL_Add_CSV(Arg(p[0]).c_str(), o->name.c_str(), o->country.c_str(),
                                      o->city.c_str(), o->display.c_str(), o->id.c_str(), o->lat,
                                      o->lon, o->altitude, o->heading));
         }},
        o->dry_run);
  });
  CLI::App* table_remove = Add_Verb(*table, "remove", "Remove every row of the facility ID",
                                    "gsl table remove build/demo-game kv601 --dry-run");
  table_remove->add_option("FILE", o->path, table_help)->required();
  Add_Text(table_remove, "ID", o->id, "the facility ID")->required();
  Add_Dry_Run(table_remove, o->dry_run);
  // The ID alone selects the rows, so neither name nor position is asked for. The scenery library
  // is not in the file list: a facility placed there stays placed.
  table_remove->callback([o, &context] {
    context.status = Run_Edit({{Table_Path(o->path)},
                               "",
                               [o](const Paths& p) {
                                 return Outcome("GSL_Remove_CSV",
                                                GSL_Remove_CSV(Arg(p[0]).c_str(), o->id.c_str()));
                               }},
                              o->dry_run);
  });

  // Placed facilities by ID.
  CLI::App* lookup = Add_Verb(app, "lookup", "Print the name of the facility placed with an ID",
                              "gsl lookup build/demo-game kv501");
  lookup->add_option("GAME", o->game, kGameHelp)->required();
  Add_Text(lookup, "ID", o->id, "the facility ID")->required();
  // This verb only reads, so it calls the routine directly, without Run_Edit and without a dry-run
  // option.
  lookup->callback([o, &context] {
    // The zero fill makes the buffer an empty string until the routine writes a name into it.
    char name[256] = {};
    const int length =
        GSL_Get_Facility_Name(Arg(Game_Folder(o->game)).c_str(), o->id.c_str(), name);
    // Outcome turns the returned length into the exit status and reports a failure. The name is
    // printed only for kDone, so a script that reads the output never gets an empty line for an
    // unknown ID.
    context.status = Outcome("GSL_Get_Facility_Name", length,
                             "no facility with the ID " + platform::Quoted(o->id) +
                                 " is placed in the game folder " + platform::Quoted(o->game));
    if (context.status == kDone) Print(std::string(name) + "\n");
  });
  CLI::App* rename = Add_Verb(app, "rename",
                              "Rename the facility placed with an ID (the new name as long as "
                              "the old) in the scenery library and the table",
                              "gsl rename build/demo-game kv501 airbase_triple_2");
  rename->add_option("GAME", o->game, kGameHelp)->required();
  Add_Text(rename, "ID", o->id, "the facility ID")->required();
  // The new name goes into the table as well, so it is declared with kCsvSpecials; the ID is only
  // looked up. The length rule allows airbase_triple_1 to become airbase_triple_2, both 16
  // characters, but not airbase_triple_10.
  Add_Text(rename, "NEW_NAME", o->new_name, "the new facility name", kCsvSpecials)->required();
  Add_Dry_Run(rename, o->dry_run);
  // Two files change together, so the edit is given the game folder: if the routine fails after
  // changing the library, the transaction puts both back and they keep agreeing on the name.
  rename->callback([o, &context] {
    // The scenery library and the table: qclocations.xml names no facility.
    context.status = Run_Edit(
        {{},
         Game_Folder(o->game),
         [o](const Paths& p) {
           return Outcome(
               "GSL_Modify_Facility_Name",
               GSL_Modify_Facility_Name(Arg(p[0]).c_str(), o->id.c_str(), o->new_name.c_str()),
               "no facility with the ID " + platform::Quoted(o->id) +
                   " is placed in the game folder " + platform::Quoted(o->game) +
                   ", or the new name's length differs from the old one's");
         },
         /*output_on_success=*/false,
         {"global_layer\\gsl.lib", "global_layer\\global_layer.csv"}},
        o->dry_run);
  });
  for (CLI::App* verb : {lookup, rename}) verb->group("Facilities");

  // Facility XML and APT conversions.
  CLI::App* xml2apt = Add_Verb(app, "xml2apt",
                               "Convert a facility XML document to an APT file and its companion "
                               "file (the APT path with X appended)",
                               "gsl xml2apt Facilities/port_tarvick_1.xml port.apt");
  xml2apt->add_option("XML", o->path, "the facility XML document")->required();
  xml2apt->add_option("APT", o->output, "the APT file to write")->required();
  Add_Dry_Run(xml2apt, o->dry_run);
  // Both results are listed, although only the APT path is passed on; the companion's path follows
  // from it. For port.apt the list is port.apt and port.aptX. Their names differ, so Run_On_Copies
  // puts both in the same subfolder, and a companion written beside p[0] lands exactly on its
  // listed copy. Without the second entry it would be neither reported by a dry run nor carried
  // over from the copies.
  xml2apt->callback([o, &context] {
    context.status = Run_Edit(
        {{o->output, o->output + "X"},
         "",
         [o](const Paths& p) {
           return Outcome("GSL_XML_APT", GSL_XML_APT(Arg(o->path).c_str(), Arg(p[0]).c_str()));
         }},
        o->dry_run);
  });
  CLI::App* apt2xml = Add_Verb(app, "apt2xml",
                               "Convert an APT file and its companion file to a facility XML "
                               "document",
                               "gsl apt2xml port.apt port.xml");
  apt2xml->add_option("APT", o->path, "the APT file (its companion beside it)")->required();
  apt2xml->add_option("XML", o->output, "the facility XML document to write")->required();
  Add_Dry_Run(apt2xml, o->dry_run);
  // Only the XML document is written, so it alone is listed. The APT file is read from its real
  // path, not from a copy, which keeps its companion beside it where the routine looks for it.
  apt2xml->callback([o, &context] {
    context.status = Run_Edit(
        {{o->output},
         "",
         [o](const Paths& p) {
           return Outcome("GSL_APT_XML", GSL_APT_XML(Arg(o->path).c_str(), Arg(p[0]).c_str()));
         }},
        o->dry_run);
  });
  for (CLI::App* verb : {xml2apt, apt2xml}) verb->group("Conversions");
}

}  // namespace cli
