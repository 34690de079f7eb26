#include "package/package.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "gsl/gsl.h"
#include "gsl/internal/scratch.h"
#include "package/ini.h"
#include "package/xml_check.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/text.h"

namespace package {

namespace {

// Package files are small texts; anything larger is not one of ours.
constexpr size_t kMaxFileSize = 4 * 1024 * 1024;
constexpr size_t kMaxDescription = 200;
constexpr size_t kMaxVersion = 31;

char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Ends_With(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  return Same_Name(s.substr(s.size() - tail.size()), tail);
}

bool Is_Alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool Only(const std::string& s, const char* extra) {
  return std::all_of(s.begin(), s.end(), [extra](char c) {
    return Is_Alnum(c) || (c != '\0' && std::string(extra).find(c) != std::string::npos);
  });
}

bool Printable(const std::string& s) {
  return std::none_of(s.begin(), s.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A whole line that is a number: sign, digits, a fraction, an exponent.
bool Is_Number(const std::string& s, bool whole) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (!whole && i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (!whole && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

// Reads a package file: a plain file inside the folder, not a link.
bool Read_Package_File(const std::string& path, const std::string& shown, std::string& bytes,
                       std::string& error) {
  if (platform::Is_Symbolic_Link(path)) {
    error = shown + ": a link; a package holds plain files only";
    return false;
  }
  if (platform::Is_Folder(path)) {
    error = shown + ": a folder where a file belongs";
    return false;
  }
  if (!platform::Read_Whole_File(path, bytes)) {
    error = shown + ": cannot be read";
    return false;
  }
  if (bytes.size() > kMaxFileSize) {
    error = platform::Format("%s: larger than %zu bytes", shown.c_str(), kMaxFileSize);
    return false;
  }
  return true;
}

bool Read_Ini_Text(const std::string& text, Package& p, std::string& error);

bool Read_Ini_File(const std::string& folder, Package& p, std::string& error) {
  std::string text;
  if (!platform::Path_Exists(folder + kIniName)) {
    error = platform::Quoted(folder) + " holds no " + kIniName + "; it is not a package";
    return false;
  }
  if (!Read_Package_File(folder + kIniName, kIniName, text, error)) return false;
  return Read_Ini_Text(text, p, error);
}

bool Read_Ini_Text(const std::string& text, Package& p, std::string& error) {
  std::map<std::string, Ini_Value> values;
  const Ini_Schema schema{"package", {"name", "version", "description", "check_id"}};
  if (!Read_Ini(text, kIniName, schema, values, error)) return false;
  auto bad = [&](const char* key, const std::string& reason) {
    error = platform::Format("%s line %d: ", kIniName, values[key].line) + reason;
    return false;
  };
  p.name = values["name"].value;
  p.version = values["version"].value;
  p.description = values["description"].value;
  p.check_id = values["check_id"].value;
  if (!Valid_Package_Name(p.name)) {
    return bad("name", "the name \"" + p.name +
                           "\" must be 1 to 31 letters, digits, blanks, '_', '-' or '.', "
                           "starting with a letter or digit");
  }
  if (p.version.empty() || p.version.size() > kMaxVersion || !Printable(p.version)) {
    return bad("version", "the version must be 1 to 31 characters");
  }
  if (p.description.size() > kMaxDescription) {
    return bad("description", "the description is longer than 200 characters");
  }
  if (p.check_id.empty()) return bad("check_id", "check_id is empty");
  return true;
}

// The entry of `names` that is `wanted` without regard to case; "" if none.
std::string Find_Entry(const std::vector<std::string>& names, const std::string& wanted) {
  for (const std::string& name : names) {
    if (Same_Name(name, wanted)) return name;
  }
  return std::string();
}

bool Add_Definition(Package& p, Definition d, std::string& error) {
  for (const Definition& other : p.definitions) {
    if (Same_Name(other.name, d.name)) {
      error = d.source + ": the definition " + d.name + " is also made from " + other.source;
      return false;
    }
  }
  std::string root;
  if (!Check_Xml(d.bytes, d.source, root, error)) return false;
  if (root != "Facility") {
    error = d.source + ": the root element is <" + root + ">, not <Facility>";
    return false;
  }
  p.definitions.push_back(std::move(d));
  return true;
}

bool Read_Definitions(const std::string& folder, const std::vector<std::string>& names, Package& p,
                      std::string& error) {
  const std::string facilities = Find_Entry(names, "Facilities");
  if (facilities.empty()) return true;
  const std::string where = folder + facilities;
  if (platform::Is_Symbolic_Link(where) || !platform::Is_Folder(where)) {
    error = facilities + ": must be a plain folder, not a link or a file";
    return false;
  }
  std::vector<std::string> entries;
  if (!platform::List_Folder(where, entries)) {
    error = facilities + ": cannot be listed";
    return false;
  }
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    const std::string shown = facilities + "\\" + entry;
    if (!Valid_Definition_Name(entry)) {
      error = shown +
              ": only definitions named like port_example_1.xml (letters, digits, '_', "
              "'-', '.') belong in Facilities";
      return false;
    }
    Definition d;
    d.name = entry;
    d.source = shown;
    if (!Read_Package_File(where + "\\" + entry, shown, d.bytes, error)) return false;
    if (!Add_Definition(p, std::move(d), error)) return false;
  }
  return true;
}

// Converts each APT text into a definition in a private temporary folder.
bool Convert_Apts(const std::string& folder, const std::vector<std::string>& apts, Package& p,
                  std::string& error) {
  if (apts.empty()) return true;
  std::string work;
  if (!platform::Make_Unique_Folder(gsl::Temp_Folder(), "tarvick-package-", work)) {
    error = "cannot make a temporary folder in " + gsl::Temp_Folder() + " to convert " + apts[0];
    return false;
  }
  bool ok = true;
  for (const std::string& apt : apts) {
    const std::string base = apt.substr(0, apt.size() - 4);
    Definition d;
    d.name = base + ".xml";
    d.source = apt;
    if (!Valid_Definition_Name(d.name)) {
      error = apt + ": the definition " + d.name +
              " would not be a valid name (letters, digits, '_', '-', '.')";
      ok = false;
      break;
    }
    std::string ignored;
    if (!Read_Package_File(folder + apt, apt, ignored, error)) {
      ok = false;
      break;
    }
    if (platform::Is_Symbolic_Link(folder + apt + "X")) {
      error = apt + "X: a link; a package holds plain files only";
      ok = false;
      break;
    }
    const std::string xml = work + "definition.xml";
    // The routine takes its paths in the ANSI code page (short names where
    // the long ones do not fit); its reason is read as the platform keeps it.
    std::string ansi_apt, ansi_xml;
    if (!platform::Ansi_Path(folder + apt, ansi_apt) || !platform::Ansi_Path(xml, ansi_xml) ||
        GSL_APT_XML(ansi_apt.c_str(), ansi_xml.c_str()) == 0 ||
        !platform::Read_Whole_File(xml, d.bytes)) {
      error = apt + ": cannot be converted into a definition: " + platform::Error();
      ok = false;
      break;
    }
    platform::Delete_File(xml);
    if (d.bytes.size() > kMaxFileSize) {
      error = platform::Format("%s: its definition would be larger than %zu bytes", apt.c_str(),
                               kMaxFileSize);
      ok = false;
      break;
    }
    if (!Add_Definition(p, std::move(d), error)) {
      ok = false;
      break;
    }
  }
  platform::Remove_Tree(work);
  return ok;
}

bool Add_Fac(Package& p, Fac_File f, std::string& error) {
  for (const Fac_File& other : p.facs) {
    if (Same_Name(other.record.FacilityId, f.record.FacilityId)) {
      error = f.file + " line 4: the facility ID " + f.record.FacilityId + " is also that of " +
              other.file;
      return false;
    }
  }
  p.facs.push_back(std::move(f));
  return true;
}

bool Check_Facs(const std::string& given, const Package& p, std::string& error) {
  if (p.facs.empty()) {
    error = platform::Quoted(given) + " holds no FAC record (*.fac)";
    return false;
  }
  const bool checked = std::any_of(p.facs.begin(), p.facs.end(), [&](const Fac_File& f) {
    return f.record.FacilityId == p.check_id;
  });
  if (!checked) {
    error = std::string(kIniName) + ": check_id " + p.check_id +
            " is the facility ID of none of the package's FAC records";
    return false;
  }
  return true;
}

// The fields of a checked FAC record text, as the driver reads them.
void Fac_Fields(const std::string& bytes, gsl::FAC_Record& r) {
  const std::vector<std::string> lines = platform::Split_Lines(bytes);
  auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  r.CountryName = line(0);
  r.CityName = line(1);
  r.DisplayName = line(2);
  r.FacilityId = line(3);
  r.Reserved = line(4);
  r.FacilityName = line(5);
  r.QcFlag = platform::Parse_Int(line(6).c_str());
  r.CsvFlag = platform::Parse_Int(line(7).c_str());
  r.Latitude = platform::Parse_Double(line(8).c_str());
  r.Longitude = platform::Parse_Double(line(9).c_str());
  r.Altitude = static_cast<int32_t>(platform::Parse_Int(line(10).c_str()) * 0.3048);
  r.Heading = platform::Parse_Double(line(11).c_str());
  r.TerrainName = line(12).empty() ? "CFS3Europe" : line(12);
}

}  // namespace

bool Same_Name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool Valid_Package_Name(const std::string& name) {
  return !name.empty() && name.size() <= 31 && Is_Alnum(name[0]) && name.back() != ' ' &&
         name.back() != '.' && Only(name, " _-.");
}

bool Valid_Definition_Name(const std::string& name) {
  return name.size() > 4 && name.size() <= 64 && name[0] != '.' && Ends_With(name, ".xml") &&
         Only(name, "_-.");
}

bool Check_Fac_Text(const std::string& bytes, const std::string& file, std::string& error) {
  // The driver reads 8-bit text; a record saved as UTF-16 is none.
  if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
    error = file + " line 1: a UTF-16 byte-order mark; save the record as plain 8-bit text";
    return false;
  }
  const std::vector<std::string> lines = platform::Split_Lines(bytes);
  int number = 0;
  auto fail = [&](const std::string& reason) {
    error = platform::Format("%s line %d: ", file.c_str(), number) + reason;
    return false;
  };
  for (const std::string& line : lines) {
    ++number;
    if (number > 13) {
      if (!line.empty()) return fail("a FAC record has 13 lines; this one has more");
      continue;
    }
    if (line.size() > gsl::kMaxFacLine) {
      return fail(platform::Format("longer than %zu characters", gsl::kMaxFacLine));
    }
    if (!Printable(line)) return fail("a control character");
  }
  if (lines.size() < 12) {
    number = static_cast<int>(lines.size()) + 1;
    return fail(
        "the record ends here; a FAC record has 13 lines (the terrain name of the last "
        "may be left out)");
  }
  struct Field {
    const char* what;
    enum Kind { kText, kName, kAny, kWhole, kDecimal } kind;
  };
  static const Field fields[13] = {
      {"country name", Field::kText},       {"city name", Field::kText},
      {"display name", Field::kText},       {"facility ID", Field::kName},
      {"reserved line", Field::kAny},       {"facility name", Field::kName},
      {"quick-combat flag", Field::kWhole}, {"table flag", Field::kWhole},
      {"latitude", Field::kDecimal},        {"longitude", Field::kDecimal},
      {"altitude", Field::kDecimal},        {"heading", Field::kDecimal},
      {"terrain name", Field::kName},
  };
  for (size_t i = 0; i < 13 && i < lines.size(); ++i) {
    number = static_cast<int>(i) + 1;
    const std::string& line = lines[i];
    const Field& f = fields[i];
    switch (f.kind) {
      case Field::kText:
        // Quotes, angle brackets, ampersands and commas would break the
        // quick-combat list's XML or the table's columns.
        if (line.empty()) return fail(std::string("the ") + f.what + " is empty");
        if (line.find_first_of("\"<>&,") != std::string::npos) {
          return fail(std::string("the ") + f.what + " holds one of \" < > & ,");
        }
        break;
      case Field::kName:
        if (line.empty() && i == 12) break;  // the default terrain
        if (line.empty() || !Only(line, "_-")) {
          return fail(std::string("the ") + f.what + " \"" + line +
                      "\" must be letters, digits, '_' or '-'");
        }
        break;
      case Field::kAny:
        break;
      case Field::kWhole:
        if (line != "0" && line != "1")
          return fail(std::string("the ") + f.what + " must be 0 or 1");
        break;
      case Field::kDecimal:
        if (!Is_Number(line, false)) {
          return fail(std::string("the ") + f.what + " \"" + line + "\" is not a number");
        }
        break;
    }
  }
  const double lat = platform::Parse_Double(lines[8].c_str());
  const double lon = platform::Parse_Double(lines[9].c_str());
  if (!(lat >= -90 && lat <= 90)) {
    number = 9;
    return fail("the latitude must lie between -90 and 90");
  }
  if (!(lon >= -180 && lon <= 180)) {
    number = 10;
    return fail("the longitude must lie between -180 and 180");
  }
  // The driver takes any number here, and writes a huge one as hundreds of
  // digits into the table; no facility stands that high or turns that far.
  if (!(std::fabs(platform::Parse_Double(lines[10].c_str())) <= 100000)) {
    number = 11;
    return fail("the altitude must lie between -100000 and 100000 feet");
  }
  if (!(std::fabs(platform::Parse_Double(lines[11].c_str())) <= 360)) {
    number = 12;
    return fail("the heading must lie between -360 and 360");
  }
  return true;
}

bool Load_Package(const std::string& given, Package& package, std::string& error) {
  Package p;
  p.folder = platform::With_Trailing_Separator(given);
  if (!platform::Is_Folder(p.folder)) {
    error = platform::Quoted(given) + " is not a folder";
    return false;
  }
  if (!Read_Ini_File(p.folder, p, error)) return false;
  std::vector<std::string> names;
  if (!platform::List_Folder(p.folder, names)) {
    error = platform::Quoted(given) + " cannot be listed";
    return false;
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> apts;
  for (const std::string& name : names) {
    // A link could lead the package's files outside its folder; none is taken.
    if (platform::Is_Symbolic_Link(p.folder + name)) {
      error = name + ": a link; a package holds plain files only";
      return false;
    }
    if (Ends_With(name, ".fac")) {
      // The record of the install lists the file by name, one a line.
      if (!Printable(name)) {
        error = platform::Quoted(name) + ": a FAC record's file name holds a control character";
        return false;
      }
      Fac_File f;
      f.file = name;
      f.path = p.folder + name;
      if (!Read_Package_File(f.path, name, f.bytes, error)) return false;
      if (!Check_Fac_Text(f.bytes, name, error)) return false;
      if (!gsl::Read_FAC_Record(f.record, f.path, "")) {
        error = name + ": the FAC driver cannot read it";
        return false;
      }
      if (!Add_Fac(p, std::move(f), error)) return false;
    } else if (Ends_With(name, ".apt")) {
      apts.push_back(name);
    }
  }
  if (!Check_Facs(given, p, error)) return false;
  if (!Read_Definitions(p.folder, names, p, error)) return false;
  if (!Convert_Apts(p.folder, apts, p, error)) return false;
  std::sort(p.definitions.begin(), p.definitions.end(),
            [](const Definition& a, const Definition& b) { return a.name < b.name; });
  package = std::move(p);
  return true;
}

bool Load_Package_Files(const std::string& shown, const std::vector<Package_File>& files,
                        Package& package, std::string& error) {
  Package p;
  std::vector<Package_File> sorted = files;
  std::sort(sorted.begin(), sorted.end(),
            [](const Package_File& a, const Package_File& b) { return a.name < b.name; });
  const Package_File* ini = nullptr;
  for (const Package_File& f : sorted) {
    if (Same_Name(f.name, kIniName)) ini = &f;
  }
  if (ini == nullptr) {
    error = shown + " holds no " + kIniName + "; it is not a package";
    return false;
  }
  if (!Read_Ini_Text(ini->bytes, p, error)) return false;
  const std::string facilities = "Facilities/";
  for (const Package_File& f : sorted) {
    if (f.bytes.size() > kMaxFileSize) {
      error = platform::Format("%s: larger than %zu bytes", f.name.c_str(), kMaxFileSize);
      return false;
    }
    const bool top = f.name.find('/') == std::string::npos;
    if (top && Ends_With(f.name, ".fac")) {
      if (!Printable(f.name)) {
        error = platform::Quoted(f.name) + ": a FAC record's file name holds a control character";
        return false;
      }
      Fac_File fac;
      fac.file = f.name;
      fac.path = shown + ": " + f.name;
      fac.bytes = f.bytes;
      if (!Check_Fac_Text(fac.bytes, f.name, error)) return false;
      Fac_Fields(fac.bytes, fac.record);
      if (!Add_Fac(p, std::move(fac), error)) return false;
    } else if (top && Ends_With(f.name, ".apt")) {
      error = f.name + ": this package is read from memory, where no APT text is converted";
      return false;
    } else if (f.name.size() > facilities.size() &&
               Same_Name(f.name.substr(0, facilities.size()), facilities)) {
      Definition d;
      d.name = f.name.substr(facilities.size());
      d.source = "Facilities\\" + d.name;
      d.bytes = f.bytes;
      if (!Valid_Definition_Name(d.name)) {
        error = d.source + ": only definitions named like port_example_1.xml belong in Facilities";
        return false;
      }
      if (!Add_Definition(p, std::move(d), error)) return false;
    }
  }
  if (!Check_Facs(shown, p, error)) return false;
  std::sort(p.definitions.begin(), p.definitions.end(),
            [](const Definition& a, const Definition& b) { return a.name < b.name; });
  package = std::move(p);
  return true;
}

}  // namespace package
