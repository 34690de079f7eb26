// Packages of many FAC records: read side by side, they are refused for the
// first fault in the order of their names, as one read in turn; and a
// package of 20,000 facilities installs and removes (its IDs once compared
// pairwise, a package of that size took minutes).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "package/install.h"
#include "package/package.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/path.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
namespace pf = package_fixtures;

namespace {

// The record file of facility `i`, named so that names sort as numbers.
std::string Fac_Name(size_t i) {
  char name[32];
  snprintf(name, sizeof name, "f%05zu.fac", i);
  return name;
}

// Facility `i`: ID f<i>, in a grid of places a few kilometres apart, with a
// quick-combat line and a table row, in one of 40 countries of 25 cities
// each (the driver looks for an airbase's city line by line).
std::string Fac_Text(size_t i) {
  char text[256];
  snprintf(text, sizeof text,
           "Country %zu\nCity %zu\nBase %zu\nf%zu\n\nairbase_triple_1\n1\n1\n%.4f\n%.4f\n100\n"
           "90\nCFS3Europe\n",
           i % 40, i % 25, i, i, 50 + static_cast<double>(i % 200) * 0.05,
           1 + static_cast<double>(i / 200) * 0.05);
  return text;
}

// A package folder of `count` facilities (check_id f0).
void Write_Package(const std::string& folder, const std::string& name, size_t count) {
  platform::Remove_Tree(folder);
  ts::Make_Folder(folder);
  ts::Write(
      folder + "\\package.ini",
      "[package]\nname = " + name + "\nversion = 1\ndescription = Many bases\ncheck_id = f0\n");
  // Written by their native paths: a game path of a new file is matched
  // without regard to case against every name of the folder, which for
  // 20,000 new files takes minutes.
  const std::string native = platform::Native_Path(folder) + "/";
  for (size_t i = 0; i < count; ++i) {
    std::ofstream(native + Fac_Name(i), std::ios::binary) << Fac_Text(i);
  }
}

TEST(ManyRecords, TheFirstFaultInNameOrderIsTheOneReported) {
  ts::Folder work;
  const std::string folder = work / "many";
  constexpr size_t kCount = 400;
  const struct {
    const char* what;
    std::function<void()> breaks;
    std::string reason;
  } cases[] = {
      {"a malformed record before a doubled ID",
       [&] {
         ts::Write(folder + "\\" + Fac_Name(250), "Norway\nVik\n");
         ts::Write(folder + "\\" + Fac_Name(300), Fac_Text(7));
       },
       "f00250.fac line 3: the record ends here"},
      {"a doubled ID before a malformed record",
       [&] {
         ts::Write(folder + "\\" + Fac_Name(120), Fac_Text(5));
         ts::Write(folder + "\\" + Fac_Name(390), "Norway\nVik\n");
       },
       "f00120.fac line 4: the facility ID f5 is also that of f00005.fac"},
      {"an ID doubled in another case",
       [&] {
         std::string text = Fac_Text(9);
         text.replace(text.find("\nf9\n"), 4, "\nF9\n");
         ts::Write(folder + "\\" + Fac_Name(333), text);
       },
       "f00333.fac line 4: the facility ID F9 is also that of f00009.fac"},
      {"a folder where a record belongs, before a malformed one",
       [&] {
         platform::Delete_File(folder + "\\" + Fac_Name(200));
         ts::Make_Folder(folder + "\\" + Fac_Name(200));
         ts::Write(folder + "\\" + Fac_Name(201), "x");
       },
       "f00200.fac: a folder where a file belongs"},
#ifndef _WIN32
      {"a FIFO among the records",
       [&] {
         platform::Delete_File(folder + "\\" + Fac_Name(150));
         ASSERT_EQ(mkfifo(platform::Native_Path(folder + "\\" + Fac_Name(150)).c_str(), 0600), 0);
         ts::Write(folder + "\\" + Fac_Name(160), "x");
       },
       "f00150.fac: cannot be read"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write_Package(folder, "Many", kCount);
    c.breaks();
    package::Package loaded;
    std::string error;
    EXPECT_FALSE(package::Load_Package(folder, loaded, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Whole, every record in name order with its bytes and fields.
  Write_Package(folder, "Many", kCount);
  package::Package loaded;
  std::string error;
  ASSERT_TRUE(package::Load_Package(folder, loaded, error)) << error;
  ASSERT_EQ(loaded.facs.size(), kCount);
  for (size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(loaded.facs[i].file, Fac_Name(i));
    EXPECT_EQ(loaded.facs[i].bytes, Fac_Text(i));
    EXPECT_EQ(loaded.facs[i].record.FacilityId, "f" + std::to_string(i));
  }
}

// Not in the Windows build: under Wine the 20,000 files alone take minutes,
// and the code it guards is the same on every system.
#ifndef _WIN32
TEST(ManyRecords, TwentyThousandFacilitiesInstallAndRemove) {
  ts::Folder work;
  const std::string game = work / "game";
  pf::Copy_Tree(pf::Source("demo\\game"), game);
  const auto before = pf::Snapshot(game);
  Write_Package(work / "big", "Big", 20000);
  const package::Outcome installed = pf::Install_Folder(game, work / "big", false);
  ASSERT_TRUE(installed.ok) << installed.message;
  std::vector<package::Record> records;
  std::string error;
  ASSERT_TRUE(package::Installed_Packages(game, records, error)) << error;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].facs.size(), 20000u);
  EXPECT_TRUE(package::Library_Holds(game, "f19999"));
  const package::Outcome removed = package::Remove_Package(game, "Big", false);
  ASSERT_TRUE(removed.ok) << removed.message;
  EXPECT_TRUE(pf::Snapshot(game) == before);
}
#endif

}  // namespace
