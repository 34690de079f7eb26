/*
 * Turns an installed package into one text and back. Writing lays out a first line that marks the
 * format, a generated package.ini, the FAC records and the definitions, each as a header line with
 * a byte count followed by the bytes, then "end". Reading walks the same frame by those counts and
 * hands the files to Load_Package_Files. Load_Stored goes one step further and makes a record anew
 * from the parsed package, whose key must be the one asked for.
 */
#include "package/store.h"

#include "package/install.h"
#include "platform/format.h"
#include "platform/hash.h"

namespace package {

namespace {

constexpr char kMagic[] = "tarvick package store 1";
// A package file is at most this long, as a package folder holds it.
constexpr size_t kMaxStoredFile = kMaxFileSize;

// The count covers the bytes alone, not the line end after them, so contents may hold line ends or
// even a line "end": the contents "abc" follow a header that ends in " 3".
void Add_File(std::string& text, const std::string& name, const std::string& bytes) {
  text += "file " + name + platform::Format(" %zu\r\n", bytes.size()) + bytes + "\r\n";
}

bool Printable_Name(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string Store_Key(const Record& record) {
  Record content = record;
  content.kept.clear();
  return platform::Hex64(platform::Hash_Bytes(Record_Text(content)));
}

std::string Store_Path(const std::string& key) {
  return std::string(kStoreFolder) + "\\" + key + ".txt";
}

std::string Store_Text(const Record& record, const std::vector<Stored_Definition>& definitions) {
  std::string text = std::string(kMagic) + "\r\n";
  Add_File(text, kIniName,
           "[package]\r\nname = " + record.name + "\r\nversion = " + record.version +
               "\r\ndescription = " + record.description + "\r\ncheck_id = " + record.check_id +
               "\r\n");
  for (const Installed_Fac& f : record.facs) Add_File(text, f.file, f.text);
  for (const Stored_Definition& d : definitions) Add_File(text, "Facilities/" + d.name, d.bytes);
  return text + "end\r\n";
}

std::string Store_Text(const Package& package) {
  std::vector<Stored_Definition> definitions;
  for (const Definition& d : package.definitions) definitions.push_back({d.name, d.bytes});
  return Store_Text(Make_Record(package), definitions);
}

bool Load_Stored(const std::string& text, const std::string& shown, const std::string& key,
                 Package& package, std::string& error) {
  // Parsed into a local first, so that a text that fails either check leaves the caller's package
  // as it was.
  Package loaded;
  if (!Parse_Stored(text, shown, loaded, error)) return false;
  if (Store_Key(Make_Record(loaded)) != key) {
    error = "the stored package " + shown +
            " is damaged: its files are not those of the package it is stored as";
    return false;
  }
  package = std::move(loaded);
  return true;
}

bool Parse_Stored(const std::string& text, const std::string& shown, Package& package,
                  std::string& error) {
  auto fail = [&](const std::string& why) {
    error = "the stored package " + shown + " is damaged: " + why;
    return false;
  };
  const std::string head = std::string(kMagic) + "\r\n";
  if (text.compare(0, head.size(), head) != 0) return fail("it is not a stored package");
  std::vector<Package_File> files;
  size_t at = head.size();
  for (;;) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return fail("it ends without \"end\"");
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line == "end") break;
    // The last blank splits the line, so a name may hold blanks: "file my port.fac 12" gives "my
    // port.fac" and "12". In "file 12" the only blank is at 4, before any name, and the line is
    // refused.
    const size_t blank = line.rfind(' ');
    if (line.compare(0, 5, "file ") != 0 || blank == std::string::npos || blank < 5) {
      return fail("expected \"file NAME SIZE\", found \"" + line.substr(0, 40) + "\"");
    }
    const std::string name = line.substr(5, blank - 5);
    const std::string digits = line.substr(blank + 1);
    // Nine digits at most keep the number below 2^32, so std::stoul cannot throw.
    if (!Printable_Name(name) || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return fail("expected \"file NAME SIZE\", found \"" + line.substr(0, 40) + "\"");
    }
    const size_t size = static_cast<size_t>(std::stoul(digits));
    // The size is held against the bytes left before it is subtracted from them; in another order
    // the unsigned difference could wrap and pass.
    if (size > kMaxStoredFile || size > text.size() - at || text.size() - at - size < 2 ||
        text.compare(at + size, 2, "\r\n") != 0) {
      return fail("the file " + name + " runs past the end");
    }
    files.push_back(Package_File{name, text.substr(at, size)});
    at += size + 2;
  }
  if (at != text.size()) return fail("text after \"end\"");
  return Load_Package_Files(shown, files, package, error);
}

}  // namespace package
