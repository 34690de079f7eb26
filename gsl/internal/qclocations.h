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

// GSL_Add_QCLocation, GSL_Remove_QCLocation and GSL_Remove_QCCountry.
int Add_QCLocation(const std::string& path, const std::string& country, const std::string& city,
                   const std::string& id, const std::string& terrain, double lat, double lon);
int Remove_QCLocation(const std::string& path, const std::string& city, const std::string& id);
int Remove_QCCountry(const std::string& path, const std::string& country);

// The airbase line that GSL_Add_QCLocation writes for the facility, with
// its line end.
std::string QC_Airbase_Line(const std::string& id, const std::string& terrain, double lat,
                            double lon);

}  // namespace gsl
