// FAC records: the text file of one facility to install, and the driver that
// installs it into the game's files and removes it again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gsl {

struct FAC_Record {
  std::string CountryName;
  std::string CityName;
  std::string DisplayName;
  std::string FacilityId;
  std::string Reserved;  // read and passed to nothing
  std::string FacilityName;
  int32_t QcFlag = 0;   // non-zero: an airbase line in the quick-combat locations
  int32_t CsvFlag = 0;  // non-zero: a row in the global layer table
  double Latitude = 0;
  double Longitude = 0;
  int32_t Altitude = 0;  // whole metres
  double Heading = 0;
  std::string LibraryPath;
  std::string QcLocationsPath;
  std::string CsvPath;
  std::string TerrainName;
};

// The longest line of a FAC record, without its line end.
constexpr size_t kMaxFacLine = 30;

// The lines of a FAC record text as the driver reads them, without their
// line ends: LF, CR LF and a CR alone each end a line; a last line without
// a line end counts.
std::vector<std::string> FAC_Lines(const std::string& bytes);

// Reads the fields of a FAC record text into `record` (the paths are left
// empty). False, with the reason and the 1-based number of the line it
// concerns in `fault`, for a text the driver does not take: a byte-order
// mark, a zero byte, a line longer than 30 characters among the first 13,
// fewer than 12 lines, a latitude, longitude, altitude or heading that is no
// number or lies beyond its range (Valid_Latitude and the others of
// arguments.h), or an empty facility ID or name. The driver and the package checker
// both read records through it, so that they never disagree.
struct FAC_Fault {
  std::string reason;
  int line = 0;
  bool invalid_value = false;  // a number out of range or an empty name, not a malformed text
};
bool Parse_FAC_Text(const std::string& bytes, FAC_Record& record, FAC_Fault& fault);

// Reads the FAC record file into `record` and derives the game file paths
// from `game_folder`. 1 when read; 0, with `record` untouched and the reason
// (file and line) set, when the file cannot be read or Parse_FAC_Text
// refuses it.
int Read_FAC_Record(FAC_Record& record, const std::string& path, const std::string& game_folder);
// The same from the record's text in memory, read as the file would be;
// the reason names the record as `name` (a quoted path, or its place in a
// batch).
int Parse_FAC_Record(FAC_Record& record, const std::string& text, const std::string& game_folder,
                     const std::string& name);

// GSL_Add_FAC and GSL_Remove_FAC: the count of the edits that succeeded.
int Add_FAC(const std::string& game_folder, const std::string& path);
int Remove_FAC(const std::string& game_folder, const std::string& path);

}  // namespace gsl
