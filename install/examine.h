// What each file of a cut-short command's journal is now: as it was before
// the command, as the command left it, or changed by another program since;
// and whether what the command left beside the files can be trusted.
#pragma once

#include <string>
#include <vector>

#include "install/journal.h"
#include "install/layout.h"
#include "platform/file_state.h"

namespace install::detail {

enum class Now { kUntouched, kOurs, kForeign };

struct Look {
  Now now = Now::kUntouched;
  std::string what;  // for the report
  platform::File_State current, snapshot, part;
  bool parent_missing = false;
};

// The words for the report.
const char* Words(Now now);

// What each file of the journal is now. False, with `why`, when the layout
// cannot be trusted: a link on the way, a snapshot that is not the one the
// command made, or one with a name elsewhere.
bool Examine(const Paths& paths, const Journal& journal, std::vector<Look>& looks,
             std::string& why);

}  // namespace install::detail
