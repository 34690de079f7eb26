// The FAC driver over several records: each of the three files is read
// once, every record's edit of it is made in memory, and it is written once.
// The files are independent of one another, so doing one file's edits before
// the next file's changes no byte; within a file the edits run in the order
// of the records, as the single-record driver makes them.
//
// The scenery library goes through Edit_Entries. The two text files are held
// as lines (as the text-mode reader gives them, each with its line feed):
// the quick-combat locations with what each line opens or closes, so that an
// edit walks the structure and not the text; the table's rows are dropped by
// the IDs between their commas, found by hashing, for all records in one
// pass.
#include "gsl/toolkit/fac_batch.h"

#include <algorithm>
#include <unordered_map>

#include "gsl/internal/api.h"
#include "gsl/internal/fac_texts.h"
#include "gsl/internal/line_edit.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/fac.h"
#include "gsl/toolkit/geo.h"
#include "gsl/toolkit/global_layer.h"
#include "gsl/toolkit/lookup.h"
#include "gsl/toolkit/placement.h"
#include "gsl/toolkit/qclocations.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/error.h"
#include "platform/lock.h"
#include "platform/path.h"
#include "platform/text.h"

namespace gsl {

namespace {

using namespace fac_texts;

// --- The batch ---

struct Record_Steps {
  // Stays false when the file could not be read or its text not parsed. Apply then skips the
  // record, and its reason sits in the library step alone.
  bool read = false;
  FAC_Record r;
  Step library, locations, table, country;
};

// Fills in the step outcomes of every record that was read, file by file. The step pointers and
// lambdas made here refer into records, so the vector must not be resized while this runs.
// Failures are kept in the steps, and the thread's error is cleared after each file that was
// worked on, so that one file's error is not taken for the next one's.
void Apply(bool adding, const FAC_Files& from, const FAC_Files& to,
           std::vector<Record_Steps>& records) {
  // The scenery library.
  std::vector<Entry_Edit> edits;
  // Maps an edit back to its record, since unread records get no edit. With records 0 and 2 read
  // and 1 not, owners is {0, 2}, so made[1] belongs to record 2.
  std::vector<size_t> owners;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].read) continue;
    const FAC_Record& r = records[i].r;
    Entry_Edit edit;
    edit.name = Tile_Gob_Name(r.Latitude, r.Longitude);
    const std::string tile = edit.name;
    if (adding) {
      // Called later, from Edit_Entries, so it keeps its own copy of the tile name while edit
      // itself is moved into the vector. The record is held by reference.
      edit.edit = [&r, tile](const std::string* gob, std::string& edited) {
        // A tile the library lacks starts as an empty tile gob.
        std::string empty;
        if (gob == nullptr) {
          empty = Empty_Tile_Gob(tile);
          gob = &empty;
        }
        if (Add_Facility_To_Gob_Bytes(*gob, edited, r.FacilityName, r.FacilityId, r.Latitude,
                                      r.Longitude, r.Altitude, r.Heading)) {
          return true;
        }
        // Saved first, because Set_Error replaces the reason that the new message quotes. Without
        // a kind of its own the failure counts as Malformed.
        const platform::Saved_Error why = platform::Save_Error();
        platform::Set_Error(
            "cannot place " + platform::Quoted(r.FacilityId) + " in the tile " + tile +
                (why.text.empty() ? "" : ": " + why.text),
            why.kind == platform::Error_Kind::None ? platform::Error_Kind::Malformed : why.kind,
            why.system_code);
        return false;
      };
    } else {
      const std::string& library = to.library;
      edit.edit = [&r, &library, tile](const std::string* gob, std::string& edited) {
        // As GSL_Remove_Facility says it: the tile is not there to take out.
        if (gob == nullptr) {
          return platform::Fail(
              platform::Error_Kind::Not_Found,
              platform::Quoted(library) + " has no entry " + platform::Quoted(tile));
        }
        return Remove_Facility_From_Gob_Bytes(*gob, edited, r.FacilityName, r.FacilityId);
      };
    }
    edits.push_back(std::move(edit));
    owners.push_back(i);
  }
  // Without edits the call is still made when source and destination differ, as the destination is
  // a file of its own.
  if (!edits.empty() || from.library != to.library) {
    std::vector<int> made;
    std::vector<platform::Saved_Error> reasons;
    Edit_Entries(from.library, to.library, edits, made, Scratch().gob1, &reasons);
    for (size_t e = 0; e < edits.size(); ++e) {
      Step& step = records[owners[e]].library;
      step.result = made[e];
      if (made[e] == 0) {
        step.why = reasons[e];
        // A failed step needs a text: Run recognises the first reason by its text not being empty.
        if (step.why.text.empty()) step.why = {"a step failed", platform::Error_Kind::Io, 0};
      }
    }
    platform::Clear_Error();
  }

  // The quick-combat locations.
  Game_Text locations(from.locations, to.locations);
  const bool any_qc = std::any_of(records.begin(), records.end(),
                                  [](const Record_Steps& s) { return s.read && s.r.QcFlag != 0; });
  std::vector<Step*> qc_done;
  if (any_qc || from.locations != to.locations) {
    std::unique_ptr<QC_Lines_Held> held;
    // Gives the one set of held lines that all records edit, built at the first call, so a later
    // record sees what the earlier ones changed. It is null when the file cannot be loaded, and
    // the error is then left for Failed_Step to take.
    const auto file = [&]() -> QC_Lines_Held* {
      if (!locations.Load()) return nullptr;
      if (!held) held = std::make_unique<QC_Lines_Held>(locations.Lines());
      return held.get();
    };
    // A separate destination has the source loaded even if no record passes its checks. The error
    // is put back afterwards, so a failed load here is not charged to a step that did not ask for
    // the lines.
    if (from.locations != to.locations) {
      const platform::Saved_Error before = platform::Save_Error();
      file();
      platform::Restore_Error(before);
    }
    for (Record_Steps& s : records) {
      if (!s.read || s.r.QcFlag == 0) continue;
      const FAC_Record& r = s.r;
      if (adding) {
        QC_Lines_Held* lines = nullptr;
        // The order matters: the values are checked before the file is loaded, and the lines are
        // touched only after both succeed. When Add returns false, QC_No_Place decides: if it
        // returns true the step still counts as done, otherwise it fails.
        if (!QC_Location_Usable(to.locations, r.CountryName, r.CityName, r.FacilityId,
                                r.TerrainName) ||
            (lines = file()) == nullptr ||
            (!lines->Add(r.CountryName, r.CityName,
                         QC_Lines_Of(r.CountryName, r.CityName, r.FacilityId, r.TerrainName,
                                     r.Latitude, r.Longitude)) &&
             !QC_No_Place(to.locations))) {
          s.locations = Failed_Step();
        } else {
          s.locations = Done_Step();
        }
        qc_done.push_back(&s.locations);
      } else {
        QC_Lines_Held* lines = nullptr;
        if (!QC_Removal_Usable(to.locations, r.CityName, r.FacilityId) ||
            (lines = file()) == nullptr) {
          s.locations = Failed_Step();
        } else {
          // The ID goes in with its quotes, so that as text "F1" is not a part of "F10".
          lines->Remove_Location(r.CityName, "\"" + r.FacilityId + "\"");
          s.locations = Done_Step();
        }
        // Last, once its city is gone: a country left without cities goes too.
        if (!QC_Country_Usable(to.locations, r.CountryName) || (lines = file()) == nullptr) {
          s.country = Failed_Step();
        } else {
          lines->Remove_Country(r.CountryName);
          s.country = Done_Step();
        }
        qc_done.push_back(&s.locations);
        qc_done.push_back(&s.country);
      }
    }
    std::vector<std::string> texts;
    // Texts are built only if some edit changed the lines; otherwise Write gets null in place of
    // new lines.
    if (held && held->Rewritten_At_All()) texts = held->Texts();
    // One write carries the edits of all records, so if it fails, every step that had succeeded
    // becomes a failure with the write's reason. Steps that failed earlier keep their own.
    if (!locations.Write(held && held->Rewritten_At_All() ? &texts : nullptr)) {
      const platform::Saved_Error why = platform::Save_Error();
      for (Step* step : qc_done) {
        if (step->result != 0) *step = Step{0, why};
      }
    }
    platform::Clear_Error();
  }

  // The global layer table.
  Game_Text table(from.table, to.table);
  const bool any_csv = std::any_of(records.begin(), records.end(), [](const Record_Steps& s) {
    return s.read && s.r.CsvFlag != 0;
  });
  if (any_csv || from.table != to.table) {
    if (from.table != to.table) {
      const platform::Saved_Error before = platform::Save_Error();
      table.Load();
      platform::Restore_Error(before);
    }
    std::vector<std::string> ids, rows;
    std::vector<Step*> done;
    for (Record_Steps& s : records) {
      if (!s.read || s.r.CsvFlag == 0) continue;
      const FAC_Record& r = s.r;
      // An addition checks every text column of its row, a removal only the ID it searches by.
      const bool usable = adding ? CSV_Row_Usable(to.table, r.FacilityName, r.CountryName,
                                                  r.CityName, r.DisplayName, r.FacilityId)
                                 : CSV_Id_Usable(to.table, r.FacilityId);
      if (!usable || !table.Load()) {
        s.table = Failed_Step();
        continue;
      }
      s.table = Done_Step();
      done.push_back(&s.table);
      // Only successful steps get here, which keeps ids[k] and rows[k] on the same step as
      // Table_After requires. For a removal rows stays empty, and that is how Table_After knows to
      // append nothing.
      ids.push_back(r.FacilityId);
      if (adding) {
        rows.push_back(Facility_Row(r.FacilityName, r.CountryName, r.CityName, r.DisplayName,
                                    r.FacilityId, r.Latitude, r.Longitude, r.Altitude, r.Heading));
      }
    }
    std::vector<std::string> after;
    if (!done.empty()) after = Table_After(table.Lines(), ids, rows);
    if (!table.Write(done.empty() ? nullptr : &after)) {
      const platform::Saved_Error why = platform::Save_Error();
      // No test of the result is needed, as done holds successful steps only.
      for (Step* step : done) *step = Step{0, why};
    }
    platform::Clear_Error();
  }
}

// Runs the batch over records that were read (or not) into `records`.
int Run(bool adding, const FAC_Files& from, const FAC_Files& to, std::vector<Record_Steps>& records,
        std::vector<int>& results) {
  Apply(adding, from, to, records);
  platform::Saved_Error first;
  int total = 0;
  results.assign(records.size(), 0);
  for (size_t i = 0; i < records.size(); ++i) {
    Record_Steps& s = records[i];
    std::vector<const Step*> steps;
    if (s.read) {
      steps.push_back(&s.library);
      // The order of the steps decides which reason is reported first. A removal lists the country
      // after the table, although Apply handles it together with the locations. With both flags
      // set, an addition can count up to 3 and a removal up to 4.
      if (adding) {
        if (s.r.QcFlag != 0) steps.push_back(&s.locations);
        if (s.r.CsvFlag != 0) steps.push_back(&s.table);
      } else {
        if (s.r.QcFlag != 0) steps.push_back(&s.locations);
        if (s.r.CsvFlag != 0) steps.push_back(&s.table);
        if (s.r.QcFlag != 0) steps.push_back(&s.country);
      }
    } else {
      // The library step was never run here, so it adds 0 and brings the reason for not reading
      // the record.
      steps.push_back(&s.library);
    }
    for (const Step* step : steps) {
      results[i] += step->result;
      if (step->result == 0 && first.text.empty()) first = step->why;
    }
    total += results[i];
  }
  platform::Clear_Error();
  // Leaves the thread with the reason of the first failed step in record order, even when other
  // steps succeeded and the total is above zero.
  if (!first.text.empty()) platform::Restore_Error(first);
  return total;
}

const char* What(bool adding) {
  return adding ? "installing the facilities" : "removing the facilities";
}

// unread[i], where given, is why record i could not be read at all.
int Apply_Texts(bool adding, const FAC_Files& from, const FAC_Files& to,
                const std::vector<std::string>& texts, std::vector<int>& results,
                const std::vector<std::string>& names,
                const std::vector<platform::Saved_Error>& unread = {}) {
  std::vector<Record_Steps> records(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    // An empty text means that record i was read. A record that was not is left out of parsing,
    // and the others go on.
    if (i < unread.size() && !unread[i].text.empty()) {
      records[i].library.why = unread[i];
      continue;
    }
    // Only names the record in messages, counting from one: without a name, index 2 becomes
    // "number 3".
    const std::string name =
        i < names.size() ? platform::Quoted(names[i]) : "number " + std::to_string(i + 1);
    records[i].read = Parse_FAC_Record(records[i].r, texts[i], std::string(), name) != 0;
    if (!records[i].read) records[i].library.why = platform::Save_Error();
    platform::Clear_Error();
  }
  return Run(adding, from, to, records, results);
}

int Records_Of_Folder(bool adding, const std::string& game_folder,
                      const std::vector<std::string>& paths, std::vector<int>& results) {
  // Set before the guarded body, so the caller has a zero for each path even when the scratch
  // session fails and the body returns early.
  results.assign(paths.size(), 0);
  return Exported(
      What(adding),
      [&] {
        Scratch_Session scratch;
        if (!scratch.Ok()) return 0;
        std::vector<std::string> texts(paths.size());
        std::vector<platform::Saved_Error> unread(paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
          // An unreadable file costs only its own record. The error is cleared each time so that
          // it cannot be mistaken for the next file's.
          if (!platform::Read_Whole_File(paths[i], texts[i])) unread[i] = platform::Save_Error();
          platform::Clear_Error();
        }
        // Source and destination are the same here, so the game's files are edited in place, and a
        // file no record needs is left alone.
        const FAC_Files files = FAC_Files_Of(game_folder);
        return Apply_Texts(adding, files, files, texts, results, paths, unread);
      },
      Result_Kind::Count);
}

}  // namespace

// The separator is added first, so a folder given with or without one leads to the same three
// paths.
FAC_Files FAC_Files_Of(const std::string& game_folder) {
  const std::string folder = platform::With_Trailing_Separator(game_folder);
  return FAC_Files{folder + "global_layer\\gsl.lib", folder + "qclocations.xml",
                   folder + "global_layer\\global_layer.csv"};
}

// Takes the records as texts already in memory, and from may differ from to. As in
// Records_Of_Folder, results is sized before anything can fail.
int Apply_FAC_Texts(bool adding, const FAC_Files& from, const FAC_Files& to,
                    const std::vector<std::string>& texts, std::vector<int>& results,
                    const std::vector<std::string>& names) {
  results.assign(texts.size(), 0);
  return Exported(
      What(adding),
      [&] {
        Scratch_Session scratch;
        if (!scratch.Ok()) return 0;
        return Apply_Texts(adding, from, to, texts, results, names);
      },
      Result_Kind::Count);
}

int Add_FAC_Records(const std::string& game_folder, const std::vector<std::string>& fac_paths,
                    std::vector<int>& results) {
  return Records_Of_Folder(true, game_folder, fac_paths, results);
}

int Remove_FAC_Records(const std::string& game_folder, const std::vector<std::string>& fac_paths,
                       std::vector<int>& results) {
  return Records_Of_Folder(false, game_folder, fac_paths, results);
}

}  // namespace gsl
