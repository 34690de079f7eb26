// Hostile zip files, each made here with one fault in an otherwise valid
// archive of a small package, are refused with the archive, the entry and
// the reason, before anything is written; so are files that hold no package.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "package/package.h"
#include "package/zip.h"
#include "tests/package/zip_archive.h"

using namespace zip_testing;

namespace {

// A case: one fault put into the small archive, the entry the reason names
// (null for the archive as a whole) and the start of the reason.
struct Hostile {
  // Label for SCOPED_TRACE, so that a failure tells which row of the table it came from.
  const char* what;
  // Changes the archive while it is still a list of entries and header fields. Bytes turns it into
  // a file only afterwards, so a case can set a field to a value that its data does not bear out.
  std::function<void(Archive&)> breaks;
  const char* entry;
  const char* reason;
  // Rows that leave this out get 0 and are tested whole; only the case of the comment cut short
  // sets it.
  size_t cut = 0;  // bytes cut off the end of the archive
};

// Zeros pack to almost nothing, which the bomb case needs: its file is exactly as large as a
// package file may be, so the size bound lets it pass and the reason is the small packed size.
std::string Zeros(size_t n) {
  return std::string(n, '\0');
}

// The indices given to At rest on the order of the small archive: 0 is package.ini, 1 vik.fac, 2
// the folder Facilities/ and 3 Facilities/port_vik_1.xml, the last. A change to that order would
// move the faults to other entries than the reasons name. Many cases set a field in the local
// header and the central directory alike, because a difference between the two is a fault of its
// own and would give another reason.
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
       // 0xC3 opens a two-byte UTF-8 sequence, but "(" is 0x28 and no continuation byte, so the
       // name cannot be decoded.
       Rename(At(a, 1), "v\xC3(k.fac");
       // Bit 11 marks the name as UTF-8. Without it this would be the case above, a name outside
       // ASCII that is not marked, and its encoding would not be the reason.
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
       // The high byte is the system that made the entry, here 10; in the case of unknown file
       // types further down it is 7, the number its reason quotes. It tells how the external
       // attributes are to be read.
       At(a, 1).made_by = 0x0A14;  // NTFS
       // Windows attributes sit in the low bits: 0x400 is the reparse point and 0x20 the ordinary
       // archive bit. The symbolic link above is told by its Unix mode instead, which sits in the
       // upper 16 bits.
       At(a, 1).external = 0x400 | 0x20;
     },
     "vik.fac", "a link (a reparse point)"},
    {"a volume label",
     [](Archive& a) {
       // A high byte of 0 stands for the DOS file system, so the attribute below is read as a DOS
       // one.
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
       // The entry keeps its folder name with the final slash. The steps below give it one byte of
       // data that is consistent in every other way, so that the contents themselves are the only
       // fault.
       Entry& e = At(a, 2);
       // Packed and plain bytes are the same, as for a stored entry.
       e.packed = e.data = "x";
       e.local.size = e.local.packed = e.central.size = e.central.packed = 1;
       // A correct CRC in both headers keeps the checksum from becoming the reason.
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
       // The entry is first put into the valid form with a data descriptor, then given a
       // descriptor that is wrong in one bit.
       Entry& e = At(a, 0);
       // Bit 3 says that the CRC and the sizes follow the data in a descriptor. Both headers carry
       // it, or the flags would disagree.
       e.local.flags = e.central.flags = 1 << 3;
       // With bit 3 set the local header may leave these at zero, so the zeros are no fault. The
       // central directory keeps the true values, which the descriptor is built from.
       e.local.crc = e.local.packed = e.local.size = 0;
       std::string d;
       // The signature that may stand before the descriptor's three fields.
       U32(d, 0x08074b50);
       // One flipped bit makes the CRC differ from the central directory's; the two sizes after it
       // are right.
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
       // The length stays the same, so the headers still agree with it. The first three bits of a
       // deflate stream give the last-block flag and the block type; all ones mean type 3, which
       // the format reserves, so unpacking fails at the first block.
       e.packed = std::string(e.packed.size(), '\xFF');
     },
     "package.ini", "its deflate data is damaged"},
    {"deflate data cut short",
     [](Archive& a) {
       Entry& e = At(a, 0);
       // Half of the stream is dropped, so the data stops before the end of its last block.
       e.packed.resize(e.packed.size() / 2);
       // Both headers state the shortened length. With the old one the entry would seem to reach
       // into the bytes that follow it, and the fault would no longer lie in the stream alone.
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
       // The deflate stream marks its own end, so these 4 bytes are left over once it is unpacked;
       // they are the 4 that the reason counts.
       e.packed += "tail";
       // The packed size takes in the tail. Left as it was, the tail would lie outside the entry,
       // as bytes that belong to no entry.
       e.local.packed = e.central.packed = static_cast<uint32_t>(e.packed.size());
     },
     "package.ini", "4 packed bytes follow the end of its deflate stream"},
    {"stored sizes that differ",
     [](Archive& a) { At(a, 1).local.size = At(a, 1).central.size += 1; }, "vik.fac",
     "stored, but its packed size"},
    // Sizes above the package's bounds.
    {"a file above the package limit",
     [](Archive& a) {
       // One byte above the bound: 4194304 + 1 = 4194305, the size that the reason quotes.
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
         // The total allowed is 67108864 = 16 * 4194304. The small package's own files already
         // count, so part0 to part14 still fit, and part15, the sixteenth, takes the sum just
         // above the bound. The loop makes one more than is needed.
         Entry e = Make_Entry("part" + std::to_string(i) + ".txt", "x");
         // Exactly the most that one file may have, so the bound on a single file does not refuse
         // it before the total is reached.
         e.central.size = static_cast<uint32_t>(package::kMaxFileSize);
         // A quarter of the size, 1048576 bytes, is a modest ratio, so the entry is not refused as
         // a bomb either.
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
       // An archive without entries comes down to its end record. As the comment of the real one,
       // it leaves two records that both reach the end of the file, and a reader could start from
       // either.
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
       // Builds a well-formed zip64 field: the id 1, the length of its contents, then the
       // contents. It is the presence of the field that is refused, not an error in it.
       std::string extra;
       U16(extra, 1);
       // The contents are 8 bytes, one 64-bit size.
       U16(extra, 8);
       // Written as two 32-bit halves, the low one first; the high half after it is 0, so the
       // value equals the size already in the central directory.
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

// Each case starts from a fresh archive, so no fault carries over into the next one.
TEST_F(Zip_Archives, HostileArchivesAreRefusedWithTheArchiveTheEntryAndTheReason) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.what);
    Archive a = Small_Archive();
    // The fault must go in before Bytes, which lays out the file from the changed entries.
    h.breaks(a);
    const std::string bytes = Bytes(a);
    // The cut is made on the finished file, since the end record must still state the full length.
    // "long comment" has 12 characters; with 4 cut off, 8 are left of the 12 stated. A cut of 0
    // keeps all bytes.
    Expect_Refused(bytes.substr(0, bytes.size() - h.cut), h.entry, h.reason);
  }
}

TEST_F(Zip_Archives, WhatIsNoPackageArchiveIsRefused) {
  const pf::Small_Package p;
  const struct {
    const char* what;
    // A std::string and not a C string, because an archive holds zero bytes and would end at the
    // first of them.
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"an archive cut short", Bytes(Small_Archive()).substr(0, 200), "no end record"},
      {"an empty archive", Bytes(Archive()), "holds no package.ini, neither at its top nor in a"},
      {"a package two folders down",
       [] {
         // The package may lie at the top or one folder down; a/b/ is one level too deep, so its
         // package.ini does not count.
         Archive a;
         a.entries.push_back(Make_Entry("a/b/package.ini", pf::Small_Package().ini));
         return Bytes(a);
       }(),
       "holds no package.ini"},
      {"two package folders",
       [] {
         Archive a = Small_Archive("one/");
         // A package.ini alone makes two/ a second package folder, although nothing else of a
         // package is in it.
         a.entries.push_back(Make_Entry("two/package.ini", pf::Small_Package().ini));
         return Bytes(a);
       }(),
       "holds several package folders (one/, two/); a package archive holds one"},
      {"too short to be one", "PK\x03\x04", "too short to be a zip archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // These reasons concern the archive as a whole, so no entry is named.
    Expect_Refused(c.bytes, nullptr, c.reason);
  }
  // A file that is no zip at all, and a path where nothing is.
  ts::Write(work / "notes.txt", p.ini);
  // The whole message is compared here, unlike the starts of reasons in the tables: the path in
  // quotes, then the reason.
  EXPECT_EQ(Refusal(work / "notes.txt"),
            "\"" + (work / "notes.txt") +
                "\": no end record: it is not a zip archive, or it is cut short");
  // Nothing was written under this name, so the path is neither a folder nor a file.
  EXPECT_EQ(Refusal(work / "nowhere.zip"),
            "\"" + (work / "nowhere.zip") + "\" is neither a package folder nor a zip archive");
}

// The package's own checks run on an archive as on a folder, with the same
// reasons.
TEST_F(Zip_Archives, APackageBrokenInsideAnArchiveIsRefusedAsItsFolderIs) {
  // With a folder prefix the entry small/ comes first and moves the others up by one: vik.fac is
  // entry 2 here, not 1.
  Archive a = Small_Archive("small/");
  a.entries[2] = Make_Entry("small/vik.fac", "Norway\nVik\nVik Harbour\nsm1\n", 0);
  ts::Write(work / "small.zip", Bytes(a));
  EXPECT_EQ(Refusal(work / "small.zip"),
            "vik.fac line 5: the record ends here; a FAC record has 13 lines (the terrain "
            "name of the last may be left out)");
  // An APT text that does not convert leaves no work folder behind.
  a = Small_Archive("small/");
  // The .apt file would give a definition named port_vik_1.xml, which the file in Facilities
  // already gives. The clash of the two is the reason expected below.
  a.entries.push_back(Make_Entry("small/port_vik_1.apt", "FIN\n"));
  ts::Write(work / "small.zip", Bytes(a));
  EXPECT_EQ(Refusal(work / "small.zip"),
            "port_vik_1.apt: the definition port_vik_1.xml is also made from "
            "Facilities\\port_vik_1.xml");
}

}  // namespace
