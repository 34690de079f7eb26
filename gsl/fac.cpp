// FAC records and the install driver. The driver runs every edit that the
// record asks for, in a fixed order (scenery library, quick-combat
// locations, global layer table), whatever the earlier ones gave, and counts
// the edits that succeeded.
#include "gsl/toolkit/fac.h"

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/arguments.h"
#include "gsl/internal/line_edit.h"
#include "gsl/toolkit/global_layer.h"
#include "gsl/toolkit/placement.h"
#include "gsl/toolkit/qclocations.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"

namespace gsl {

namespace {

constexpr size_t kRequiredLines = 12;  // the terrain name of line 13 may be missing
constexpr size_t kRecordLines = 13;
constexpr double kMetresPerFoot = 0.3048;
constexpr const char* kDefaultTerrain = "CFS3Europe";

}  // namespace

std::vector<std::string> FAC_Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    if (end == bytes.size()) break;
    const bool cr_lf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
    at = end + (cr_lf ? 2 : 1);
  }
  return lines;
}

bool Parse_FAC_Text(const std::string& bytes, FAC_Record& record, FAC_Fault& fault) {
  const auto refuse = [&](int number, std::string reason, bool invalid_value = false) {
    fault.line = number;
    fault.reason = std::move(reason);
    fault.invalid_value = invalid_value;
    return false;
  };
  // The driver reads 8-bit text; a record saved as UTF-16 or UTF-32 is none.
  if (bytes.compare(0, 4, std::string("\xFF\xFE\0\0", 4)) == 0 ||
      bytes.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0) {
    return refuse(1, "a UTF-32 byte-order mark; save the record as plain 8-bit text");
  }
  if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
    return refuse(1, "a UTF-16 byte-order mark; save the record as plain 8-bit text");
  }
  const std::vector<std::string> lines = FAC_Lines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find('\0') != std::string::npos) {
      return refuse(static_cast<int>(i) + 1, "a zero byte");
    }
  }
  // Each field stands on a line of its own; a longer line would not fit its
  // field, and the lines after it would fill the wrong fields.
  for (size_t i = 0; i < lines.size() && i < kRecordLines; ++i) {
    if (lines[i].size() > kMaxFacLine) {
      return refuse(static_cast<int>(i) + 1,
                    "longer than " + std::to_string(kMaxFacLine) + " characters");
    }
  }
  if (lines.size() < kRequiredLines) {
    return refuse(static_cast<int>(lines.size()) + 1,
                  "the record ends here; a FAC record has 13 lines (the terrain name of the last "
                  "may be left out)");
  }
  const auto at = [&](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  // The numbers of the position and placement: a line that holds none
  // would put the facility at 0, and one beyond its range would be written
  // as nonsense into the game's files.
  static const char* const kNumberNames[4] = {"latitude", "longitude", "altitude", "heading"};
  static bool (*const kChecks[4])(double) = {Valid_Latitude, Valid_Longitude, Valid_Altitude_Feet,
                                             Valid_Heading};
  for (size_t i = 0; i < 4; ++i) {
    const std::string& text = lines[8 + i];
    const char* end = nullptr;
    const double value = platform::Parse_Double(text.c_str(), &end);
    if (end == text.c_str()) {
      return refuse(static_cast<int>(9 + i),
                    std::string("the ") + kNumberNames[i] + " \"" + text + "\" is not a number");
    }
    const platform::Saved_Error before = platform::Save_Error();
    const bool in_range = kChecks[i](value);
    const std::string why = platform::Error();
    platform::Restore_Error(before);
    if (!in_range) return refuse(static_cast<int>(9 + i), why, true);
  }
  if (at(3).empty()) return refuse(4, "the facility ID is empty", true);
  if (at(5).empty()) return refuse(6, "the facility name is empty", true);
  FAC_Record r;
  r.CountryName = at(0);
  r.CityName = at(1);
  r.DisplayName = at(2);
  r.FacilityId = at(3);
  r.Reserved = at(4);
  r.FacilityName = at(5);
  r.QcFlag = platform::Parse_Int(at(6).c_str());
  r.CsvFlag = platform::Parse_Int(at(7).c_str());
  r.Latitude = platform::Parse_Double(at(8).c_str());
  r.Longitude = platform::Parse_Double(at(9).c_str());
  // Whole feet to whole metres, truncated toward zero.
  r.Altitude = static_cast<int32_t>(platform::Parse_Int(at(10).c_str()) * kMetresPerFoot);
  r.Heading = platform::Parse_Double(at(11).c_str());
  r.TerrainName = at(12).empty() ? kDefaultTerrain : at(12);
  record = r;
  return true;
}

namespace {
void Derive_Paths(FAC_Record& r, const std::string& game_folder) {
  const std::string folder = platform::With_Trailing_Separator(game_folder);
  r.LibraryPath = folder + "global_layer\\gsl.lib";
  r.QcLocationsPath = folder + "qclocations.xml";
  r.CsvPath = folder + "global_layer\\global_layer.csv";
}

// Why the driver does not read the record `name`, as a reason set.
bool Refuse_Record(const std::string& name, const FAC_Fault& fault) {
  return platform::Fail(
      fault.invalid_value ? platform::Error_Kind::Invalid_Value : platform::Error_Kind::Malformed,
      "the FAC record " + name + " line " + std::to_string(fault.line) + ": " + fault.reason);
}
}  // namespace

int Parse_FAC_Record(FAC_Record& record, const std::string& text, const std::string& game_folder,
                     const std::string& name) {
  FAC_Record r;
  FAC_Fault fault;
  if (!Parse_FAC_Text(text, r, fault)) return Refuse_Record(name, fault);
  Derive_Paths(r, game_folder);
  record = r;
  return 1;
}

int Read_FAC_Record(FAC_Record& record, const std::string& path, const std::string& game_folder) {
  if (!Check_Text_File(path)) return 0;
  const platform::File file = platform::File::Open_Read(path);
  if (!file.Is_Open()) return 0;
  // The record's lines are all that is read: 13 of at most 30 characters and
  // a CR LF each fit in this many bytes, and a longer line shows within them.
  std::string head(kRecordLines * (kMaxFacLine + 2) + 1, '\0');
  size_t got = 0;
  while (got < head.size()) {
    const size_t n = file.Read_At(static_cast<int64_t>(got), &head[got], head.size() - got);
    if (n == 0) break;
    got += n;
  }
  head.resize(got);
  FAC_Record r;
  FAC_Fault fault;
  if (!Parse_FAC_Text(head, r, fault)) return Refuse_Record(platform::Quoted(path), fault);
  Derive_Paths(r, game_folder);
  record = r;
  return 1;
}

int Add_FAC(const std::string& game_folder, const std::string& path) {
  FAC_Record r;
  if (!Read_FAC_Record(r, path, game_folder)) return 0;
  Step_Failures step;
  int result = step(Add_Facility(r.LibraryPath, r.FacilityName, r.FacilityId, r.Latitude,
                                 r.Longitude, r.Altitude, r.Heading));
  if (r.QcFlag != 0) {
    result += step(Add_QCLocation(r.QcLocationsPath, r.CountryName, r.CityName, r.FacilityId,
                                  r.TerrainName, r.Latitude, r.Longitude));
  }
  if (r.CsvFlag != 0) {
    result += step(Add_CSV(r.CsvPath, r.FacilityName, r.CountryName, r.CityName, r.DisplayName,
                           r.FacilityId, r.Latitude, r.Longitude, r.Altitude, r.Heading));
  }
  step.Report();
  return result;
}

int Remove_FAC(const std::string& game_folder, const std::string& path) {
  FAC_Record r;
  if (!Read_FAC_Record(r, path, game_folder)) return 0;
  Step_Failures step;
  int result =
      step(Remove_Facility(r.LibraryPath, r.FacilityName, r.FacilityId, r.Latitude, r.Longitude));
  if (r.QcFlag != 0) result += step(Remove_QCLocation(r.QcLocationsPath, r.CityName, r.FacilityId));
  if (r.CsvFlag != 0) result += step(Remove_CSV(r.CsvPath, r.FacilityId));
  // Last, once its city is gone: a country left without cities goes too.
  if (r.QcFlag != 0) result += step(Remove_QCCountry(r.QcLocationsPath, r.CountryName));
  step.Report();
  return result;
}

}  // namespace gsl

extern "C" {

GSL_API int GSL_Add_FAC(const char* game_folder, const char* fac_path) {
  if (!gsl::All_Given(game_folder, fac_path)) return gsl::Null_Argument("GSL_Add_FAC");
  return gsl::Exported(
      "GSL_Add_FAC",
      [&] { return gsl::Add_FAC(gsl::Caller_Path(game_folder), gsl::Caller_Path(fac_path)); },
      gsl::Result_Kind::Count);
}

GSL_API int GSL_Remove_FAC(const char* game_folder, const char* fac_path) {
  if (!gsl::All_Given(game_folder, fac_path)) return gsl::Null_Argument("GSL_Remove_FAC");
  return gsl::Exported(
      "GSL_Remove_FAC",
      [&] { return gsl::Remove_FAC(gsl::Caller_Path(game_folder), gsl::Caller_Path(fac_path)); },
      gsl::Result_Kind::Count);
}

}  // extern "C"
