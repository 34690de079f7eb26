// The global layer table (global_layer\global_layer.csv): one row per
// facility, found by its ID key and never parsed into columns.
#pragma once

#include <string>

namespace gsl {

// The longest facility name that the name columns can hold.
constexpr size_t kMaxFacilityNameLength = 61;

// ",%s,": the facility ID enclosed in commas.
std::string Id_Key(const std::string& id);
// The facility name as the first three columns: its first two underscores
// turned into commas, and ",," or "," appended when it holds none or one.
std::string Name_Columns(const std::string& facility_name);
// The 21-column row of a facility, with its line end.
std::string Facility_Row(const std::string& facility_name, const std::string& country,
                         const std::string& city, const std::string& display_name,
                         const std::string& id, double lat, double lon, int altitude,
                         double heading);

// What GSL_Add_CSV checks before it reads the file: a usable ID, a name
// that the name columns hold and values that fit a column of `path`. False,
// with the reason set, otherwise. CSV_Id_Usable is the check of
// GSL_Remove_CSV: an ID that no row can hold would find nothing and report
// success.
bool CSV_Row_Usable(const std::string& path, const std::string& facility_name,
                    const std::string& country, const std::string& city,
                    const std::string& display_name, const std::string& id);
bool CSV_Id_Usable(const std::string& path, const std::string& id);

// GSL_Add_CSV and GSL_Remove_CSV.
int Add_CSV(const std::string& path, const std::string& facility_name, const std::string& country,
            const std::string& city, const std::string& display_name, const std::string& id,
            double lat, double lon, int altitude, double heading);
int Remove_CSV(const std::string& path, const std::string& id);

}  // namespace gsl
