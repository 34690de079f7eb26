// The package state of a game folder: which packages are installed, in
// which order, and what the last package command left in the game files it
// rebuilds, so that the next one can tell whether another program changed
// them since. It lives in global_layer\packages\ beside the packages'
// records, with the game files as they were before any package (the base):
//
//   global_layer\packages\state.txt       this list
//   global_layer\packages\<name>.txt      each package's record (record.h)
//   global_layer\packages\base\gsl.lib    the original of each game file
//                                         that a package changes
//
//   tarvick package state 1
//   package Tarvick                     in the order they were installed
//   package Skovby
//   file global_layer\gsl.lib 70144 4c1d9a0b77e2f310   size and hash
//   made Facilities                     a folder the packages' commands made
//   end
//
// The game files are a function of the list: each package command makes
// them anew from the base and the packages still installed, in order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/hash.h"

namespace package {

inline constexpr char kStatePath[] = "global_layer\\packages\\state.txt";
inline constexpr char kBaseFolder[] = "global_layer\\packages\\base";
inline constexpr char kPackagesFolder[] = "global_layer\\packages";

// The game files that packages rebuild, as the FAC driver edits them.
inline constexpr const char* kLibraryFile = "global_layer\\gsl.lib";
inline constexpr const char* kLocationsFile = "qclocations.xml";
inline constexpr const char* kTableFile = "global_layer\\global_layer.csv";
inline constexpr const char* kSharedFiles[] = {kLibraryFile, kLocationsFile, kTableFile};

struct State {
  std::vector<std::string> packages;                    // names, in order
  std::map<std::string, platform::Content_Hash> files;  // by path
  bool made_facilities = false;
};

std::string State_Text(const State& state);
// False, with the reason in `error`, for a text that is not a state.
bool Parse_State(const std::string& text, State& state, std::string& error);

// The base's copy of a shared game file ("global_layer\gsl.lib" gives
// "global_layer\packages\base\gsl.lib").
std::string Base_Path(const std::string& shared_file);

}  // namespace package
