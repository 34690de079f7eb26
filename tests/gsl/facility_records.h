// Hand-built facility placement records and scenery libraries for the tests
// of the lookup, the rename and the FAC driver.
#pragma once

#include <string>

#include "tests/support/testing.h"

namespace facility_records {

// A facility placement record: tag 2, position and heading fields (filled
// with 0x11 so that no zero byte lies among them), the name and the ID with
// their 16-bit lengths, six zero bytes and the altitude.
inline std::string Record(const std::string& name, const std::string& id) {
  std::string r = testing_support::Hex("0200");
  r += std::string(26, '\x11');
  r += static_cast<char>(name.size());
  r += '\0';
  r += name;
  r += static_cast<char>(id.size());
  r += '\0';
  r += id;
  r += std::string(6, '\0');
  r += testing_support::Hex("f1d8ffff");
  return r;
}

// A one-entry container holding `data`, which starts at offset 64.
inline std::string Library(const std::string& data) {
  return testing_support::One_Entry_Gob("00000.gob", data);
}

// Writes `library` as global_layer\gsl.lib of a new game folder.
inline void Write_Library(const testing_support::Folder& game, const std::string& library) {
  testing_support::Make_Folder(game / "global_layer");
  testing_support::Write(game / "global_layer\\gsl.lib", library);
}

}  // namespace facility_records
