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
#include "gsl/internal/fac_batch.h"

#include <algorithm>
#include <unordered_map>

#include "gsl/internal/api.h"
#include "gsl/internal/container.h"
#include "gsl/internal/fac.h"
#include "gsl/internal/geo.h"
#include "gsl/internal/global_layer.h"
#include "gsl/internal/line_edit.h"
#include "gsl/internal/lookup.h"
#include "gsl/internal/placement.h"
#include "gsl/internal/qclocations.h"
#include "gsl/internal/scratch.h"
#include "gsl/internal/text_helpers.h"
#include "platform/error.h"
#include "platform/lock.h"
#include "platform/path.h"
#include "platform/text.h"

namespace gsl {

namespace {

// One edit of a record: its result and, for a failure, why.
struct Step {
  int result = 0;
  platform::Saved_Error why;
};

// A step that failed with the thread's reason, which it takes.
Step Failed_Step() {
  Step step;
  step.why = platform::Save_Error();
  if (step.why.text.empty()) step.why = {"a step failed", platform::Error_Kind::Io, 0};
  platform::Clear_Error();
  return step;
}
Step Done_Step() {
  platform::Clear_Error();
  Step step;
  step.result = 1;
  return step;
}

// A text file of the game held for the batch: read once from its source
// (after the destination's edit lock is taken), written once.
class Game_Text {
 public:
  Game_Text(const std::string& from, const std::string& to) : from_(from), to_(to) {}
  // Reads the source the first time; false, with the reason set, when it
  // cannot be read or is no plain text.
  bool Load() {
    if (!tried_) {
      tried_ = true;
      const platform::Saved_Error before = platform::Save_Error();
      platform::Clear_Error();
      ok_ = platform::Lock_For_Edit(to_) && platform::Read_Whole_File(from_, raw_);
      if (ok_) {
        const std::string fault = Text_Fault(raw_);
        if (!fault.empty()) {
          ok_ = platform::Fail(platform::Quoted(from_) + " is not a plain text file: " + fault);
        }
      }
      reason_ = platform::Save_Error();
      platform::Restore_Error(before);
    }
    if (!ok_) platform::Restore_Error(reason_);
    return ok_;
  }
  bool Loaded() const { return tried_ && ok_; }
  // The lines as the text-mode reader gives them, each with its line feed
  // (the last one may have none).
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < raw_.size(); ++at) {
      // CR LF, LF and a CR alone each end a line, as the text-mode reader
      // takes them.
      char c = raw_[at];
      if (c == '\r') {
        if (at + 1 < raw_.size() && raw_[at + 1] == '\n') ++at;
        c = '\n';
      }
      line += c;
      if (c == '\n') lines.push_back(std::move(line)), line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
  }
  // Writes `lines` (when a record rewrote the file) or the source's bytes
  // (to a destination of its own); true when nothing was to be written.
  bool Write(const std::vector<std::string>* lines) {
    if (!Loaded()) return true;
    if (lines == nullptr) return from_ == to_ || Write_Output(to_, raw_) == 1;
    std::string text;
    for (const std::string& line : *lines) text += line;
    return Write_Output(to_, platform::To_Text_Mode(text)) == 1;
  }
  const std::string& Path() const { return to_; }

 private:
  std::string from_, to_, raw_;
  platform::Saved_Error reason_;
  bool tried_ = false, ok_ = false;
};

// --- The quick-combat locations ---

enum class QC_Kind { Other, Locations_End, Country_Open, Country_Close, City_Open, City_Close };

struct QC_Line {
  std::string text;
  QC_Kind kind = QC_Kind::Other;
  std::string name;  // the quoted name of an opening line
};

QC_Line Make_QC_Line(std::string text) {
  QC_Line line;
  line.text = std::move(text);
  const char* c = line.text.c_str();
  if (Line_Starts_With(c, "</Locations>")) {
    line.kind = QC_Kind::Locations_End;
  } else if (Line_Starts_With(c, "<Country Name=")) {
    line.kind = QC_Kind::Country_Open;
    line.name = First_Quoted(c);
  } else if (Line_Starts_With(c, "</Country>")) {
    line.kind = QC_Kind::Country_Close;
  } else if (Line_Starts_With(c, "<City Name=")) {
    line.kind = QC_Kind::City_Open;
    line.name = First_Quoted(c);
  } else if (Line_Starts_With(c, "</City>")) {
    line.kind = QC_Kind::City_Close;
  }
  return line;
}

bool Opens(const QC_Line& line, QC_Kind kind, const std::string& name) {
  return line.kind == kind && Same_Text_No_Case(line.name, name);
}

// The edits of qclocations.cpp, on the lines in memory.
class QC_Lines_Held {
 public:
  explicit QC_Lines_Held(const std::vector<std::string>& lines) {
    lines_.reserve(lines.size());
    for (const std::string& line : lines) lines_.push_back(Make_QC_Line(line));
  }

  // As Add_QCLocation after its checks: false when there is nowhere to put
  // the airbase (nothing changes then).
  bool Add(const std::string& country, const std::string& city, const QC_Lines& add) {
    enum class State { Outside, In_Country, In_City } state = State::Outside;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const QC_Line& line = lines_[i];
      switch (state) {
        case State::Outside:
          if (line.kind == QC_Kind::Locations_End) {
            Insert(i, {add.country_opening, add.city_opening, add.airbase, add.city_closing,
                       add.country_closing});
            return Rewritten();
          }
          if (Opens(line, QC_Kind::Country_Open, country)) state = State::In_Country;
          break;
        case State::In_Country:
          if (line.kind == QC_Kind::Country_Close) {
            Insert(i, {add.city_opening, add.airbase, add.city_closing});
            return Rewritten();
          }
          if (Opens(line, QC_Kind::City_Open, city)) state = State::In_City;
          break;
        case State::In_City:
          if (line.kind == QC_Kind::City_Close) {
            Insert(i, {add.airbase});
            return Rewritten();
          }
          if (Contains(line.text, add.quoted_id)) {
            // The listed airbase is replaced where it stands.
            lines_[i] = Make_QC_Line(add.airbase);
            return Rewritten();
          }
          break;
      }
    }
    return false;
  }

  // As Remove_QCLocation: the airbase's lines go from every city of that
  // name, and a city left empty disappears entirely.
  void Remove_Location(const std::string& city, const std::string& quoted_id) {
    size_t kept = 0;
    bool in_city = false, opening_written = false;
    QC_Line opening;
    for (size_t i = 0; i < lines_.size(); ++i) {
      QC_Line& line = lines_[i];
      if (!in_city) {
        if (Opens(line, QC_Kind::City_Open, city)) {
          in_city = true;
          opening_written = false;
          opening = std::move(line);
        } else {
          Keep(kept, line);
        }
      } else if (line.kind == QC_Kind::City_Close) {
        if (opening_written) Keep(kept, line);
        in_city = false;
      } else if (!Contains(line.text, quoted_id)) {
        if (!opening_written) {
          Keep(kept, opening);
          opening_written = true;
        }
        Keep(kept, line);
      }
    }
    lines_.resize(kept);
    rewritten_ = true;
  }

  // As Remove_QCCountry: the first country of that name goes when empty;
  // when it is not, nothing is written.
  void Remove_Country(const std::string& country) {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (!Opens(lines_[i], QC_Kind::Country_Open, country)) continue;
      if (i + 1 >= lines_.size() || lines_[i + 1].kind != QC_Kind::Country_Close) return;
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i),
                   lines_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
    rewritten_ = true;
  }

  bool Rewritten_At_All() const { return rewritten_; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    texts.reserve(lines_.size());
    for (const QC_Line& line : lines_) texts.push_back(line.text);
    return texts;
  }

 private:
  bool Rewritten() {
    rewritten_ = true;
    return true;
  }
  void Insert(size_t at, std::initializer_list<std::string> texts) {
    std::vector<QC_Line> added;
    // Each text written is one line or more; the reader splits them again.
    for (const std::string& text : texts) {
      for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        added.push_back(Make_QC_Line(text.substr(start, end - start)));
        start = end;
      }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  }
  void Keep(size_t& kept, QC_Line& line) {
    if (&lines_[kept] != &line) lines_[kept] = std::move(line);
    ++kept;
  }

  std::vector<QC_Line> lines_;
  bool rewritten_ = false;
};

// --- The global layer table ---

// Calls `use` with every field of `line` that lies between two commas.
template <typename Use>
void For_Each_Inner_Field(const std::string& line, Use&& use) {
  size_t comma = line.find(',');
  while (comma != std::string::npos) {
    const size_t next = line.find(',', comma + 1);
    if (next == std::string::npos) return;
    use(std::string(line, comma + 1, next - comma - 1));
    comma = next;
  }
}

// The table after the successful steps of the batch, in order: for an
// addition, `rows[k]` is the row of step k (dropping the rows holding its ID
// key, then appending the row, as Add_CSV does), for a removal it is empty
// (dropping them, as Remove_CSV does). A line holds the key ",ID," of an ID
// without a comma exactly when one of its fields between two commas is the
// ID; the few IDs with commas (a removal does not refuse them) are searched
// for as text.
std::vector<std::string> Table_After(std::vector<std::string> lines,
                                     const std::vector<std::string>& ids,
                                     const std::vector<std::string>& rows) {
  std::unordered_map<std::string, size_t> last_step;  // ID -> its last step
  std::vector<std::string> keys_with_commas;
  for (size_t k = 0; k < ids.size(); ++k) {
    if (ids[k].find(',') != std::string::npos) {
      keys_with_commas.push_back(Id_Key(ids[k]));
    } else {
      last_step[ids[k]] = k;
    }
  }
  // Whether a step after `step` (any step, for a line of the table) drops
  // `line`.
  const auto dropped = [&](const std::string& line, size_t step, bool any) {
    bool hit = false;
    For_Each_Inner_Field(line, [&](const std::string& field) {
      const auto it = last_step.find(field);
      if (it != last_step.end() && (any || it->second > step)) hit = true;
    });
    if (hit) return true;
    for (const std::string& key : keys_with_commas) {
      if (Contains(line, key)) return true;  // only removals have them: any step
    }
    return false;
  };
  std::vector<std::string> out;
  out.reserve(lines.size() + rows.size());
  for (std::string& line : lines) {
    if (!dropped(line, 0, true)) out.push_back(std::move(line));
  }
  if (rows.empty()) return out;
  // The first addition begins its row on a line of its own, after a last
  // line without a line end that it keeps.
  if (!out.empty() && !lines.empty() && out.back().back() != '\n') out.back() += "\n";
  for (size_t k = 0; k < rows.size(); ++k) {
    if (!dropped(rows[k], k, false)) out.push_back(rows[k]);
  }
  return out;
}

// --- The batch ---

struct Record_Steps {
  bool read = false;
  FAC_Record r;
  Step library, locations, table, country;
};

void Apply(bool adding, const FAC_Files& from, const FAC_Files& to,
           std::vector<Record_Steps>& records) {
  // The scenery library.
  std::vector<Entry_Edit> edits;
  std::vector<size_t> owners;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].read) continue;
    const FAC_Record& r = records[i].r;
    Entry_Edit edit;
    edit.name = Tile_Gob_Name(r.Latitude, r.Longitude);
    const std::string tile = edit.name;
    if (adding) {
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
  if (!edits.empty() || from.library != to.library) {
    std::vector<int> made;
    std::vector<platform::Saved_Error> reasons;
    Edit_Entries(from.library, to.library, edits, made, Scratch().gob1, &reasons);
    for (size_t e = 0; e < edits.size(); ++e) {
      Step& step = records[owners[e]].library;
      step.result = made[e];
      if (made[e] == 0) {
        step.why = reasons[e];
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
    const auto file = [&]() -> QC_Lines_Held* {
      if (!locations.Load()) return nullptr;
      if (!held) held = std::make_unique<QC_Lines_Held>(locations.Lines());
      return held.get();
    };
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
    if (held && held->Rewritten_At_All()) texts = held->Texts();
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
      const bool usable = adding ? CSV_Row_Usable(to.table, r.FacilityName, r.CountryName,
                                                  r.CityName, r.DisplayName, r.FacilityId)
                                 : CSV_Id_Usable(to.table, r.FacilityId);
      if (!usable || !table.Load()) {
        s.table = Failed_Step();
        continue;
      }
      s.table = Done_Step();
      done.push_back(&s.table);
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
      if (adding) {
        if (s.r.QcFlag != 0) steps.push_back(&s.locations);
        if (s.r.CsvFlag != 0) steps.push_back(&s.table);
      } else {
        if (s.r.QcFlag != 0) steps.push_back(&s.locations);
        if (s.r.CsvFlag != 0) steps.push_back(&s.table);
        if (s.r.QcFlag != 0) steps.push_back(&s.country);
      }
    } else {
      steps.push_back(&s.library);
    }
    for (const Step* step : steps) {
      results[i] += step->result;
      if (step->result == 0 && first.text.empty()) first = step->why;
    }
    total += results[i];
  }
  platform::Clear_Error();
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
    if (i < unread.size() && !unread[i].text.empty()) {
      records[i].library.why = unread[i];
      continue;
    }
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
  results.assign(paths.size(), 0);
  return Exported(
      What(adding),
      [&] {
        Scratch_Session scratch;
        if (!scratch.Ok()) return 0;
        std::vector<std::string> texts(paths.size());
        std::vector<platform::Saved_Error> unread(paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
          if (!platform::Read_Whole_File(paths[i], texts[i])) unread[i] = platform::Save_Error();
          platform::Clear_Error();
        }
        const FAC_Files files = FAC_Files_Of(game_folder);
        return Apply_Texts(adding, files, files, texts, results, paths, unread);
      },
      Result_Kind::Count);
}

}  // namespace

FAC_Files FAC_Files_Of(const std::string& game_folder) {
  const std::string folder = platform::With_Trailing_Separator(game_folder);
  return FAC_Files{folder + "global_layer\\gsl.lib", folder + "qclocations.xml",
                   folder + "global_layer\\global_layer.csv"};
}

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
