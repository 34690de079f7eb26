// Package archives in the honest forms of the format (folder entries, data
// descriptors, comments, Info-ZIP's Unicode names) load as the folder does;
// the package folder may be one level down; the reader keeps to its limits.
#include "package/zip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "package/package.h"
#include "package/source.h"
#include "tests/package/zip_archive.h"

using namespace zip_testing;

namespace {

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
  const package::Outcome outcome = pf::Install_Folder(work / "game", work / "small.zip", false);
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
