// The FAC driver over several records at once, for add-on packages: the
// records go into the game's files as GSL_Add_FAC (or GSL_Remove_FAC) on
// each of them in order would put them, but the scenery library, however
// many facilities the records place, is rewritten once.
#pragma once

#include <string>
#include <vector>

namespace gsl {

// Installs the FAC record files in order. results[i] is what GSL_Add_FAC
// would have returned for file i; the result is their sum. Holds the
// library lock for its whole run, and leaves the reason of the first edit
// that failed in platform::Error(), prefixed with `what`.
int Add_FAC_Records(const std::string& game_folder, const std::vector<std::string>& fac_paths,
                    std::vector<int>& results);
// Removes them, as GSL_Remove_FAC on each in order would.
int Remove_FAC_Records(const std::string& game_folder, const std::vector<std::string>& fac_paths,
                       std::vector<int>& results);

}  // namespace gsl
