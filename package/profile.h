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

#include "package/install.h"

namespace package {

// A profile's name: a package's name, that names a file on every system.
bool Valid_Profile_Name(const std::string& name);

// Saves the list of installed packages, in order, as the profile `name`
// (replacing one of that name), keeping in the store each package it lists
// that the store lacks (from its record and the definitions it wrote, which
// must be as the install wrote them).
Outcome Save_Profile(const std::string& game_folder, const std::string& name, bool dry_run);
// Deletes the profile, and what only it needed from the store.
Outcome Delete_Profile(const std::string& game_folder, const std::string& name, bool dry_run);
// Makes the installed packages those of the profile, in its order, in one
// transaction: the installed packages it does not list (or lists in
// another version) removed, the others installed from the store.
Outcome Switch_Profile(const std::string& game_folder, const std::string& name,
                       const Change_Options& options);

struct Saved_Profile {
  std::string name;
  Profile profile;
};
// Every saved profile, by name.
bool List_Profiles(const std::string& game_folder, std::vector<Saved_Profile>& profiles,
                   std::string& error);
bool Read_Profile(const std::string& game_folder, const std::string& name, Profile& profile,
                  std::string& error);

}  // namespace package
