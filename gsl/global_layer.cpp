// Global layer table rows. A row belongs to a facility when it contains the
// facility's ID key; adding drops every such row and appends the new one,
// removing drops them; all other lines are copied as they stand.
#include "gsl/toolkit/global_layer.h"

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/arguments.h"
#include "gsl/internal/line_edit.h"
#include "gsl/toolkit/qclocations.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/error.h"
#include "platform/format.h"

namespace gsl {

namespace {

// An ID that the ID key can hold. An empty ID is refused: its key ",," is
// in nearly every row of the table.
bool Usable_Id(const std::string& id) {
  if (!id.empty() && id.size() <= kMaxIdLength) return true;
  return platform::Fail(platform::Error_Kind::Invalid_Value,
                        id.empty() ? "the facility ID is empty"
                                   : "the facility ID is longer than " +
                                         std::to_string(kMaxIdLength) + " characters");
}

// Copies the table without the rows holding `key`; true when the last line
// copied ended with a line feed (or nothing was copied).
bool Copy_Without(Line_Edit& edit, const std::string& key) {
  bool line_ended = true;
  std::string line;
  while (edit.Next(line)) {
    if (Contains(line, key)) continue;
    edit.Write(line);
    line_ended = line.back() == '\n';
  }
  return line_ended;
}

}  // namespace

std::string Id_Key(const std::string& id) {
  return "," + id + ",";
}

std::string Name_Columns(const std::string& facility_name) {
  std::string columns = facility_name;
  int turned = 0;
  for (char& c : columns) {
    if (turned == 2) break;
    if (c == '_') {
      c = ',';
      ++turned;
    }
  }
  if (turned == 0) columns += ",,";
  if (turned == 1) columns += ",";
  return columns;
}

std::string Facility_Row(const std::string& facility_name, const std::string& country,
                         const std::string& city, const std::string& display_name,
                         const std::string& id, double lat, double lon, int altitude,
                         double heading) {
  return platform::Format("%s,%s,%s,%04f,%04f,%s,%s,,,%s,%s,,,,,,,,no\n",
                          Name_Columns(facility_name).c_str(), Lat_Degree_Text(lat).c_str(),
                          Lon_Degree_Text(lon).c_str(), heading, static_cast<double>(altitude),
                          display_name.c_str(), id.c_str(), country.c_str(), city.c_str());
}

bool CSV_Id_Usable(const std::string& path, const std::string& id) {
  return Usable_Id(id) &&
         Value_Fits(id, kNotInCsvColumn, "the facility ID", "a row of " + platform::Quoted(path));
}

bool CSV_Row_Usable(const std::string& path, const std::string& facility_name,
                    const std::string& country, const std::string& city,
                    const std::string& display_name, const std::string& id) {
  if (!Usable_Id(id)) return false;
  if (facility_name.size() > kMaxFacilityNameLength) {
    return platform::Fail(platform::Error_Kind::Invalid_Value,
                          "the facility name is longer than " +
                              std::to_string(kMaxFacilityNameLength) + " characters");
  }
  const std::string where = "a row of " + platform::Quoted(path);
  return Value_Fits(facility_name, kNotInCsvColumn, "the facility name", where) &&
         Value_Fits(country, kNotInCsvColumn, "the country name", where) &&
         Value_Fits(city, kNotInCsvColumn, "the city name", where) &&
         Value_Fits(display_name, kNotInCsvColumn, "the display name", where) &&
         Value_Fits(id, kNotInCsvColumn, "the facility ID", where);
}

int Add_CSV(const std::string& path, const std::string& facility_name, const std::string& country,
            const std::string& city, const std::string& display_name, const std::string& id,
            double lat, double lon, int altitude, double heading) {
  Scratch_Session scratch;
  if (!scratch.Ok() || !Valid_Position(lat, lon) || !Valid_Heading(heading) ||
      !CSV_Row_Usable(path, facility_name, country, city, display_name, id)) {
    return 0;
  }
  const std::string row =
      Facility_Row(facility_name, country, city, display_name, id, lat, lon, altitude, heading);
  Line_Edit edit(path);
  if (!edit.Ok()) return 0;
  // The new row begins on a line of its own, also after a last line that
  // had no line end.
  if (!Copy_Without(edit, Id_Key(id))) edit.Write("\n");
  edit.Write(row);
  return edit.Replace() ? 1 : 0;
}

int Remove_CSV(const std::string& path, const std::string& id) {
  Scratch_Session scratch;
  if (!scratch.Ok() || !CSV_Id_Usable(path, id)) return 0;
  Line_Edit edit(path);
  if (!edit.Ok()) return 0;
  Copy_Without(edit, Id_Key(id));
  return edit.Replace() ? 1 : 0;
}

}  // namespace gsl

extern "C" {

GSL_API int GSL_Add_CSV(const char* path, const char* facility_name, const char* country,
                        const char* city, const char* display_name, const char* id, double lat,
                        double lon, int altitude, double heading) {
  if (!gsl::All_Given(path, facility_name, country, city, display_name, id))
    return gsl::Null_Argument("GSL_Add_CSV");
  return gsl::Exported("GSL_Add_CSV", [&] {
    return gsl::Add_CSV(gsl::Caller_Path(path), facility_name, country, city, display_name, id, lat,
                        lon, altitude, heading);
  });
}

GSL_API int GSL_Remove_CSV(const char* path, const char* id) {
  if (!gsl::All_Given(path, id)) return gsl::Null_Argument("GSL_Remove_CSV");
  return gsl::Exported("GSL_Remove_CSV",
                       [&] { return gsl::Remove_CSV(gsl::Caller_Path(path), id); });
}

}  // extern "C"
