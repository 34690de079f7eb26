// How many edits the FAC driver makes for a record when every one succeeds,
// so that a caller can tell a complete install or removal from a partial
// one: GSL_Add_FAC places the facility in the scenery library, and adds the
// quick-combat line and the table row when the record's flags ask for them;
// GSL_Remove_FAC undoes the same edits and, with the quick-combat flag,
// also drops a country left without cities.
#pragma once

#include <string>

namespace install {

// -1 when `record` is not a FAC record the driver would read (fewer than
// 12 lines).
int Add_FAC_Edits(const std::string& record);
int Remove_FAC_Edits(const std::string& record);

}  // namespace install
