// The check of a FAC record text as a package holds it: first as the FAC
// driver reads it, then the rules a package adds (13 lines, no control
// character, each field of its kind).
#include <algorithm>

#include "gsl/toolkit/fac.h"
#include "package/name_rules.h"
#include "package/package.h"
#include "platform/format.h"

namespace package {

namespace {

// A whole line that is a number: sign, digits, a fraction, an exponent.
bool Is_Number(const std::string& s, bool whole) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (!whole && i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (!whole && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

}  // namespace

void Fac_Values(const std::string& text, gsl::FAC_Record& record) {
  gsl::Parse_FAC_Record(record, text, "", "the record");
}

bool Check_Fac_Text(const std::string& bytes, const std::string& file, std::string& error) {
  int number = 0;
  auto fail = [&](const std::string& reason) {
    error = platform::Format("%s line %d: ", file.c_str(), number) + reason;
    return false;
  };
  // First as the driver reads it, then the rules a package adds.
  gsl::FAC_Record record;
  gsl::FAC_Fault fault;
  if (!gsl::Parse_FAC_Text(bytes, record, fault)) {
    number = fault.line;
    return fail(fault.reason);
  }
  const std::vector<std::string> lines = gsl::FAC_Lines(bytes);
  for (const std::string& line : lines) {
    ++number;
    if (number > 13) {
      if (!line.empty()) return fail("a FAC record has 13 lines; this one has more");
      continue;
    }
    if (!Printable(line)) return fail("a control character");
  }
  struct Field {
    const char* what;
    enum Kind { kText, kName, kAny, kWhole, kDecimal } kind;
  };
  static const Field fields[13] = {
      {"country name", Field::kText},       {"city name", Field::kText},
      {"display name", Field::kText},       {"facility ID", Field::kName},
      {"reserved line", Field::kAny},       {"facility name", Field::kName},
      {"quick-combat flag", Field::kWhole}, {"table flag", Field::kWhole},
      {"latitude", Field::kDecimal},        {"longitude", Field::kDecimal},
      {"altitude", Field::kDecimal},        {"heading", Field::kDecimal},
      {"terrain name", Field::kName},
  };
  for (size_t i = 0; i < 13 && i < lines.size(); ++i) {
    number = static_cast<int>(i) + 1;
    const std::string& line = lines[i];
    const Field& f = fields[i];
    switch (f.kind) {
      case Field::kText:
        // Quotes, angle brackets, ampersands and commas would break the
        // quick-combat list's XML or the table's columns.
        if (line.empty()) return fail(std::string("the ") + f.what + " is empty");
        if (line.find_first_of("\"<>&,") != std::string::npos) {
          return fail(std::string("the ") + f.what + " holds one of \" < > & ,");
        }
        break;
      case Field::kName:
        if (line.empty() && i == 12) break;  // the default terrain
        if (line.empty() || !Only(line, "_-")) {
          return fail(std::string("the ") + f.what + " \"" + line +
                      "\" must be letters, digits, '_' or '-'");
        }
        break;
      case Field::kAny:
        break;
      case Field::kWhole:
        if (line != "0" && line != "1")
          return fail(std::string("the ") + f.what + " must be 0 or 1");
        break;
      case Field::kDecimal:
        if (!Is_Number(line, false)) {
          return fail(std::string("the ") + f.what + " \"" + line + "\" is not a number");
        }
        break;
    }
  }
  // The ranges of the numbers are the driver's own (Parse_FAC_Text), checked
  // above.
  return true;
}

}  // namespace package
