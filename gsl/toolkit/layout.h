// Layouts: lists of named, placed objects, held as layout text (positions in
// metres east and north of an origin) or as layout gobs (object records).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gsl/toolkit/object_records.h"

namespace gsl {

namespace layout {
constexpr size_t kMaxObjects = 500;  // rows read from a layout, records from a gob
constexpr size_t kMaxName = 63;      // characters of an object name
}  // namespace layout

struct Layout_Origin {
  double lat = 0;
  double lon = 0;
};

// The origin that the header line of a layout text gives. The line is not
// checked: fields that are missing read as 0.
Layout_Origin Parse_Layout_Header(const char* line);

// Reads the header line of a layout text. False when the file cannot be
// opened or is empty.
bool Read_Layout_Header(const std::string& path, Layout_Origin& origin);

// Reads the header line and the rows of a layout text, appending one object
// per row, with its position computed from the origin, while `objects`
// holds fewer than kMaxObjects. False, with `objects` unchanged, when the
// file cannot be opened, has no header line or names an object with more
// than kMaxName characters.
bool Read_Layout_Text(const std::string& path, Layout_Origin& origin,
                      std::vector<Object_Record>& objects);

// GSL_Gob2Lay, GSL_Lay2Gob and GSL_Lays2Gob, for use inside other routines.
int Gob_To_Lay(const std::string& gob, const std::string& layout_text);
int Lay_To_Gob(const std::string& layout_text, const std::string& gob);
int Lays_To_Gob(const std::string& first_layout, const std::string& second_layout,
                const std::string& gob);

}  // namespace gsl
