/*
 * Turns a folder, an archive or a set of files in memory into a checked Package, or fails with a
 * reason. Load_Package and Load_Package_Files each wrap their input as a Source and meet in
 * Load_From, which reads the INI text, the FAC records, the definitions and last the APT texts, in
 * that order. The stages fill one local Package and read through one Reading, so the size limit
 * counts across all of them. The caller's Package is assigned only after the last stage has
 * passed. The checks of names, versions and FAC texts need no loaded package and can be called
 * alone.
 */
#include "package/package.h"

#include <algorithm>
#include <map>

#include "gsl/gsl.h"
#include "package/ini.h"
#include "package/source.h"
#include "package/xml_check.h"
#include "platform/ascii.h"
#include "platform/debris.h"
#include "platform/encoding.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/link.h"
#include "platform/path.h"
#include "platform/replace.h"
#include "platform/text.h"

namespace package {

namespace {

constexpr size_t kMaxDescription = 200;
constexpr size_t kMaxVersion = 31;

// Compared by ranges and not with isalnum, which depends on the locale and is undefined for a
// negative char. A byte of a letter outside ASCII is refused.
bool Is_Alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An empty text passes, so a caller that needs at least one character must test for that itself.
bool Only(const std::string& s, const char* extra) {
  return std::all_of(s.begin(), s.end(), [extra](char c) {
    return Is_Alnum(c) || (c != '\0' && std::string(extra).find(c) != std::string::npos);
  });
}

// Without the cast, bytes from 0x80 up would be negative where char is signed and count as control
// characters. Tabs and line ends are refused too.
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
  // Digits before and after the point count together: ".5" and "5." pass, while "." and "-" have
  // none and fail.
  if (digits == 0) return false;
  if (!whole && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
    // An exponent sign needs digits after it: "1e5" passes, "1e" and "1e+" do not.
    if (exponent == 0) return false;
  }
  // Stopping short of the end means other text follows, as in "12 " or "1.2.3". With whole set,
  // "1.5" stops at the point and fails here.
  return i == s.size();
}

// The package's files as they are read, and how much of them.
struct Reading {
  // Only a reference, so the Source must outlive the Reading.
  const Source& source;
  size_t total = 0;
};

// Reads a package file: a plain file inside the folder, not a link.
bool Read_Package_File(Reading& reading, const std::string& path, const std::string& shown,
                       std::string& bytes, std::string& error) {
  const Source::Kind kind = reading.source.Kind_Of(path);
  if (kind == Source::Kind::kLink) {
    error = shown + ": a link; a package holds plain files only";
    return false;
  }
  if (kind == Source::Kind::kFolder) {
    error = shown + ": a folder where a file belongs";
    return false;
  }
  // The size is asked before reading, so that an oversized file is not brought into memory. The
  // bytes are measured again after the read, since the file may have grown in between.
  const int64_t size = reading.source.Size(path);
  if (size > static_cast<int64_t>(kMaxFileSize)) {
    error = platform::Format("%s: larger than %zu bytes", shown.c_str(), kMaxFileSize);
    return false;
  }
  // A negative size stands for a file whose size could not be told, and fails like a read that did
  // not work.
  if (size < 0 || !reading.source.Read(path, bytes)) {
    error =
        shown + ": cannot be read" + (platform::Error().empty() ? "" : ": " + platform::Error());
    return false;
  }
  if (bytes.size() > kMaxFileSize) {
    error = platform::Format("%s: larger than %zu bytes", shown.c_str(), kMaxFileSize);
    return false;
  }
  // Added before the comparison, so a package of exactly kMaxPackageSize bytes still passes. APT
  // texts and their companions count here, the definitions made from them do not.
  reading.total += bytes.size();
  if (reading.total > kMaxPackageSize) {
    error = platform::Format("%s: with it the package's files come to more than %zu bytes",
                             shown.c_str(), kMaxPackageSize);
    return false;
  }
  return true;
}

bool Read_Ini_Text(const std::string& text, Package& p, std::string& error);

bool Read_Ini_File(Reading& reading, const std::string& shown, Package& p, std::string& error) {
  std::string text;
  // Tested before the read, so that a folder without the INI file is called no package and not
  // merely unreadable.
  if (reading.source.Kind_Of(kIniName) == Source::Kind::kMissing) {
    error = shown + " holds no " + kIniName + "; it is not a package";
    return false;
  }
  if (!Read_Package_File(reading, kIniName, kIniName, text, error)) return false;
  return Read_Ini_Text(text, p, error);
}

bool Read_Ini_Text(const std::string& text, Package& p, std::string& error) {
  std::map<std::string, Ini_Value> values;
  // Read_Ini requires all four keys, so the lookups in values below find real entries with their
  // lines.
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
    // A device name consists of permitted characters, so the general reason would mislead. It is
    // tried with ".txt" because that is how the record file is called.
    const std::string device = platform::Unportable_Name(p.name + ".txt");
    if (!device.empty()) return bad("name", "the name \"" + p.name + "\": " + device);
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
  // Only emptiness can be tested yet; Check_Facs compares it with the facility IDs once the FAC
  // records are read.
  if (p.check_id.empty()) return bad("check_id", "check_id is empty");
  return true;
}

// The entry of `names` that is `wanted` without regard to case; "" if none.
std::string Find_Entry(const std::vector<std::string>& names, const std::string& wanted) {
  // Returns the spelling of the listing and not that of wanted, so that the source is asked for
  // the name it gave.
  for (const std::string& name : names) {
    if (platform::Same_Text_No_Case(name, wanted)) return name;
  }
  return std::string();
}

// Both the files of Facilities and the converted APT texts come through here. A port.apt beside
// Facilities\port.xml is therefore caught as making the same definition twice, and the reason
// names both sources. Case is ignored because on Windows the two names would be one file.
bool Add_Definition(Package& p, Definition d, std::string& error) {
  for (const Definition& other : p.definitions) {
    if (platform::Same_Text_No_Case(other.name, d.name)) {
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

bool Read_Definitions(Reading& reading, const std::vector<std::string>& names, Package& p,
                      std::string& error) {
  const std::string facilities = Find_Entry(names, "Facilities");
  // The folder is optional: a package may bring FAC records alone.
  if (facilities.empty()) return true;
  if (reading.source.Kind_Of(facilities) != Source::Kind::kFolder) {
    error = facilities + ": must be a plain folder, not a link or a file";
    return false;
  }
  std::vector<std::string> entries;
  if (!reading.source.List(facilities, entries)) {
    error = facilities + ": cannot be listed";
    return false;
  }
  // Sorted so that the first problem reported does not depend on the order of the listing.
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    const std::string shown = facilities + "\\" + entry;
    // Anything else in the folder refuses the package and is not skipped. A subfolder with a
    // fitting name gets past this test and is refused by Read_Package_File.
    if (!Valid_Definition_Name(entry)) {
      const std::string device = platform::Unportable_Name(entry);
      error = shown + (device.empty() ? ": only definitions named like port_example_1.xml "
                                        "(letters, digits, '_', '-', '.') belong in Facilities"
                                      : ": " + device);
      return false;
    }
    Definition d;
    d.name = entry;
    d.source = shown;
    if (!Read_Package_File(reading, shown, shown, d.bytes, error)) return false;
    if (!Add_Definition(p, std::move(d), error)) return false;
  }
  return true;
}

// The private folder where APT texts are converted. Its name carries this
// process's ID, so that a later command can tell one whose owner is gone.
// Named with this process as its owner (platform/debris.h): should the
// process be killed, the next command removes the folder.
bool Make_Work_Folder(std::string& made) {
  return platform::Make_Owned_Folder(platform::Temp_Folder(), "tarvick-package-", made);
}

// Removes the work folder on every way out.
class Work_Folder {
 public:
  ~Work_Folder() {
    // The path is empty while no folder has been made, and then there is nothing to remove.
    if (!path.empty()) platform::Remove_Tree(path);
  }
  std::string path;
};

// Converts each APT text (and its companion) into a definition: the checked
// bytes are written to a private work folder and converted there, so that
// the converter reads exactly what was read from the package.
bool Convert_Apts(Reading& reading, const std::vector<std::string>& names,
                  const std::vector<std::string>& apts, Package& p, std::string& error) {
  // Returns before a temporary folder is made for nothing.
  if (apts.empty()) return true;
  Work_Folder work;
  if (!Make_Work_Folder(work.path)) {
    error = "cannot make a temporary folder to convert " + apts[0] + ": " + platform::Error();
    return false;
  }
  // The file names are joined on directly, which relies on the folder's path ending in a
  // separator. Both names are fixed and used again for each APT text in turn.
  const std::string apt_copy = work.path + "definition.apt";
  const std::string xml = work.path + "definition.xml";
  for (const std::string& apt : apts) {
    // Cuts off the four characters of ".apt", which Load_From has already matched: port_1.apt
    // becomes port_1 and then port_1.xml. A file called just ".apt" gives ".xml", which the name
    // check below refuses.
    const std::string base = apt.substr(0, apt.size() - 4);
    Definition d;
    d.name = base + ".xml";
    d.source = apt;
    if (!Valid_Definition_Name(d.name)) {
      const std::string device = platform::Unportable_Name(d.name);
      error = apt + ": the definition " + d.name +
              (device.empty() ? " would not be a valid name (letters, digits, '_', '-', '.')"
                              : ": " + device);
      return false;
    }
    std::string text, companion;
    if (!Read_Package_File(reading, apt, apt, text, error)) return false;
    // The companion has the same name with an X added, port_1.aptX for port_1.apt, in either case.
    // Having none is allowed.
    const std::string companion_name = Find_Entry(names, apt + "X");
    if (!companion_name.empty() &&
        !Read_Package_File(reading, companion_name, companion_name, companion, error)) {
      return false;
    }
    // Removes the companion of the APT text before, which would otherwise be converted together
    // with one that has none.
    platform::Delete_File(apt_copy + "X");
    if (!platform::Replace_File(apt_copy, text) ||
        (!companion_name.empty() && !platform::Replace_File(apt_copy + "X", companion))) {
      error = apt + ": cannot be copied to the temporary folder " + work.path + ": " +
              platform::Error();
      return false;
    }
    // The routine takes its paths in the ANSI code page (short names where
    // the long ones do not fit); its reason is read as the platform keeps it.
    std::string ansi_apt, ansi_xml;
    // Each step needs the one before it, so the chain stops at the first failure; the conversion
    // reports its own by returning 0.
    if (!platform::Ansi_Path(apt_copy, ansi_apt) || !platform::Ansi_Path(xml, ansi_xml) ||
        GSL_APT_XML(ansi_apt.c_str(), ansi_xml.c_str()) == 0 ||
        !platform::Read_Whole_File(xml, d.bytes)) {
      error = apt + ": cannot be converted into a definition: " + platform::Error();
      return false;
    }
    // If the file stayed, a later conversion that wrote nothing would seem to have produced this
    // definition.
    platform::Delete_File(xml);
    // These bytes did not pass through Read_Package_File, so the limit for one file is applied
    // here.
    if (d.bytes.size() > kMaxFileSize) {
      error = platform::Format("%s: its definition would be larger than %zu bytes", apt.c_str(),
                               kMaxFileSize);
      return false;
    }
    if (!Add_Definition(p, std::move(d), error)) return false;
  }
  return true;
}

bool Add_Fac(Package& p, Fac_File f, std::string& error) {
  for (const Fac_File& other : p.facs) {
    if (platform::Same_Text_No_Case(other.record.FacilityId, f.record.FacilityId)) {
      error = f.file + " line 4: the facility ID " + f.record.FacilityId + " is also that of " +
              other.file;
      return false;
    }
  }
  p.facs.push_back(std::move(f));
  return true;
}

bool Check_Facs(const std::string& shown, const Package& p, std::string& error) {
  // Comes first, since without any record the check_id test would also fail and give the less
  // helpful reason.
  if (p.facs.empty()) {
    error = shown + " holds no FAC record (*.fac)";
    return false;
  }
  const bool checked = std::any_of(p.facs.begin(), p.facs.end(), [&](const Fac_File& f) {
    // Compared exactly, unlike in Add_Fac: a check_id that differs from the facility ID in case is
    // refused.
    return f.record.FacilityId == p.check_id;
  });
  if (!checked) {
    error = std::string(kIniName) + ": check_id " + p.check_id +
            " is the facility ID of none of the package's FAC records";
    return false;
  }
  return true;
}

}  // namespace

void Fac_Values(const std::string& text, gsl::FAC_Record& record) {
  // The result of the parse is not passed on; a caller that must know whether the text is valid
  // uses Check_Fac_Text.
  gsl::Parse_FAC_Record(record, text, "", "the record");
}

// Returns -1, 0 or 1 and compares part by part between the dots. 1.10 is later than 1.9, because
// "10" has more digits than "9". If either part is not all digits the two are compared as text, so
// in 1.2b against 1.10 the part "2b" is later than "10".
int Compare_Versions(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& v) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
      const size_t dot = v.find('.', at);
      // "1.10" gives "1" and "10". An empty text gives one empty part, and a dot at the end gives
      // an empty last part.
      out.push_back(v.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
      if (dot == std::string::npos) return out;
      at = dot + 1;
    }
  };
  auto whole = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  std::vector<std::string> x = parts(a), y = parts(b);
  const size_t n = std::max(x.size(), y.size());
  // The shorter version is filled up with zeros, so 1.2 and 1.2.0 are equal.
  x.resize(n, "0");
  y.resize(n, "0");
  for (size_t i = 0; i < n; ++i) {
    if (whole(x[i]) && whole(y[i])) {
      // Without leading zeros, the number with more digits is the greater, and equal lengths
      // compare as text, so no part can overflow an integer. "007" becomes "7". For "000" the
      // search finds nothing, min turns npos into the size, and the part becomes empty, equal to
      // any other zero.
      const std::string p = x[i].substr(std::min(x[i].find_first_not_of('0'), x[i].size()));
      const std::string q = y[i].substr(std::min(y[i].find_first_not_of('0'), y[i].size()));
      if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
      if (p != q) return p < q ? -1 : 1;
    } else if (x[i] != y[i]) {
      return x[i] < y[i] ? -1 : 1;
    }
  }
  return 0;
}

bool Valid_Package_Name(const std::string& name) {
  // The name names the package's record file: not a Windows device either.
  return !name.empty() && name.size() <= 31 && Is_Alnum(name[0]) && name.back() != ' ' &&
         name.back() != '.' && Only(name, " _-.") && platform::Unportable_Name(name).empty() &&
         platform::Unportable_Name(name + ".txt").empty();
}

// Something must stand before the extension: "a.xml" passes and ".xml" does not. The 64 characters
// include the extension.
bool Valid_Definition_Name(const std::string& name) {
  return name.size() > 4 && name.size() <= 64 && name[0] != '.' &&
         platform::Ends_With_No_Case(name, ".xml") && Only(name, "_-.") &&
         platform::Unportable_Name(name).empty();
}

bool Check_Fac_Text(const std::string& bytes, const std::string& file, std::string& error) {
  // fail reads this through its reference, so it must hold the right line before each call of
  // fail.
  int number = 0;
  auto fail = [&](const std::string& reason) {
    error = platform::Format("%s line %d: ", file.c_str(), number) + reason;
    return false;
  };
  // First as the driver reads it, then the rules a package adds.
  gsl::FAC_Record record;
  gsl::FAC_Fault fault;
  if (!gsl::Parse_FAC_Text(bytes, record, fault)) {
    number = fault.line;
    return fail(fault.reason);
  }
  const std::vector<std::string> lines = gsl::FAC_Lines(bytes);
  for (const std::string& line : lines) {
    ++number;
    if (number > 13) {
      // Empty lines after the thirteenth are allowed, so line ends at the close of the file do no
      // harm.
      if (!line.empty()) return fail("a FAC record has 13 lines; this one has more");
      continue;
    }
    if (!Printable(line)) return fail("a control character");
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
  // The second bound keeps lines[i] in range for a text of fewer than 13 lines.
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
        // The empty test is needed, as Only passes an empty text.
        if (line.empty() || !Only(line, "_-")) {
          return fail(std::string("the ") + f.what + " \"" + line +
                      "\" must be letters, digits, '_' or '-'");
        }
        break;
      case Field::kAny:
        break;
      case Field::kWhole:
        // Compared as text, so "01" and "+1" are refused although they are numbers.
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
  // The ranges of the numbers are the driver's own (Parse_FAC_Text), checked
  // above.
  return true;
}

namespace {

// Reads and checks the package that `source` gives; `shown` names it in
// reasons.
bool Load_From(const Source& source, const std::string& shown, Package& package,
               std::string& error) {
  Reading reading{source};
  Package p;
  p.folder = source.Folder();
  // Read first: it decides whether this is a package at all and gives the check_id that Check_Facs
  // needs.
  if (!Read_Ini_File(reading, shown, p, error)) return false;
  std::vector<std::string> names;
  if (!source.List("", names)) {
    error = shown + " cannot be listed";
    return false;
  }
  // Gives the FAC records a fixed order, which Make_Record carries on into the install's record.
  std::sort(names.begin(), names.end());
  std::vector<std::string> apts;
  for (const std::string& name : names) {
    // A link could lead the package's files outside its folder; none is taken.
    if (source.Kind_Of(name) == Source::Kind::kLink) {
      error = name + ": a link; a package holds plain files only";
      return false;
    }
    // Files with other endings are passed over without being read, so a package may hold a readme.
    // A link refuses the package whatever its ending.
    if (platform::Ends_With_No_Case(name, ".fac")) {
      // The record of the install lists the file by name, one a line.
      if (!Printable(name)) {
        error = platform::Quoted(name) + ": a FAC record's file name holds a control character";
        return false;
      }
      Fac_File f;
      f.file = name;
      f.path = p.folder + name;
      if (!Read_Package_File(reading, name, name, f.bytes, error)) return false;
      if (!Check_Fac_Text(f.bytes, name, error)) return false;
      // Check_Fac_Text keeps its parsed values to itself, so the record is filled by a parse of
      // its own.
      if (!gsl::Parse_FAC_Record(f.record, f.bytes, "", name)) {
        error = name + ": the FAC driver cannot read it";
        return false;
      }
      if (!Add_Fac(p, std::move(f), error)) return false;
    } else if (platform::Ends_With_No_Case(name, ".apt")) {
      // Only collected here. The conversion comes last, so a package refused for its records or
      // definitions starts none.
      apts.push_back(name);
    }
  }
  if (!Check_Facs(shown, p, error)) return false;
  if (!Read_Definitions(reading, names, p, error)) return false;
  if (!Convert_Apts(reading, names, apts, p, error)) return false;
  // Those from Facilities come before those from APT texts until now. Sorting by name makes the
  // order the same whichever way a definition was brought.
  std::sort(p.definitions.begin(), p.definitions.end(),
            [](const Definition& a, const Definition& b) { return a.name < b.name; });
  package = std::move(p);
  return true;
}

}  // namespace

bool Load_Package(const std::string& given, Package& package, std::string& error) {
  const std::unique_ptr<Source> source = Open_Source(given, error);
  // Open_Source gives null when it fails, with its reason in error; the && keeps the null from
  // being used.
  return source && Load_From(*source, platform::Quoted(given), package, error);
}

bool Load_Package_Files(const std::string& shown, const std::vector<Package_File>& files,
                        Package& package, std::string& error) {
  std::vector<Zip_Entry> entries;
  for (const Package_File& f : files) entries.push_back(Zip_Entry{f.name, false, f.bytes});
  // The source is a temporary that lives until Load_From returns, which is long enough because the
  // Package takes no reference to it. The added separator makes shown usable as a folder in front
  // of file names.
  return Load_From(*Memory_Source(shown + "\\", std::move(entries)), shown, package, error);
}

}  // namespace package
