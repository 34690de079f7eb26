/*
 * Copies each embedded file, by its stated size so that zero bytes survive, into a list that
 * Load_Package_Files turns into the package.
 */
#include "package/builtin.h"

#include <vector>

namespace package {

bool Load_Builtin_Package(Package& package, std::string& error) {
  std::vector<Package_File> files;
  for (size_t i = 0; i < kBuiltin_File_Count; ++i) {
    const Embedded_File& f = kBuiltin_Files[i];
    files.push_back(
        Package_File{f.name, std::string(reinterpret_cast<const char*>(f.bytes), f.size)});
  }
  return Load_Package_Files("the built-in package", files, package, error);
}

}  // namespace package
