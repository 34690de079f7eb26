// The game's two text files as a batch of FAC records holds them: each read
// once (after the destination's edit lock is taken) and written once; the
// quick-combat locations as lines with what each opens or closes, and the
// global layer table's rows dropped by the IDs between their commas.
// Private to the FAC batch (fac_batch.cpp, fac_texts.cpp).
#pragma once

#include <string>
#include <vector>

#include "gsl/internal/line_edit.h"
#include "gsl/toolkit/qclocations.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/error.h"
#include "platform/lock.h"
#include "platform/text.h"

namespace gsl {
namespace fac_texts {

// One edit of a record: its result and, for a failure, why.
struct Step {
  int result = 0;
  platform::Saved_Error why;
};

// A step that failed with the thread's reason, which it takes.
Step Failed_Step();
// A step done; the thread's reason is cleared.
Step Done_Step();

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

enum class QC_Kind { Other, Locations_End, Country_Open, Country_Close, City_Open, City_Close };

struct QC_Line {
  std::string text;
  QC_Kind kind = QC_Kind::Other;
  std::string name;  // the quoted name of an opening line
};

// The line with what it opens or closes.
QC_Line Make_QC_Line(std::string text);
// Whether the line opens the country or city (by kind) named `name`.
bool Opens(const QC_Line& line, QC_Kind kind, const std::string& name);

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

// The table after the successful steps of the batch, in order: for an
// addition, `rows[k]` is the row of step k (dropping the rows holding its ID
// key, then appending the row, as Add_CSV does), for a removal it is empty
// (dropping them, as Remove_CSV does). A line holds the key ",ID," of an ID
// without a comma exactly when one of its fields between two commas is the
// ID; the few IDs with commas (a removal does not refuse them) are searched
// for as text.
std::vector<std::string> Table_After(std::vector<std::string> lines,
                                     const std::vector<std::string>& ids,
                                     const std::vector<std::string>& rows);

}  // namespace fac_texts
}  // namespace gsl
