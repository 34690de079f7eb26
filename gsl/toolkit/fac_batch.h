// The FAC driver over several records at once, for add-on packages: the
// records go into the game's files as GSL_Add_FAC (or GSL_Remove_FAC) on
// each of them in order would put them, but each file is read once, edited
// in memory for every record and written once.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"

namespace gsl {

// The three game files that the FAC driver edits.
struct FAC_Files {
  std::string library;    // global_layer\gsl.lib
  std::string locations;  // qclocations.xml
  std::string table;      // global_layer\global_layer.csv
};
// Those of a game folder, as GSL_Add_FAC names them.
FAC_Files FAC_Files_Of(const std::string& game_folder);

// Installs (`adding`) or removes the FAC records `texts` (the bytes of FAC
// record files) in order. The files are read from `from` and written to
// `to`, each once: the bytes that copying each file of `from` over the one
// of `to` and then running GSL_Add_FAC (GSL_Remove_FAC) on the records one
// after the other would leave. A file of `to` that is its own source is
// written only when a record changed it; a file of `from` that is missing
// is not written (and the records that need it fail). results[i] is what
// GSL_Add_FAC (GSL_Remove_FAC) would have returned for record i; the result
// is their sum. Each destination's edit lock is taken before its source is
// read. The reason of the first edit that failed (in the order of the
// records, and of the edits within one) is left in platform::Error(); a
// file whose write fails fails every edit of it. `names[i]`, where given,
// names record i in a reason.
int Apply_FAC_Texts(bool adding, const FAC_Files& from, const FAC_Files& to,
                    const std::vector<std::string>& texts, std::vector<int>& results,
                    const std::vector<std::string>& names = {});

// Installs the FAC record files in order, as Apply_FAC_Texts does on the game
// folder's files. results[i] is what GSL_Add_FAC would have returned for
// file i; the result is their sum. Holds the library lock for its whole run,
// and leaves the reason of the first edit that failed in platform::Error(),
// prefixed with `what`.
int Add_FAC_Records(const std::string& game_folder, const std::vector<std::string>& fac_paths,
                    std::vector<int>& results);
// Removes them, as GSL_Remove_FAC on each in order would.
int Remove_FAC_Records(const std::string& game_folder, const std::vector<std::string>& fac_paths,
                       std::vector<int>& results);

}  // namespace gsl
