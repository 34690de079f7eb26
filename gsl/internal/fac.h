// FAC records: the text file of one facility to install, and the driver that
// installs it into the game's files and removes it again.
#pragma once

#include <cstdint>
#include <string>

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

// Reads the FAC record file into `record` and derives the game file paths
// from `game_folder`. 1 when read; 0, with `record` untouched, when the file
// cannot be opened, ends before line 12 or has a line longer than 30
// characters among its first 13.
int Read_FAC_Record(FAC_Record& record, const std::string& path, const std::string& game_folder);
// The same from the record's text in memory, read as the file would be
// (no reason is set for a text it cannot read).
int Parse_FAC_Record(FAC_Record& record, const std::string& text, const std::string& game_folder);

// GSL_Add_FAC and GSL_Remove_FAC: the count of the edits that succeeded.
int Add_FAC(const std::string& game_folder, const std::string& path);
int Remove_FAC(const std::string& game_folder, const std::string& path);

}  // namespace gsl
