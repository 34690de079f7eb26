// Package archives: hostile zip files, each made here with one fault in an
// otherwise valid archive of a small package, are refused with the archive,
// the entry and the reason, before anything is written; honest forms of the
// format (folder entries, data descriptors, comments, Info-ZIP's Unicode
// names) load as the folder does.
#include "package/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "package/install.h"
#include "package/package.h"
#include "package/source.h"
#include "platform/folder.h"
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
namespace pf = package_fixtures;

namespace {

// One entry as it goes into the archive: the fields of its local header and
// of its central directory record, derived from its data and then open to a
// test case's changes.
struct Header {
  uint16_t version = 20, flags = 0, method = 8;
  uint32_t crc = 0, packed = 0, size = 0;
  std::string name, extra;
};

struct Entry {
  Header local, central;
  uint16_t made_by = 0x031E;  // Unix, format 3.0
  uint16_t disk = 0;
  uint32_t external = 0100644u << 16;
  std::string data;    // what it unpacks to
  std::string packed;  // what the archive holds
  bool descriptor = false, descriptor_signature = true;
  std::string descriptor_override;  // written in place of the descriptor when set
  std::string after;                // bytes after its data (and descriptor)
  int64_t offset = -1;              // the central directory's offset, when set
};

struct Archive {
  std::vector<Entry> entries;
  std::string before;      // bytes before the first entry
  std::string before_end;  // between the central directory and the end record
  std::string comment, after_end;
  uint16_t disk = 0, directory_disk = 0;
  int count_here = -1, count_total = -1;  // the true count unless set
  bool zip64_locator = false;
};

std::string Deflated(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

Entry Make_Entry(const std::string& name, const std::string& data, uint16_t method = 8) {
  Entry e;
  e.data = data;
  e.packed = method == 8 ? Deflated(data) : data;
  Header h;
  h.method = method;
  h.name = name;
  h.crc = Crc(data);
  h.size = static_cast<uint32_t>(data.size());
  h.packed = static_cast<uint32_t>(e.packed.size());
  e.local = e.central = h;
  if (!name.empty() && name.back() == '/') e.external = (040755u << 16) | 0x10;
  return e;
}

Entry Make_Folder(const std::string& name) {
  return Make_Entry(name, "", 0);
}

void U16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void U32(std::string& out, uint32_t v) {
  U16(out, v & 0xFFFF);
  U16(out, v >> 16);
}

std::string Bytes(const Archive& a) {
  std::string out = a.before;
  std::vector<uint32_t> offsets;
  for (const Entry& e : a.entries) {
    offsets.push_back(e.offset >= 0 ? static_cast<uint32_t>(e.offset)
                                    : static_cast<uint32_t>(out.size()));
    const Header& h = e.local;
    U32(out, 0x04034b50);
    U16(out, h.version);
    U16(out, h.flags);
    U16(out, h.method);
    U32(out, 0x5A210000);  // 2025-01-01 00:00
    U32(out, h.crc);
    U32(out, h.packed);
    U32(out, h.size);
    U16(out, static_cast<uint32_t>(h.name.size()));
    U16(out, static_cast<uint32_t>(h.extra.size()));
    out += h.name + h.extra + e.packed;
    if (!e.descriptor_override.empty()) {
      out += e.descriptor_override;
    } else if (e.descriptor) {
      if (e.descriptor_signature) U32(out, 0x08074b50);
      U32(out, e.central.crc);
      U32(out, e.central.packed);
      U32(out, e.central.size);
    }
    out += e.after;
  }
  const size_t directory = out.size();
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const Entry& e = a.entries[i];
    const Header& h = e.central;
    U32(out, 0x02014b50);
    U16(out, e.made_by);
    U16(out, h.version);
    U16(out, h.flags);
    U16(out, h.method);
    U32(out, 0x5A210000);
    U32(out, h.crc);
    U32(out, h.packed);
    U32(out, h.size);
    U16(out, static_cast<uint32_t>(h.name.size()));
    U16(out, static_cast<uint32_t>(h.extra.size()));
    U16(out, 0);  // comment
    U16(out, e.disk);
    U16(out, 0);  // internal attributes
    U32(out, e.external);
    U32(out, offsets[i]);
    out += h.name + h.extra;
  }
  const size_t directory_size = out.size() - directory;
  out += a.before_end;
  if (a.zip64_locator) {
    U32(out, 0x07064b50);
    U32(out, 0);
    U32(out, 0);
    U32(out, 0);
    U32(out, 1);
  }
  const uint32_t count = static_cast<uint32_t>(a.entries.size());
  U32(out, 0x06054b50);
  U16(out, a.disk);
  U16(out, a.directory_disk);
  U16(out, a.count_here >= 0 ? static_cast<uint32_t>(a.count_here) : count);
  U16(out, a.count_total >= 0 ? static_cast<uint32_t>(a.count_total) : count);
  U32(out, static_cast<uint32_t>(directory_size));
  U32(out, static_cast<uint32_t>(directory));
  U16(out, static_cast<uint32_t>(a.comment.size()));
  return out + a.comment + a.after_end;
}

// The small package as an archive; `folder` ("" or "small/") holds it.
Archive Small_Archive(const std::string& folder = "") {
  const pf::Small_Package p;
  Archive a;
  if (!folder.empty()) a.entries.push_back(Make_Folder(folder));
  a.entries.push_back(Make_Entry(folder + "package.ini", p.ini));
  a.entries.push_back(Make_Entry(folder + "vik.fac", p.fac, 0));
  a.entries.push_back(Make_Folder(folder + "Facilities/"));
  a.entries.push_back(Make_Entry(folder + "Facilities/port_vik_1.xml", p.xml));
  return a;
}

// Entry `i` of the small archive (without a folder): 0 package.ini,
// 1 vik.fac, 2 Facilities/, 3 Facilities/port_vik_1.xml.
Entry& At(Archive& a, size_t i) {
  return a.entries[i];
}

void Rename(Entry& e, const std::string& name) {
  e.local.name = e.central.name = name;
}

// A case: one fault put into the small archive, the entry the reason names
// (null for the archive as a whole) and the start of the reason.
struct Hostile {
  const char* what;
  std::function<void(Archive&)> breaks;
  const char* entry;
  const char* reason;
  size_t cut = 0;  // bytes cut off the end of the archive
};

std::string Zeros(size_t n) {
  return std::string(n, '\0');
}

const Hostile kHostile[] = {
    // Names that would lead out of the folder, or name a file otherwise.
    {"a .. component", [](Archive& a) { Rename(At(a, 1), "../vik.fac"); }, "../vik.fac",
     "a \"..\" component"},
    {"a .. component inside", [](Archive& a) { Rename(At(a, 3), "Facilities/../../x.xml"); },
     "Facilities/../../x.xml", "a \"..\" component"},
    {"an absolute name", [](Archive& a) { Rename(At(a, 1), "/tmp/vik.fac"); }, "/tmp/vik.fac",
     "an absolute name"},
    {"a drive letter", [](Archive& a) { Rename(At(a, 1), "C:/vik.fac"); }, "C:/vik.fac",
     "a drive letter"},
    {"a drive letter without a slash", [](Archive& a) { Rename(At(a, 1), "c:vik.fac"); },
     "c:vik.fac", "a drive letter"},
    {"a backslash", [](Archive& a) { Rename(At(a, 3), "Facilities\\port_vik_1.xml"); },
     "Facilities\\port_vik_1.xml", "a backslash in the name"},
    {"a backslash that escapes", [](Archive& a) { Rename(At(a, 1), "..\\..\\vik.fac"); },
     "..\\..\\vik.fac", "a backslash in the name"},
    {"a control character", [](Archive& a) { Rename(At(a, 1), "v\nik.fac"); }, "v\\x0Aik.fac",
     "a control character"},
    {"a stream name", [](Archive& a) { Rename(At(a, 1), "vik.fac:hidden"); }, "vik.fac:hidden",
     "a colon in the name"},
    {"a dot component", [](Archive& a) { Rename(At(a, 3), "./Facilities/port_vik_1.xml"); },
     "./Facilities/port_vik_1.xml", "a \".\" component"},
    {"an empty component", [](Archive& a) { Rename(At(a, 3), "Facilities//port_vik_1.xml"); },
     "Facilities//port_vik_1.xml", "an empty folder name"},
    {"a trailing dot", [](Archive& a) { Rename(At(a, 1), "vik.fac."); }, "vik.fac.",
     "a component that ends with a dot or a blank"},
    {"a name outside ASCII, unmarked", [](Archive& a) { Rename(At(a, 1), "v\xE9k.fac"); },
     "v\\xE9k.fac", "a name outside ASCII that the archive does not mark as UTF-8"},
    {"a name that is no UTF-8",
     [](Archive& a) {
       Rename(At(a, 1), "v\xC3(k.fac");
       At(a, 1).local.flags = At(a, 1).central.flags = 1 << 11;
     },
     "v\\xC3(k.fac", "a name that is not valid UTF-8"},
    // What is no plain file.
    {"a symbolic link", [](Archive& a) { At(a, 1).external = 0120777u << 16; }, "vik.fac",
     "a symbolic link"},
    {"a FIFO", [](Archive& a) { At(a, 1).external = 0010644u << 16; }, "vik.fac",
     "a device, FIFO or socket"},
    {"a device", [](Archive& a) { At(a, 1).external = 0020644u << 16; }, "vik.fac",
     "a device, FIFO or socket"},
    {"a reparse point",
     [](Archive& a) {
       At(a, 1).made_by = 0x0A14;  // NTFS
       At(a, 1).external = 0x400 | 0x20;
     },
     "vik.fac", "a link (a reparse point)"},
    {"a volume label",
     [](Archive& a) {
       At(a, 1).made_by = 0x0014;
       At(a, 1).external = 0x08;
     },
     "vik.fac", "a volume label"},
    {"a folder attribute on a file", [](Archive& a) { At(a, 1).external |= 0x10; }, "vik.fac",
     "a folder whose name does not end with '/'"},
    {"a file mode on a folder", [](Archive& a) { At(a, 2).external = 0100644u << 16; },
     "Facilities/", "a file whose name ends with '/'"},
    {"a system of unknown file types", [](Archive& a) { At(a, 1).made_by = 0x0714; }, "vik.fac",
     "made on a system (7)"},
    {"a folder with contents",
     [](Archive& a) {
       Entry& e = At(a, 2);
       e.packed = e.data = "x";
       e.local.size = e.local.packed = e.central.size = e.central.packed = 1;
       e.local.crc = e.central.crc = Crc("x");
     },
     "Facilities/", "a folder entry with contents"},
    // Names given twice.
    {"a name twice", [](Archive& a) { a.entries.push_back(Make_Entry("vik.fac", "x")); }, "vik.fac",
     "given twice"},
    {"a name twice but for case",
     [](Archive& a) { a.entries.push_back(Make_Entry("VIK.fac", "x")); }, "VIK.fac",
     "the same name as \"vik.fac\" but for case"},
    {"a folder twice but for case",
     [](Archive& a) { a.entries.push_back(Make_Folder("FACILITIES/")); }, "FACILITIES/",
     "the same name as \"Facilities/\" but for case"},
    {"a file and a folder of one name",
     [](Archive& a) { a.entries.push_back(Make_Entry("vik.fac/more.fac", "x")); }, "vik.fac",
     "a file and a folder of the same name"},
    {"a file and a folder entry of one name, another case",
     [](Archive& a) { a.entries.push_back(Make_Entry("facilities", "x")); }, "facilities",
     "a file and a folder of the same name"},
    // Encryption, methods and flags.
    {"encrypted", [](Archive& a) { At(a, 1).local.flags = At(a, 1).central.flags = 1; }, "vik.fac",
     "encrypted"},
    {"strong encryption", [](Archive& a) { At(a, 1).local.flags = At(a, 1).central.flags = 0x41; },
     "vik.fac", "encrypted"},
    {"AES", [](Archive& a) { At(a, 0).local.method = At(a, 0).central.method = 99; }, "package.ini",
     "encrypted"},
    {"bzip2", [](Archive& a) { At(a, 0).local.method = At(a, 0).central.method = 12; },
     "package.ini", "compressed with method 12"},
    {"unknown flags", [](Archive& a) { At(a, 1).local.flags = At(a, 1).central.flags = 0x10; },
     "vik.fac", "flags 0x0010 that this reader does not know"},
    // Local headers that disagree with the central directory.
    {"another local name", [](Archive& a) { At(a, 1).local.name = "vik.fad"; }, "vik.fac",
     "its local header names it \"vik.fad\""},
    {"another local CRC", [](Archive& a) { At(a, 1).local.crc ^= 1; }, "vik.fac",
     "its local header has CRC"},
    {"another local size", [](Archive& a) { At(a, 0).local.size += 1; }, "package.ini",
     "its local header has sizes"},
    {"another local method", [](Archive& a) { At(a, 1).local.method = 8; }, "vik.fac",
     "its local header has method 8, the central directory 0"},
    {"other local flags", [](Archive& a) { At(a, 1).local.flags = 1 << 11; }, "vik.fac",
     "its local header has flags 0x0800, the central directory 0x0000"},
    {"a descriptor that disagrees",
     [](Archive& a) {
       Entry& e = At(a, 0);
       e.local.flags = e.central.flags = 1 << 3;
       e.local.crc = e.local.packed = e.local.size = 0;
       std::string d;
       U32(d, 0x08074b50);
       U32(d, e.central.crc ^ 1);
       U32(d, e.central.packed);
       U32(d, e.central.size);
       e.descriptor_override = d;
     },
     "package.ini", "its data descriptor is missing or disagrees"},
    // Data that is not what the headers say.
    {"a CRC mismatch",
     [](Archive& a) { At(a, 1).local.crc = At(a, 1).central.crc = Crc("something else"); },
     "vik.fac", "its CRC is"},
    {"a changed byte", [](Archive& a) { At(a, 1).packed[0] ^= 0x20; }, "vik.fac", "its CRC is"},
    {"damaged deflate data",
     [](Archive& a) {
       Entry& e = At(a, 0);
       e.packed = std::string(e.packed.size(), '\xFF');
     },
     "package.ini", "its deflate data is damaged"},
    {"deflate data cut short",
     [](Archive& a) {
       Entry& e = At(a, 0);
       e.packed.resize(e.packed.size() / 2);
       e.local.packed = e.central.packed = static_cast<uint32_t>(e.packed.size());
     },
     "package.ini", "its deflate stream is cut short"},
    {"more data than stated", [](Archive& a) { At(a, 0).local.size = At(a, 0).central.size -= 1; },
     "package.ini", "it unpacks to more than its stated"},
    {"less data than stated", [](Archive& a) { At(a, 0).local.size = At(a, 0).central.size += 1; },
     "package.ini", "it unpacks to"},
    {"bytes after the deflate stream",
     [](Archive& a) {
       Entry& e = At(a, 0);
       e.packed += "tail";
       e.local.packed = e.central.packed = static_cast<uint32_t>(e.packed.size());
     },
     "package.ini", "4 packed bytes follow the end of its deflate stream"},
    {"stored sizes that differ",
     [](Archive& a) { At(a, 1).local.size = At(a, 1).central.size += 1; }, "vik.fac",
     "stored, but its packed size"},
    // Sizes above the package's bounds.
    {"a file above the package limit",
     [](Archive& a) {
       a.entries.push_back(Make_Entry("big.txt", Zeros(package::kMaxFileSize + 1), 0));
     },
     "big.txt", "it unpacks to 4194305 bytes, more than the 4194304 a package file may have"},
    {"a bomb",
     [](Archive& a) { a.entries.push_back(Make_Entry("bomb.txt", Zeros(package::kMaxFileSize))); },
     "bomb.txt", "4194304 bytes packed into"},
    {"files above the package's total",
     [](Archive& a) {
       // Only the central directory is read for this: nothing is unpacked.
       for (int i = 0; i < 17; ++i) {
         Entry e = Make_Entry("part" + std::to_string(i) + ".txt", "x");
         e.central.size = static_cast<uint32_t>(package::kMaxFileSize);
         e.central.packed = static_cast<uint32_t>(package::kMaxFileSize / 4);
         a.entries.push_back(e);
       }
     },
     "part15.txt", "with it the entries unpack to more than the 67108864 bytes"},
    // Bytes that an honest archive does not have.
    {"bytes before the first entry", [](Archive& a) { a.before = "MZ\x90"; }, "package.ini",
     "3 bytes before it belong to no entry"},
    {"bytes between two entries", [](Archive& a) { At(a, 1).after = "hidden"; }, "Facilities/",
     "6 bytes before it belong to no entry"},
    {"entries that overlap", [](Archive& a) { At(a, 1).offset = 0; }, "vik.fac",
     "its bytes overlap those of another entry"},
    {"bytes after the last entry", [](Archive& a) { At(a, 3).after = "hidden"; }, nullptr,
     "6 bytes between its last entry and its central directory belong to no entry"},
    {"bytes between the directory and the end record", [](Archive& a) { a.before_end = "xx"; },
     nullptr, "2 bytes between its central directory and its end record"},
    {"bytes after the end record", [](Archive& a) { a.after_end = "trailing"; }, nullptr,
     "bytes follow its end record"},
    {"a comment cut short", [](Archive& a) { a.comment = "long comment"; }, nullptr,
     "its end record's comment is cut short", 4},
    {"two end records",
     [](Archive& a) {
       // The comment is itself an end record that reaches the end.
       Archive empty;
       a.comment = Bytes(empty);
     },
     nullptr, "it has more than one end record"},
    {"a local header where none is", [](Archive& a) { At(a, 1).offset = 7; }, "vik.fac",
     "its bytes overlap those of another entry"},
    // Forms this reader does not take.
    {"a zip64 end record", [](Archive& a) { a.count_here = a.count_total = 0xFFFF; }, nullptr,
     "a zip64 archive"},
    {"a zip64 locator", [](Archive& a) { a.zip64_locator = true; }, nullptr, "a zip64 archive"},
    {"a zip64 entry",
     [](Archive& a) {
       std::string extra;
       U16(extra, 1);
       U16(extra, 8);
       U32(extra, At(a, 1).central.size);
       U32(extra, 0);
       At(a, 1).central.extra = extra;
     },
     "vik.fac", "a zip64 entry"},
    {"a damaged extra field", [](Archive& a) { At(a, 1).central.extra = "\x55\x54\x09"; },
     "vik.fac", "its extra field in the central directory is damaged"},
    {"several disks", [](Archive& a) { a.disk = 1; }, nullptr,
     "an archive that spans several disks"},
    {"an entry on another disk", [](Archive& a) { At(a, 1).disk = 1; }, "vik.fac",
     "on another disk"},
    {"an entry count that is wrong", [](Archive& a) { a.count_here = a.count_total = 3; }, nullptr,
     "its central directory holds"},
};

class Zip_Archives : public testing::Test {
 protected:
  void SetUp() override {
    pf::Copy_Tree(pf::Source("demo\\game"), work / "game");
    before = pf::Snapshot(work / "game");
  }
  // Installs the archive with these bytes; it must be refused with a reason
  // that names it (and the entry, when given) and holds `reason`, leaving
  // the game folder and the temporary folder as they were.
  void Expect_Refused(const std::string& bytes, const char* entry, const std::string& reason) {
    const std::string zip = work / "package.zip";
    ts::Write(zip, bytes);
    const std::string error = Refusal(zip);
    const std::string named = "\"" + zip + "\"";
    EXPECT_EQ(error.rfind(named, 0), 0u) << error;
    const std::string expected =
        (entry != nullptr ? ": entry \"" + std::string(entry) + "\": " : "") + reason;
    EXPECT_NE(error.find(expected, named.size()), std::string::npos) << error;
  }
  // Loading and installing the package refuse it with one reason, and leave
  // the game folder and the temporary folder as they were; the reason.
  std::string Refusal(const std::string& package) {
    package::Package loaded;
    std::string error;
    EXPECT_FALSE(package::Load_Package(package, loaded, error));
    const package::Outcome outcome = package::Install_Folder(work / "game", package, false);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, error);
    EXPECT_TRUE(pf::Snapshot(work / "game") == before);
    EXPECT_EQ(ts::List(ts::Temp_Folder()), std::vector<std::string>());
    return error;
  }
  ts::Folder work;
  std::map<std::string, std::string> before;
};

TEST_F(Zip_Archives, HostileArchivesAreRefusedWithTheArchiveTheEntryAndTheReason) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.what);
    Archive a = Small_Archive();
    h.breaks(a);
    const std::string bytes = Bytes(a);
    Expect_Refused(bytes.substr(0, bytes.size() - h.cut), h.entry, h.reason);
  }
}

TEST_F(Zip_Archives, WhatIsNoPackageArchiveIsRefused) {
  const pf::Small_Package p;
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"an archive cut short", Bytes(Small_Archive()).substr(0, 200), "no end record"},
      {"an empty archive", Bytes(Archive()), "holds no package.ini, neither at its top nor in a"},
      {"a package two folders down",
       [] {
         Archive a;
         a.entries.push_back(Make_Entry("a/b/package.ini", pf::Small_Package().ini));
         return Bytes(a);
       }(),
       "holds no package.ini"},
      {"two package folders",
       [] {
         Archive a = Small_Archive("one/");
         a.entries.push_back(Make_Entry("two/package.ini", pf::Small_Package().ini));
         return Bytes(a);
       }(),
       "holds several package folders (one/, two/); a package archive holds one"},
      {"too short to be one", "PK\x03\x04", "too short to be a zip archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Expect_Refused(c.bytes, nullptr, c.reason);
  }
  // A file that is no zip at all, and a path where nothing is.
  ts::Write(work / "notes.txt", p.ini);
  EXPECT_EQ(Refusal(work / "notes.txt"),
            "\"" + (work / "notes.txt") +
                "\": no end record: it is not a zip archive, or it is cut short");
  EXPECT_EQ(Refusal(work / "nowhere.zip"),
            "\"" + (work / "nowhere.zip") + "\" is neither a package folder nor a zip archive");
}

// The package's own checks run on an archive as on a folder, with the same
// reasons.
TEST_F(Zip_Archives, APackageBrokenInsideAnArchiveIsRefusedAsItsFolderIs) {
  Archive a = Small_Archive("small/");
  a.entries[2] = Make_Entry("small/vik.fac", "Norway\nVik\nVik Harbour\nsm1\n", 0);
  ts::Write(work / "small.zip", Bytes(a));
  EXPECT_EQ(Refusal(work / "small.zip"),
            "vik.fac line 5: the record ends here; a FAC record has 13 lines (the terrain "
            "name of the last may be left out)");
  // An APT text that does not convert leaves no work folder behind.
  a = Small_Archive("small/");
  a.entries.push_back(Make_Entry("small/port_vik_1.apt", "FIN\n"));
  ts::Write(work / "small.zip", Bytes(a));
  EXPECT_EQ(Refusal(work / "small.zip"),
            "port_vik_1.apt: the definition port_vik_1.xml is also made from "
            "Facilities\\port_vik_1.xml");
}

// What honest archivers write: folder entries or none, data descriptors with
// and without their signature, comments, extra fields, Info-ZIP's Unicode
// path for a name it does not mark as UTF-8, stored and deflated entries.
TEST_F(Zip_Archives, HonestFormsLoadAsTheFolderDoes) {
  ts::Folder folder;
  pf::Small_Package().Write_To(folder / "small");
  package::Package expected;
  std::string error;
  ASSERT_TRUE(package::Load_Package(folder / "small", expected, error)) << error;
  const struct {
    const char* what;
    std::function<void(Archive&)> change;
  } forms[] = {
      {"as made", [](Archive&) {}},
      {"no folder entries",
       [](Archive& a) {
         a.entries.erase(a.entries.begin() + 3);
         a.entries.erase(a.entries.begin());
       }},
      {"data descriptors",
       [](Archive& a) {
         for (size_t i = 0; i < a.entries.size(); ++i) {
           Entry& e = a.entries[i];
           e.local.flags = e.central.flags = 1 << 3;
           e.local.crc = e.local.packed = e.local.size = 0;
           e.descriptor = true;
           e.descriptor_signature = i % 2 == 0;
         }
       }},
      {"comments and extra fields",
       [](Archive& a) {
         a.comment = "made by hand";
         for (Entry& e : a.entries) {
           e.local.extra = std::string("UT\x05\x00\x03\x00\x00\x00\x00", 9);
           e.central.extra = std::string("UT\x01\x00\x03", 5);
         }
       }},
      {"a Unicode path",
       [](Archive& a) {
         a.entries.push_back(Make_Entry("small/r\xC3\xA9sum\xC3\xA9.txt", "notes"));
         Entry& e = a.entries.back();
         std::string extra;
         U16(extra, 0x7075);
         U16(extra, static_cast<uint32_t>(5 + e.central.name.size()));
         extra += '\x01';
         U32(extra, Crc(e.central.name));
         extra += e.central.name;
         e.central.extra = e.local.extra = extra;
       }},
      {"marked UTF-8",
       [](Archive& a) {
         a.entries.push_back(Make_Entry("small/r\xC3\xA9sum\xC3\xA9.txt", "notes"));
         a.entries.back().local.flags = a.entries.back().central.flags = 1 << 11;
       }},
      {"made on Windows",
       [](Archive& a) {
         for (Entry& e : a.entries) {
           e.made_by = 0x0014;
           e.external = e.central.name.back() == '/' ? 0x10 : 0x20;
         }
       }},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.what);
    Archive a = Small_Archive("small/");
    form.change(a);
    ts::Write(work / "small.zip", Bytes(a));
    package::Package loaded;
    ASSERT_TRUE(package::Load_Package(work / "small.zip", loaded, error)) << error;
    EXPECT_EQ(loaded.folder, work / "small.zip\\small\\");
    EXPECT_EQ(loaded.name, expected.name);
    ASSERT_EQ(loaded.facs.size(), 1u);
    EXPECT_EQ(loaded.facs[0].bytes, expected.facs[0].bytes);
    EXPECT_EQ(loaded.facs[0].record.FacilityId, "sm1");
    ASSERT_EQ(loaded.definitions.size(), 1u);
    EXPECT_EQ(loaded.definitions[0].bytes, expected.definitions[0].bytes);
    EXPECT_EQ(loaded.definitions[0].source, "Facilities\\port_vik_1.xml");
  }
}

// Files outside the package folder are checked with the rest and otherwise
// passed over, as the folder's other files are.
TEST_F(Zip_Archives, TheFolderOneLevelDownIsThePackage) {
  Archive a = Small_Archive("Small Harbour/");
  a.entries.push_back(Make_Entry("README.txt", "read me"));
  a.entries.push_back(Make_Entry("extras/notes.txt", "notes"));
  ts::Write(work / "small.zip", Bytes(a));
  package::Package loaded;
  std::string error;
  ASSERT_TRUE(package::Load_Package(work / "small.zip", loaded, error)) << error;
  EXPECT_EQ(loaded.folder, work / "small.zip\\Small Harbour\\");
  const package::Outcome outcome =
      package::Install_Folder(work / "game", work / "small.zip", false);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(ts::Read(work / "game\\Facilities\\port_vik_1.xml"), pf::Small_Package().xml);
  before = pf::Snapshot(work / "game");
  // A hostile name anywhere in the archive refuses all of it.
  a.entries.push_back(Make_Entry("extras/../../evil.txt", "x"));
  Expect_Refused(Bytes(a), "extras/../../evil.txt", "a \"..\" component");
}

// The reader itself: every accepted entry is given, in order, within the
// limits it is handed.
TEST(Zip, ReadsEntriesInOrderWithinItsLimits) {
  Archive a = Small_Archive("small/");
  const std::string bytes = Bytes(a);
  std::vector<package::Zip_Entry> entries;
  std::string error;
  ASSERT_TRUE(package::Read_Zip(bytes, "a.zip", package::Package_Zip_Limits(), entries, error))
      << error;
  ASSERT_EQ(entries.size(), a.entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, a.entries[i].central.name);
    EXPECT_EQ(entries[i].folder, entries[i].name.back() == '/');
    EXPECT_EQ(entries[i].bytes, a.entries[i].data);
  }
  package::Zip_Limits tight = package::Package_Zip_Limits();
  tight.archive = bytes.size() - 1;
  EXPECT_FALSE(package::Read_Zip(bytes, "a.zip", tight, entries, error));
  EXPECT_NE(error.find("more than the"), std::string::npos) << error;
  EXPECT_TRUE(entries.empty());
  tight = package::Package_Zip_Limits();
  tight.total = pf::Small_Package().ini.size() + pf::Small_Package().fac.size();
  EXPECT_FALSE(package::Read_Zip(bytes, "a.zip", tight, entries, error));
  EXPECT_EQ(error.rfind("\"a.zip\": entry \"small/Facilities/port_vik_1.xml\": with it", 0), 0u)
      << error;
}

}  // namespace
