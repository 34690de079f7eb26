// A small, strict reader of INI texts: "[section]" lines, "key = value"
// lines, blank lines and comment lines starting with ';' or '#'. Whatever
// else stands in the text is refused with its line, and so are a key
// outside a section, a section or key given twice, and a key or section
// the caller does not expect.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace package {

struct Ini_Schema {
  std::string section;
  std::vector<std::string> keys;  // every one required
};

struct Ini_Value {
  std::string value;
  int line = 0;
};

// Reads `text` (the file `file`, named in messages) against the schema.
// False, with "<file> line <n>: <reason>" in `error`, when it does not fit.
bool Read_Ini(const std::string& text, const std::string& file, const Ini_Schema& schema,
              std::map<std::string, Ini_Value>& values, std::string& error);

}  // namespace package
