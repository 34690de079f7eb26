// FAC records and the install driver. The driver runs every edit that the
// record asks for, in a fixed order (scenery library, quick-combat
// locations, global layer table), whatever the earlier ones gave, and counts
// the edits that succeeded.
#include "gsl/internal/fac.h"

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/global_layer.h"
#include "gsl/internal/line_edit.h"
#include "gsl/internal/placement.h"
#include "gsl/internal/qclocations.h"
#include "gsl/internal/text_helpers.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"

namespace gsl {

namespace {

constexpr int kRequiredLines = 12;  // the terrain name of line 13 may be missing
constexpr int kRecordLines = 13;
constexpr double kMetresPerFoot = 0.3048;
constexpr const char* kDefaultTerrain = "CFS3Europe";

}  // namespace

int Parse_FAC_Record(FAC_Record& record, const std::string& text, const std::string& game_folder) {
  // As the file check takes it: plain 8-bit text, no UTF-16 or UTF-32.
  if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0 ||
      text.find('\0') != std::string::npos) {
    return 0;
  }
  // Each field stands on a line of its own; a longer line would not fit its
  // field, and the lines after it would fill the wrong fields. A line is read
  // as text mode reads it: up to its LF, a CR LF read as LF.
  std::string lines[kRecordLines];
  int count = 0;
  size_t at = 0;
  while (count < kRecordLines && at < text.size()) {
    std::string line;
    while (at < text.size()) {
      char c = text[at++];
      if (c == '\r' && at < text.size() && text[at] == '\n') c = text[at++];
      line += c;
      if (c == '\n') break;
    }
    if (line.back() == '\n') line.pop_back();
    if (line.size() > kMaxFacLine) return 0;
    Strip_Line_End(line);
    lines[count++] = line;
  }
  if (count < kRequiredLines) return 0;

  FAC_Record r;
  r.CountryName = lines[0];
  r.CityName = lines[1];
  r.DisplayName = lines[2];
  r.FacilityId = lines[3];
  r.Reserved = lines[4];
  r.FacilityName = lines[5];
  r.QcFlag = platform::Parse_Int(lines[6].c_str());
  r.CsvFlag = platform::Parse_Int(lines[7].c_str());
  r.Latitude = platform::Parse_Double(lines[8].c_str());
  r.Longitude = platform::Parse_Double(lines[9].c_str());
  // Whole feet to whole metres, truncated toward zero.
  r.Altitude = static_cast<int32_t>(platform::Parse_Int(lines[10].c_str()) * kMetresPerFoot);
  r.Heading = platform::Parse_Double(lines[11].c_str());
  r.TerrainName = lines[12].empty() ? kDefaultTerrain : lines[12];
  const std::string folder = platform::With_Trailing_Separator(game_folder);
  r.LibraryPath = folder + "global_layer\\gsl.lib";
  r.QcLocationsPath = folder + "qclocations.xml";
  r.CsvPath = folder + "global_layer\\global_layer.csv";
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
  return Parse_FAC_Record(record, head, game_folder);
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
