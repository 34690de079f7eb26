// The game's text files in a batch of FAC records: the steps' outcomes,
// the quick-combat locations' lines classified, and the global layer table
// after the batch's steps.
#include "gsl/internal/fac_texts.h"

#include <unordered_map>

#include "gsl/toolkit/global_layer.h"

namespace gsl {
namespace fac_texts {

namespace {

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

}  // namespace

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

}  // namespace fac_texts
}  // namespace gsl
