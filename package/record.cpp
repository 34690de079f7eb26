/*
 * Turns the record of an installed package into text and back, and builds the paths and hashes
 * that go with it. Record_Text writes the parts in one fixed order, and Parse_Record walks the
 * lines with a single index expecting that same order, so the two must change together. The first
 * line of the text decides the format, which stays with the record, since its sums can be compared
 * only with a Fingerprint made for that format.
 */
#include "package/record.h"

#include <cstdint>

#include "package/package.h"
#include "platform/ascii.h"
#include "platform/format.h"
#include "platform/hash.h"
#include "platform/text.h"

namespace package {

namespace {

constexpr char kMagic[] = "tarvick package record 2";
constexpr char kOlderMagic[] = "tarvick package record 1";
constexpr char kFacilities[] = "Facilities\\";
constexpr int kFacLines = 13;

// A definition file directly in Facilities.
bool Is_Definition_Path(const std::string& path) {
  // sizeof counts the closing null, so n is 11, the prefix with its backslash. The bare prefix
  // with no name after it is refused.
  const size_t n = sizeof kFacilities - 1;
  return path.size() > n && platform::Same_Text_No_Case(path.substr(0, n), kFacilities) &&
         Valid_Definition_Name(path.substr(n));
}

bool Is_Fingerprint(const std::string& s) {
  return s.size() == 16 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::string Fingerprint(const std::string& bytes, int format) {
  if (format >= 2) return platform::Hex64(platform::Hash_Bytes(bytes));
  uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    // Where char is signed, a byte of 0x80 or more would without the cast extend its sign into the
    // upper bits and give another hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  std::string hex(16, '0');
  // Fills from the last digit back, lowest four bits first, so leading zeros stay: 0x2f gives
  // fourteen zeros, then 2f.
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = "0123456789abcdef"[hash & 15];
  return hex;
}

std::string Record_Path(const std::string& package_name) {
  return std::string(kRecordFolder) + package_name + ".txt";
}

// The name is folded so that its case does not matter: for Tarvick, Facilities\a.xml gives
// Facilities\a.xml.before-tarvick.
std::string Kept_Path(const std::string& package_name, const std::string& definition_path) {
  return definition_path + ".before-" + platform::Ascii_Lower(package_name);
}

std::string Record_Text(const Record& r) {
  // A record keeps the format it was written in: its hashes are of that kind.
  std::string out = std::string(r.format == 1 ? kOlderMagic : kMagic) + "\r\n";
  out += "name " + r.name + "\r\n";
  out += "version " + r.version + "\r\n";
  out += "description " + r.description + "\r\n";
  out += "check_id " + r.check_id + "\r\n";
  for (const Installed_Fac& f : r.facs) {
    out += "facility " + f.id + " " + f.file + "\r\n";
    size_t at = 0;
    // Writes 13 lines whatever the text holds, as the parser counts on that number. Once the text
    // is used up, `at` can stand past its end, where substr would throw, so the missing lines
    // become two blanks each.
    for (int i = 0; i < kFacLines; ++i) {
      size_t end = f.text.find('\n', at);
      if (end == std::string::npos) end = f.text.size();
      out += "  " + (at < f.text.size() ? f.text.substr(at, end - at) : std::string()) + "\r\n";
      at = end + 1;
    }
  }
  for (size_t i = 0; i < r.wrote.size(); ++i) {
    const std::string sum = i < r.sums.size() ? r.sums[i] : std::string();
    out += "wrote " + r.wrote[i] + (sum.empty() ? "" : " " + sum) + "\r\n";
  }
  for (const std::string& path : r.kept) out += "kept " + path + "\r\n";
  out += "end\r\n";
  return out;
}

bool Parse_Record(const std::string& text, const std::string& file, Record& record,
                  std::string& error) {
  const std::vector<std::string> lines = platform::Split_Lines(text);
  size_t i = 0;
  auto fail = [&](const std::string& reason) {
    error = platform::Format("the package record %s is damaged (line %zu: %s)", file.c_str(), i + 1,
                             reason.c_str());
    return false;
  };
  // The blank belongs to the prefix, so an empty value still needs it: "description " gives an
  // empty description, "description" fails. The index moves on only after a match, so that fail
  // names the line at fault.
  auto take = [&](const char* key, std::string& value) {
    const std::string prefix = std::string(key) + " ";
    if (i >= lines.size() || lines[i].compare(0, prefix.size(), prefix) != 0) {
      return fail(std::string("expected \"") + key + "\"");
    }
    value = lines[i++].substr(prefix.size());
    return true;
  };
  Record r;
  if (!lines.empty() && lines[0] == kOlderMagic) {
    r.format = 1;
  } else if (lines.empty() || lines[0] != kMagic) {
    return fail("not a package record");
  }
  ++i;
  if (!take("name", r.name) || !take("version", r.version) || !take("description", r.description) ||
      !take("check_id", r.check_id)) {
    return false;
  }
  if (!Valid_Package_Name(r.name)) return fail("not a package name");
  while (i < lines.size() && lines[i].compare(0, 9, "facility ") == 0) {
    Installed_Fac f;
    const std::string rest = lines[i].substr(9);
    const size_t blank = rest.find(' ');
    if (blank == std::string::npos) return fail("expected \"facility ID FILE\"");
    f.id = rest.substr(0, blank);
    f.file = rest.substr(blank + 1);
    ++i;
    for (int k = 0; k < kFacLines; ++k, ++i) {
      if (i >= lines.size() || lines[i].compare(0, 2, "  ") != 0) {
        return fail("a FAC record line must start with two blanks");
      }
      f.text += lines[i].substr(2) + "\n";
    }
    std::string why;
    if (!Check_Fac_Text(f.text, f.file, why)) return fail(why);
    r.facs.push_back(std::move(f));
  }
  if (r.facs.empty()) return fail("no facility");
  for (const char* key : {"wrote", "kept"}) {
    const std::string prefix = std::string(key) + " ";
    while (i < lines.size() && lines[i].compare(0, prefix.size(), prefix) == 0) {
      std::string path = lines[i].substr(prefix.size()), sum;
      const size_t blank = path.find(' ');
      if (key[0] == 'w' && blank != std::string::npos) {
        sum = path.substr(blank + 1);
        path.erase(blank);
        if (!Is_Fingerprint(sum)) return fail("\"" + sum + "\" is no hash of 16 hex digits");
      }
      if (!Is_Definition_Path(path)) return fail("\"" + path + "\" is no definition in Facilities");
      // Pushed even when empty, to keep sums in step with wrote, index by index.
      if (key[0] == 'w') r.sums.push_back(sum);
      (key[0] == 'w' ? r.wrote : r.kept).push_back(path);
      ++i;
    }
  }
  // A wrote line after the first kept line ends up here and is refused.
  if (i >= lines.size() || lines[i] != "end") return fail("expected \"end\"");
  ++i;
  while (i < lines.size() && lines[i].empty()) ++i;
  if (i != lines.size()) return fail("text after \"end\"");
  // Assigned only now, so a failed parse leaves the caller's record as it was.
  record = std::move(r);
  return true;
}

}  // namespace package
