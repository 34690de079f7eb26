// The installer's built-in package: the files of packages/tarvick/, carried
// in the program as bytes (a source generated from the folder at build
// time), and read and checked as a package folder is.
#pragma once

#include <cstddef>
#include <string>

#include "package/package.h"

namespace package {

struct Embedded_File {
  const char* name;  // relative to the package folder, with '/'
  const unsigned char* bytes;
  size_t size;
};
extern const Embedded_File kBuiltin_Files[];
extern const size_t kBuiltin_File_Count;

// The name of the built-in package, as its package.ini gives it.
inline constexpr char kBuiltinName[] = "Tarvick";

// Reads the built-in package; false, with the reason, only when the build
// carried a package that is no package.
bool Load_Builtin_Package(Package& package, std::string& error);

}  // namespace package
