// The store of a game folder: every installed package kept as the files a
// package folder holds (its package.ini, FAC records and definitions), so
// that it can be installed again without its folder, as a profile switch
// does. One file per package, named after the hash of its record:
//
//   global_layer\packages\store\<16 hex digits>.txt
//
//   tarvick package store 1
//   file package.ini 96              a file's name and size in bytes,
//   <its bytes>                      then its bytes and a line end
//   file airbase.fac 120
//   ...
//   file Facilities/port_x_1.xml 310
//   ...
//   end
//
// A stored package is read as a package from memory is (every check of a
// package folder), and its record must hash to the name it is stored under.
#pragma once

#include <string>
#include <vector>

#include "package/package.h"
#include "package/record.h"

namespace package {

inline constexpr char kStoreFolder[] = "global_layer\\packages\\store";

// The key of an installed package in the store: the hash of its record's
// text without the user's files it kept (which depend on the game, not on
// the package).
std::string Store_Key(const Record& record);
// global_layer\packages\store\<key>.txt
std::string Store_Path(const std::string& key);

// The stored form of the package that `record` installed, with the bytes
// of each definition it wrote (by the definition's file name).
struct Stored_Definition {
  std::string name;
  std::string bytes;
};
std::string Store_Text(const Record& record, const std::vector<Stored_Definition>& definitions);
std::string Store_Text(const Package& package);

// Reads a stored package: false, with the reason naming `shown`, when the
// text is no stored package or its package does not hash to `key`.
// Parse_Stored reads it whatever its key.
bool Parse_Stored(const std::string& text, const std::string& shown, Package& package,
                  std::string& error);
bool Load_Stored(const std::string& text, const std::string& shown, const std::string& key,
                 Package& package, std::string& error);

}  // namespace package
