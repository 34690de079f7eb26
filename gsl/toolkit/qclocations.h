// The quick-combat locations file (qclocations.xml): countries holding
// cities holding airbase lines, edited as lines.
#pragma once

#include <string>

namespace gsl {

// Degree texts "%s%d*%d'%0.4f": hemisphere letter, whole degrees, whole
// minutes and seconds of the absolute value ("N54*37'30.0000").
std::string Lat_Degree_Text(double lat);
std::string Lon_Degree_Text(double lon);

// The longest facility ID that the quoted ID and the ID key can hold.
constexpr size_t kMaxIdLength = 61;

// What GSL_Add_QCLocation checks before it reads the file: an ID that the
// quoted ID can hold and values that fit an attribute of `path`. False,
// with the reason set, otherwise. QC_Removal_Usable and QC_Country_Usable are
// the checks of GSL_Remove_QCLocation and GSL_Remove_QCCountry: a name that
// no line can hold would find nothing and report success.
bool QC_Location_Usable(const std::string& path, const std::string& country,
                        const std::string& city, const std::string& id, const std::string& terrain);
bool QC_Removal_Usable(const std::string& path, const std::string& city, const std::string& id);
bool QC_Country_Usable(const std::string& path, const std::string& country);
// GSL_Add_QCLocation's refusal of a file with nowhere to put the airbase:
// false, with the reason set.
bool QC_No_Place(const std::string& path);

// The lines that GSL_Add_QCLocation writes, each with its line end, and the
// quoted ID by which it knows the airbase's line.
struct QC_Lines {
  std::string country_opening, city_opening, airbase, city_closing, country_closing, quoted_id;
};
QC_Lines QC_Lines_Of(const std::string& country, const std::string& city, const std::string& id,
                     const std::string& terrain, double lat, double lon);

// GSL_Add_QCLocation, GSL_Remove_QCLocation and GSL_Remove_QCCountry.
int Add_QCLocation(const std::string& path, const std::string& country, const std::string& city,
                   const std::string& id, const std::string& terrain, double lat, double lon);
int Remove_QCLocation(const std::string& path, const std::string& city, const std::string& id);
int Remove_QCCountry(const std::string& path, const std::string& country);

}  // namespace gsl
