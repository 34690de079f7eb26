// The FAC driver over several records: every placement in the scenery
// library is planned first and the library written once; the quick-combat
// locations and the global layer table, small text files, are then edited
// record by record, as the single-record driver does. The three files are
// independent of one another, so doing one file's edits before the next
// file's changes no byte.
#include "gsl/internal/fac_batch.h"

#include "gsl/internal/api.h"
#include "gsl/internal/container.h"
#include "gsl/internal/fac.h"
#include "gsl/internal/geo.h"
#include "gsl/internal/global_layer.h"
#include "gsl/internal/placement.h"
#include "gsl/internal/qclocations.h"
#include "gsl/internal/scratch.h"
#include "platform/path.h"

namespace gsl {

namespace {

std::string Library_Of(const std::string& game_folder) {
  return platform::With_Trailing_Separator(game_folder) + "global_layer\\gsl.lib";
}

// Reads every record; results[i] stays 0 for one that cannot be read.
std::vector<FAC_Record> Read_All(const std::string& game_folder,
                                 const std::vector<std::string>& paths, std::vector<bool>& read,
                                 Step_Failures& step) {
  std::vector<FAC_Record> records(paths.size());
  read.assign(paths.size(), false);
  for (size_t i = 0; i < paths.size(); ++i) {
    read[i] = Read_FAC_Record(records[i], paths[i], game_folder) != 0;
    if (!read[i]) {
      if (platform::Error().empty()) {
        platform::Set_Error("cannot read the FAC record " + platform::Quoted(paths[i]));
      }
      step(0);
    }
  }
  return records;
}

// Runs the library edits in one rewrite and adds each one's result to that
// of the record it belongs to.
void Edit_Library(const std::string& game_folder, const std::vector<Entry_Edit>& edits,
                  const std::vector<size_t>& owners, std::vector<int>& results,
                  Step_Failures& step) {
  if (edits.empty()) return;
  std::vector<int> made;
  Edit_Entries(Library_Of(game_folder), edits, made);
  bool failed = false;
  for (size_t e = 0; e < edits.size(); ++e) {
    results[owners[e]] += made[e];
    failed = failed || made[e] == 0;
  }
  step(failed ? 0 : 1);
}

int Sum(const std::vector<int>& results) {
  int total = 0;
  for (const int r : results) total += r;
  return total;
}

// The library edit of each record that was read, made by `edit_of(record,
// tile)`, run in one rewrite.
template <typename Edit_Of>
void Edit_Library_For(const std::string& game_folder, const std::vector<FAC_Record>& records,
                      const std::vector<bool>& read, Edit_Of edit_of, std::vector<int>& results,
                      Step_Failures& step) {
  std::vector<Entry_Edit> edits;
  std::vector<size_t> owners;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!read[i]) continue;
    Entry_Edit edit;
    edit.name = Tile_Gob_Name(records[i].Latitude, records[i].Longitude);
    edit.edit = edit_of(records[i], edit.name);
    edits.push_back(std::move(edit));
    owners.push_back(i);
  }
  Edit_Library(game_folder, edits, owners, results, step);
}

// Runs the driver over the records at `fac_paths` as the routine `what`:
// `body(records, read, step)` makes the edits of every record that was read.
template <typename Body>
int Run_Records(const char* what, const std::string& game_folder,
                const std::vector<std::string>& fac_paths, std::vector<int>& results, Body body) {
  results.assign(fac_paths.size(), 0);
  return Exported(
      what,
      [&] {
        Scratch_Session scratch;
        if (!scratch.Ok()) return 0;
        Step_Failures step;
        std::vector<bool> read;
        const std::vector<FAC_Record> records = Read_All(game_folder, fac_paths, read, step);
        body(records, read, step);
        step.Report();
        return Sum(results);
      },
      Result_Kind::Count);
}

}  // namespace

int Add_FAC_Records(const std::string& game_folder, const std::vector<std::string>& fac_paths,
                    std::vector<int>& results) {
  return Run_Records(
      "installing the facilities", game_folder, fac_paths, results,
      [&](const std::vector<FAC_Record>& records, const std::vector<bool>& read,
          Step_Failures& step) {
        Edit_Library_For(
            game_folder, records, read,
            [](const FAC_Record& r, const std::string& tile) {
              return [&r, tile](const std::string* gob, std::string& edited) {
                // A tile the library lacks starts as an empty tile gob.
                std::string empty;
                if (gob == nullptr) {
                  empty = Empty_Tile_Gob(tile);
                  gob = &empty;
                }
                if (Add_Facility_To_Gob_Bytes(*gob, edited, r.FacilityName, r.FacilityId,
                                              r.Latitude, r.Longitude, r.Altitude, r.Heading)) {
                  return true;
                }
                const platform::Saved_Error why = platform::Save_Error();
                platform::Set_Error("cannot place " + platform::Quoted(r.FacilityId) +
                                        " in the tile " + tile + ": " + why.text,
                                    why.kind, why.system_code);
                return false;
              };
            },
            results, step);
        for (size_t i = 0; i < records.size(); ++i) {
          if (!read[i]) continue;
          const FAC_Record& r = records[i];
          if (r.QcFlag != 0) {
            results[i] +=
                step(Add_QCLocation(r.QcLocationsPath, r.CountryName, r.CityName, r.FacilityId,
                                    r.TerrainName, r.Latitude, r.Longitude));
          }
          if (r.CsvFlag != 0) {
            results[i] +=
                step(Add_CSV(r.CsvPath, r.FacilityName, r.CountryName, r.CityName, r.DisplayName,
                             r.FacilityId, r.Latitude, r.Longitude, r.Altitude, r.Heading));
          }
        }
      });
}

int Remove_FAC_Records(const std::string& game_folder, const std::vector<std::string>& fac_paths,
                       std::vector<int>& results) {
  return Run_Records(
      "removing the facilities", game_folder, fac_paths, results,
      [&](const std::vector<FAC_Record>& records, const std::vector<bool>& read,
          Step_Failures& step) {
        Edit_Library_For(
            game_folder, records, read,
            [](const FAC_Record& r, const std::string& tile) {
              return [&r, tile](const std::string* gob, std::string& edited) {
                if (gob == nullptr) {
                  platform::Set_Error("the scenery library has no tile " + tile + " holding " +
                                          platform::Quoted(r.FacilityId),
                                      platform::Error_Kind::Not_Found);
                  return false;
                }
                return Remove_Facility_From_Gob_Bytes(*gob, edited, r.FacilityName, r.FacilityId);
              };
            },
            results, step);
        for (size_t i = 0; i < records.size(); ++i) {
          if (!read[i]) continue;
          const FAC_Record& r = records[i];
          if (r.QcFlag != 0) {
            results[i] += step(Remove_QCLocation(r.QcLocationsPath, r.CityName, r.FacilityId));
          }
          if (r.CsvFlag != 0) results[i] += step(Remove_CSV(r.CsvPath, r.FacilityId));
          // Last, once its city is gone: a country left without cities goes too.
          if (r.QcFlag != 0) {
            results[i] += step(Remove_QCCountry(r.QcLocationsPath, r.CountryName));
          }
        }
      });
}

}  // namespace gsl
