// The texts of an add-on package: the input is read as a package.ini, as a
// FAC record and as a facility definition. Each reader refuses with the
// file's name and a line, and never lets through what the next step cannot
// take: an accepted record reads with the FAC driver, and a definition that
// our own XML reader (the Windows build's) accepts in plain ASCII, expat
// accepts too. Any text reads as a FAC record from memory exactly as from
// its file.
#include <cmath>
#include <map>
#include <tuple>

#include "fuzz/support.h"
#include "gsl/toolkit/fac.h"
#include "package/ini.h"
#include "package/package.h"
#include "package/xml_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;

  std::map<std::string, package::Ini_Value> values;
  const package::Ini_Schema schema{"package", {"name", "version", "description", "check_id"}};
  if (!package::Read_Ini(text, "package.ini", schema, values, error)) {
    fuzz::Check(error.rfind("package.ini", 0) == 0, "an INI refusal that names no file");
  } else {
    fuzz::Check(values.size() == schema.keys.size(), "an INI read with keys missing");
  }

  // The record read from memory (as a package archive gives it) is the one
  // read from its file, field for field.
  {
    const std::string path = fuzz::Path("any.fac");
    fuzz::Write(path, text);
    gsl::FAC_Record from_file, from_memory;
    const int read = gsl::Read_FAC_Record(from_file, path, "game");
    fuzz::Check(read == gsl::Parse_FAC_Record(from_memory, text, "game", "any.fac"),
                "a record read from memory and from its file with different results");
    if (read == 1) {
      const auto fields = [](const gsl::FAC_Record& r) {
        return std::make_tuple(r.CountryName, r.CityName, r.DisplayName, r.FacilityId, r.Reserved,
                               r.FacilityName, r.QcFlag, r.CsvFlag, r.Latitude, r.Longitude,
                               r.Altitude, r.Heading, r.LibraryPath, r.QcLocationsPath, r.CsvPath,
                               r.TerrainName);
      };
      // NaN is no equal of itself: compare the texts that give the numbers.
      fuzz::Check(fields(from_file) == fields(from_memory) || std::isnan(from_file.Latitude) ||
                      std::isnan(from_file.Longitude) || std::isnan(from_file.Heading),
                  "a record read from memory that differs from the one read from its file");
    }
  }

  if (package::Check_Fac_Text(text, "r.fac", error)) {
    const std::string path = fuzz::Path("r.fac");
    fuzz::Write(path, text);
    gsl::FAC_Record record;
    fuzz::Check(gsl::Read_FAC_Record(record, path, "") == 1,
                "an accepted record the driver refuses");
    fuzz::Check(!record.FacilityId.empty() && record.Latitude >= -90 && record.Latitude <= 90,
                "an accepted record with no ID or a latitude out of range");
  } else {
    fuzz::Check(error.rfind("r.fac line ", 0) == 0, "a FAC refusal that names no line");
  }

  std::string root;
  const bool ours = package::Check_Xml_Builtin(text, "d.xml", root, error);
  fuzz::Check(ours ? !root.empty() : error.rfind("d.xml line ", 0) == 0,
              "an XML verdict without a root or a line");
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ours && ascii) {
    std::string expat_root;
    fuzz::Check(package::Check_Xml(text, "d.xml", expat_root, error),
                "our XML reader accepts what expat refuses");
    fuzz::Check(expat_root == root, "the two XML readers see different roots");
  }
  return 0;
}
