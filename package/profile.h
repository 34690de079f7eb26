// Profiles: named lists of packages, in the order they are installed, kept
// in the game folder so that a player can switch between sets of packages
// without their folders (each package is in the store, store.h):
//
//   global_layer\packages\profiles\<name>.txt
//
//   tarvick package profile 1
//   package 4c1d9a0b77e2f310 Skovby       the store key and the name
//     version 0.3
//   end
//
// A profile's name follows the rules of a package's name.
#pragma once

#include <string>
#include <vector>

namespace package {

inline constexpr char kProfilesFolder[] = "global_layer\\packages\\profiles";

struct Profile_Entry {
  std::string key, name, version;
};
struct Profile {
  std::vector<Profile_Entry> packages;  // in order
};

std::string Profile_Path(const std::string& name);
std::string Profile_Text(const Profile& profile);
bool Parse_Profile(const std::string& text, const std::string& file, Profile& profile,
                   std::string& error);

}  // namespace package
