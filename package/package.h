// An add-on package: a folder, or a zip archive of one, that holds
//   package.ini        [package] with name, version, description, check_id
//   *.fac              FAC records, installed in file-name order
//   Facilities\*.xml   facility definitions, copied into the game's Facilities
//   *.apt              APT texts (with their companion *.aptX), converted into
//                      definitions named after them
// Loading reads and checks all of it, so that a malformed package is
// refused before anything of the game is written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gsl/toolkit/fac.h"

namespace package {

struct Fac_File {
  std::string file;   // its name in the package folder
  std::string path;   // its path (for an archive, as Package::folder names it)
  std::string bytes;  // the record as the package holds it
  gsl::FAC_Record record;
};

struct Definition {
  std::string name;    // the file name in the game's Facilities folder
  std::string source;  // the package file it comes from, for messages
  std::string bytes;
};

struct Package {
  std::string folder;  // ends with a separator; for an archive, its path and the folder in it
  std::string name, version, description, check_id;
  std::vector<Fac_File> facs;           // in file-name order
  std::vector<Definition> definitions;  // in name order
};

// The name of the package's settings file.
inline constexpr char kIniName[] = "package.ini";

// Package files are small texts; anything larger is not one of ours. The
// same bounds hold for a package's files together, and for an archive's.
inline constexpr size_t kMaxFileSize = 4 * 1024 * 1024;
inline constexpr size_t kMaxPackageSize = 64 * 1024 * 1024;

// Reads and checks the package folder, or the zip archive that holds it (at
// its top, or as the one folder at its top with a package.ini). False, with
// the reason (naming the file, and the line where there is one; for an
// archive refused, the archive and its entry) in `error`.
bool Load_Package(const std::string& folder, Package& package, std::string& error);

// A package's files as bytes, by name relative to its folder ('/' between
// folders): read and checked as Load_Package reads a folder; `shown` names
// the package in reasons.
struct Package_File {
  std::string name;
  std::string bytes;
};
bool Load_Package_Files(const std::string& shown, const std::vector<Package_File>& files,
                        Package& package, std::string& error);

// Checks one FAC record text as a package file `file` holds it; false with
// "<file> line <n>: <reason>" in `error`.
bool Check_Fac_Text(const std::string& bytes, const std::string& file, std::string& error);

// The fields of a checked FAC record text, as the driver reads them.
void Fac_Values(const std::string& text, gsl::FAC_Record& record);

// A package name: 1 to 31 letters, digits, blanks, '_', '-' and '.',
// starting with a letter or digit, not ending with a blank or a dot and not
// a name Windows keeps for a device (CON, NUL, COM1, ...), so that it names
// a file on every system and fits the dialog's texts.
bool Valid_Package_Name(const std::string& name);
// A definition's file name: letters, digits, '_', '-' and '.', ending in
// ".xml", at most 64 characters, not starting with a dot and not a device
// name of Windows with an extension (CON.xml, aux.xml).
bool Valid_Definition_Name(const std::string& name);

// Versions compared component by component, '.' between them: two
// components that are both whole numbers compare as numbers (1.10 is later
// than 1.9), any other two as text in byte order, and a missing component
// counts as 0 (1 and 1.0 are the same version). Below 0 when `a` is the
// earlier, 0 when they are the same, above 0 when `a` is the later.
int Compare_Versions(const std::string& a, const std::string& b);

}  // namespace package
