/*
 * Checks the text line by line against the schema in one pass, then looks for a section or keys
 * that never came. The first misfit ends the reading, with the keys read so far left in `values`.
 * Each value keeps its line, so that a repeated key can point back to the first.
 */
#include "package/ini.h"

#include <algorithm>

#include "platform/format.h"

namespace package {

namespace {

bool Is_Blank(char c) {
  return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && Is_Blank(s[begin])) ++begin;
  while (end > begin && Is_Blank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

bool Is_Key_Char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// all_of() is true for an empty string, so it takes the first test to refuse a line such as "= 5".
bool Is_Name(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), Is_Key_Char);
}

}  // namespace

bool Read_Ini(const std::string& text, const std::string& file, const Ini_Schema& schema,
              std::map<std::string, Ini_Value>& values, std::string& error) {
  values.clear();
  int number = 0;
  auto fail = [&](const std::string& reason) {
    error = platform::Format("%s line %d: ", file.c_str(), number) + reason;
    return false;
  };
  bool in_section = false, section_seen = false;
  size_t at = 0;
  // A UTF-8 byte order mark, as some editors write one.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  while (at < text.size()) {
    ++number;
    size_t end = text.find('\n', at);
    // The last line may lack its LF; `at` then becomes size + 1, which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const char c : line) {
      // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
      // UTF-8 letters would be refused. Comments are tested too, as they are skipped only further
      // down.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
        return fail("a control character");
      }
    }
    const std::string content = Trimmed(line);
    if (content.empty() || content[0] == ';' || content[0] == '#') continue;
    if (content[0] == '[') {
      // A lone "[" fails here as well, so size() - 2 below cannot wrap around.
      if (content.back() != ']') return fail("a section line must end with ']'");
      const std::string name = Trimmed(content.substr(1, content.size() - 2));
      if (name != schema.section) {
        return fail("unknown section [" + name + "] (expected [" + schema.section + "])");
      }
      if (section_seen) return fail("the section [" + name + "] is given twice");
      in_section = section_seen = true;
      continue;
    }
    // Only the first '=' divides: "a = b = c" gives the key a and the value "b = c". An empty
    // value is accepted, and a ';' after the '=' belongs to the value.
    const size_t equals = content.find('=');
    if (equals == std::string::npos)
      return fail("expected \"key = value\", a [section] or a comment");
    const std::string key = Trimmed(content.substr(0, equals));
    const std::string value = Trimmed(content.substr(equals + 1));
    if (!Is_Name(key)) return fail("\"" + key + "\" is not a key name");
    if (!in_section) return fail("the key \"" + key + "\" stands before [" + schema.section + "]");
    if (std::find(schema.keys.begin(), schema.keys.end(), key) == schema.keys.end()) {
      return fail("unknown key \"" + key + "\"");
    }
    const auto found = values.find(key);
    if (found != values.end()) {
      return fail(platform::Format("the key \"%s\" is given twice (first on line %d)", key.c_str(),
                                   found->second.line));
    }
    values[key] = Ini_Value{value, number};
  }
  if (!section_seen) {
    error = file + ": no [" + schema.section + "] section";
    return false;
  }
  for (const std::string& key : schema.keys) {
    if (values.count(key) == 0) {
      error = file + ": the key \"" + key + "\" is missing from [" + schema.section + "]";
      return false;
    }
  }
  return true;
}

}  // namespace package
