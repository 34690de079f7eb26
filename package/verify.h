// Whether a game folder holds what its installed packages wrote: every
// placement in the scenery library, quick-combat entry, table row and
// definition of each installed package present and equal to what the
// package writes, and every game file that the package commands rebuild
// unchanged since the last of them (its hash is the one recorded). Reads
// each file once, beside the few tiles that hold the packages' facilities;
// changes nothing and takes no lock.
#pragma once

#include <string>
#include <vector>

namespace package {

struct Difference {
  std::string file;     // the game file, relative to the game folder
  std::string package;  // the package whose content it concerns; "" for none
  std::string what;
};

// The differences found, in the order of the files; false, with `error`,
// when the state of the folder cannot be read at all.
bool Verify_Game(const std::string& game_folder, std::vector<Difference>& differences,
                 std::string& error);

// "FILE: PACKAGE: WHAT" (without "PACKAGE: " for none).
std::string Difference_Text(const Difference& difference);

}  // namespace package
