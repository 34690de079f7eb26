// Quick-combat locations. The file is never parsed as a document: lines are
// recognised by the keyword at their start, airbase lines by their quoted
// ID, and every other line is copied as it stands.
#include "gsl/toolkit/qclocations.h"

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/arguments.h"
#include "gsl/internal/line_edit.h"
#include "gsl/toolkit/geo.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/error.h"
#include "platform/format.h"

namespace gsl {

namespace {

// Adds and removes airbase lines, and removes empty countries, in one pass over the lines of a
// locations file. Each edit checks its values, then reads through a Line_Edit and writes back the
// lines to keep; leaving a line out is what deletes it. The changes take effect through Replace at
// the end, so a return before it abandons the edit. The checks and QC_Lines_Of are also available
// outside this unit, giving the same rules and line texts without running an edit.
constexpr const char* kLocationsEnd = "</Locations>";
constexpr const char* kCountryOpen = "<Country Name=";
constexpr const char* kCountryClose = "</Country>";
constexpr const char* kCityOpen = "<City Name=";
constexpr const char* kCityClose = "</City>";

// True for an opening line with the keyword that names `name`.
bool Opens(const std::string& line, const char* keyword, const std::string& name) {
  // Names are compared without regard to case, so asking for france finds a country listed as
  // France.
  return Line_Starts_With(line.c_str(), keyword) &&
         Same_Text_No_Case(First_Quoted(line.c_str()), name);
}

bool Closes(const std::string& line, const char* keyword) {
  return Line_Starts_With(line.c_str(), keyword);
}

// An ID that the quoted ID can hold and that cannot match unrelated lines.
bool Usable_Id(const std::string& id) {
  // An empty ID would be searched for as two adjacent quotes, which also occur in a line with an
  // empty attribute.
  if (!id.empty() && id.size() <= kMaxIdLength) return true;
  return platform::Fail(platform::Error_Kind::Invalid_Value,
                        id.empty() ? "the facility ID is empty"
                                   : "the facility ID is longer than " +
                                         std::to_string(kMaxIdLength) + " characters");
}

// The quotes make the search match whole values: "AB1" with its quotes is not found in a line that
// holds "AB12". Messages use platform::Quoted instead.
std::string Quoted(const std::string& id) {
  return "\"" + id + "\"";
}

// Indentation follows the nesting: one tab for a country, two for a city, three for an airbase.
std::string Country_Opening(const std::string& country) {
  return platform::Format("\t<Country Name=\"%s\">\n", country.c_str());
}
std::string City_Opening(const std::string& city) {
  return platform::Format("\t\t<City Name=\"%s\">\n", city.c_str());
}
const char* const kCityClosing = "\t\t</City>\n";
const char* const kCountryClosing = "\t</Country>\n";

std::string Airbase_Line(const std::string& id, const std::string& terrain, double lat,
                         double lon) {
  return platform::Format(
      "\t\t\t<Airbase ID=\"%s\" Lat=\"%s\" Lon=\"%s\" Terrain=\"%s\" "
      "GlobalLayer=\"CFS3Europe1943\"/>\n",
      id.c_str(), Lat_Degree_Text(lat).c_str(), Lon_Degree_Text(lon).c_str(), terrain.c_str());
}

// Splits decimal degrees into degrees, minutes and seconds with four decimals: 50.5 becomes
// 50*30'0.0000 after the hemisphere text.
std::string Degree_Text(const char* hemisphere, double x) {
  return platform::Format("%s%d*%d'%0.4f", hemisphere, Whole_Degrees(x), Whole_Minutes(x),
                          Seconds_Of(x));
}

}  // namespace

std::string Lat_Degree_Text(double lat) {
  return Degree_Text(Lat_Hemisphere_Text(lat), lat);
}

std::string Lon_Degree_Text(double lon) {
  return Degree_Text(Lon_Hemisphere_Text(lon), lon);
}

bool QC_Removal_Usable(const std::string& path, const std::string& city, const std::string& id) {
  if (!Usable_Id(id)) return false;
  const std::string where = "an attribute of " + platform::Quoted(path);
  // The checks stop at the first value that does not fit, so later ones are not tested.
  return Value_Fits(city, kNotInXmlAttribute, "the city name", where) &&
         Value_Fits(id, kNotInXmlAttribute, "the facility ID", where);
}

// Reports the failure and returns its false, which becomes the 0 of Add_QCLocation.
bool QC_No_Place(const std::string& path) {
  return platform::Fail(platform::Quoted(path) +
                        " has no line </Locations>, </Country> or </City> before which the "
                        "airbase could go");
}

bool QC_Country_Usable(const std::string& path, const std::string& country) {
  return Value_Fits(country, kNotInXmlAttribute, "the country name",
                    "an attribute of " + platform::Quoted(path));
}

bool QC_Location_Usable(const std::string& path, const std::string& country,
                        const std::string& city, const std::string& id,
                        const std::string& terrain) {
  if (!Usable_Id(id)) return false;
  const std::string where = "an attribute of " + platform::Quoted(path);
  return Value_Fits(country, kNotInXmlAttribute, "the country name", where) &&
         Value_Fits(city, kNotInXmlAttribute, "the city name", where) &&
         Value_Fits(id, kNotInXmlAttribute, "the facility ID", where) &&
         Value_Fits(terrain, kNotInXmlAttribute, "the terrain name", where);
}

// Builds the same texts that Add_QCLocation inserts, plus the quoted ID to search for. It checks
// nothing, so values should have passed QC_Location_Usable and the position check first.
QC_Lines QC_Lines_Of(const std::string& country, const std::string& city, const std::string& id,
                     const std::string& terrain, double lat, double lon) {
  return QC_Lines{Country_Opening(country),
                  City_Opening(city),
                  Airbase_Line(id, terrain, lat, lon),
                  kCityClosing,
                  kCountryClosing,
                  Quoted(id)};
}

// Follows the first country with the given name and, inside it, the first city with the given
// name, and creates whichever level is missing. The ID is looked for only in that city; a line
// with the same ID elsewhere is left alone.
int Add_QCLocation(const std::string& path, const std::string& country, const std::string& city,
                   const std::string& id, const std::string& terrain, double lat, double lon) {
  Scratch_Session scratch;
  if (!scratch.Ok() || !Valid_Position(lat, lon) ||
      !QC_Location_Usable(path, country, city, id, terrain)) {
    return 0;
  }
  const std::string quoted = Quoted(id);
  const std::string airbase = Airbase_Line(id, terrain, lat, lon);
  Line_Edit edit(path);
  if (!edit.Ok()) return 0;
  enum class State { Outside, In_Country, In_City, Done } state = State::Outside;
  std::string line;
  while (edit.Next(line)) {
    switch (state) {
      case State::Outside:
        // No country matched up to the end of the list, so a whole country block goes in. The
        // write after this if then puts the closing line behind it.
        if (Closes(line, kLocationsEnd)) {
          edit.Write(Country_Opening(country) + City_Opening(city) + airbase + kCityClosing +
                     kCountryClosing);
          state = State::Done;
        } else if (Opens(line, kCountryOpen, country)) {
          state = State::In_Country;
        }
        edit.Write(line);
        break;
      case State::In_Country:
        // The country ended without the city, so a new city with the airbase goes in just before
        // </Country>.
        if (Closes(line, kCountryClose)) {
          edit.Write(City_Opening(city) + airbase + kCityClosing);
          state = State::Done;
        } else if (Opens(line, kCityOpen, city)) {
          state = State::In_City;
        }
        edit.Write(line);
        break;
      case State::In_City:
        if (Closes(line, kCityClose)) {
          edit.Write(airbase);
          edit.Write(line);
          // The old line is not written, so the new one takes its place. After that the state is
          // Done, and further lines with this ID are copied.
          state = State::Done;
        } else if (Contains(line, quoted)) {
          edit.Write(airbase);  // the listed airbase is replaced where it stands
          state = State::Done;
        } else {
          edit.Write(line);
        }
        break;
      case State::Done:
        edit.Write(line);
        break;
    }
  }
  // Nowhere to insert: the file stays as it was.
  if (state != State::Done) return QC_No_Place(path);
  return edit.Replace() ? 1 : 0;
}

// Works on every city with the given name, in whatever country, and drops each line in it that
// holds the quoted ID. If nothing matches, the call can still return 1.
int Remove_QCLocation(const std::string& path, const std::string& city, const std::string& id) {
  Scratch_Session scratch;
  if (!scratch.Ok() || !QC_Removal_Usable(path, city, id)) return 0;
  const std::string quoted = Quoted(id);
  Line_Edit edit(path);
  if (!edit.Ok()) return 0;
  bool in_city = false;
  bool opening_written = false;
  // It is written only once a line worth keeping turns up. For a city holding just AB1, removing
  // AB1 writes neither the opening nor the closing line; if AB2 follows, the opening is written in
  // front of AB2 and the closing line is kept.
  std::string opening;  // the held-back opening line of the city being read
  std::string line;
  while (edit.Next(line)) {
    if (!in_city) {
      if (Opens(line, kCityOpen, city)) {
        in_city = true;
        opening_written = false;
        opening = line;
      } else {
        edit.Write(line);
      }
    } else if (Closes(line, kCityClose)) {
      if (opening_written) edit.Write(line);  // a city left empty disappears entirely
      // Back to searching, so a later city of the same name is edited too.
      in_city = false;
    } else if (!Contains(line, quoted)) {
      if (!opening_written) {
        edit.Write(opening);
        opening_written = true;
      }
      edit.Write(line);
    }
  }
  return edit.Replace() ? 1 : 0;
}

int Remove_QCCountry(const std::string& path, const std::string& country) {
  Scratch_Session scratch;
  if (!scratch.Ok() || !QC_Country_Usable(path, country)) return 0;
  Line_Edit edit(path);
  if (!edit.Ok()) return 0;
  std::string line;
  while (edit.Next(line)) {
    // A country that is not listed is no error: the lines are all copied and the file is replaced.
    if (!Opens(line, kCountryOpen, country)) {
      edit.Write(line);
      continue;
    }
    // Only the first country of that name is examined: it goes when empty,
    // otherwise the file stays as it was.
    std::string next;
    // Empty means that </Country> is the very next line; even a blank line between counts as
    // content. Otherwise this returns 1 without Replace, so success does not prove that the
    // country is gone. When it is empty, both lines have been read but not written, which removes
    // them.
    if (!edit.Next(next) || !Closes(next, kCountryClose)) return 1;
    while (edit.Next(line)) edit.Write(line);
    break;
  }
  return edit.Replace() ? 1 : 0;
}

}  // namespace gsl

extern "C" {

// Can leave a country with no city in it, which GSL_Remove_QCCountry can then take out.
GSL_API int GSL_Remove_QCLocation(const char* path, const char* city, const char* id) {
  if (!gsl::All_Given(path, city, id)) return gsl::Null_Argument("GSL_Remove_QCLocation");
  return gsl::Exported("GSL_Remove_QCLocation",
                       [&] { return gsl::Remove_QCLocation(gsl::Caller_Path(path), city, id); });
}

GSL_API int GSL_Remove_QCCountry(const char* path, const char* country) {
  if (!gsl::All_Given(path, country)) return gsl::Null_Argument("GSL_Remove_QCCountry");
  return gsl::Exported("GSL_Remove_QCCountry",
                       [&] { return gsl::Remove_QCCountry(gsl::Caller_Path(path), country); });
}

}  // extern "C"

GSL_API int GSL_Add_QCLocation(const char* path, const char* country, const char* city,
                               const char* id, const char* terrain, double lat, double lon) {
  // The null check must come first, because the call below builds std::string values from these
  // pointers, and that is undefined for null.
  if (!gsl::All_Given(path, country, city, id, terrain))
    return gsl::Null_Argument("GSL_Add_QCLocation");
  return gsl::Exported("GSL_Add_QCLocation", [&] {
    return gsl::Add_QCLocation(gsl::Caller_Path(path), country, city, id, terrain, lat, lon);
  });
}
