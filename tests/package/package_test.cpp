/*
 * Checks that package folders load into the right fields, and that a faulty one is refused with a
 * reason naming the file and, where it applies, the line. Most refusal tests write Small_Package
 * into a scratch folder, spoil one thing and look for a fragment of the expected error after
 * Load_Package. Two of them also run the install on a copy of the demo game and compare snapshots,
 * since a refusal must leave the game as it was. The parsers beneath the loader (FAC text, INI,
 * XML) are also called directly with text held in memory.
 */
#include "package/package.h"

#include <gtest/gtest.h>

#include <functional>

#include "package/builtin.h"
#include "package/ini.h"
#include "package/install.h"
#include "package/xml_check.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/path.h"
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include "tests/package/package_fixtures.h"
#include "tests/support/testing.h"

namespace ts = testing_support;
namespace pf = package_fixtures;

namespace {

// The program carries packages/tarvick byte for byte, and reads it as the
// folder reads.
TEST(Package, TheBuiltInPackageIsTheTarvickFolder) {
  const std::string folder = pf::Source("packages\\tarvick");
  package::Package p, built_in;
  std::string error;
  ASSERT_TRUE(package::Load_Package(folder, p, error)) << error;
  ASSERT_TRUE(package::Load_Builtin_Package(built_in, error)) << error;
  // The loop below goes from the embedded files to the folder, so a file that stands only in the
  // folder does not show there. The counts of records and definitions further down cover that
  // side.
  ASSERT_EQ(package::kBuiltin_File_Count, 4u);
  for (size_t i = 0; i < package::kBuiltin_File_Count; ++i) {
    const package::Embedded_File& f = package::kBuiltin_Files[i];
    // The string is built with the embedded size, so a zero byte inside a file would not cut the
    // comparison short.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.bytes), f.size),
              ts::Read(folder + "\\" + f.name))
        << f.name;
  }
  EXPECT_EQ(built_in.name, p.name);
  EXPECT_EQ(built_in.version, p.version);
  EXPECT_EQ(built_in.check_id, p.check_id);
  // This must be an ASSERT: the loop indexes both lists by the length of one.
  ASSERT_EQ(built_in.facs.size(), p.facs.size());
  for (size_t i = 0; i < p.facs.size(); ++i) {
    EXPECT_EQ(built_in.facs[i].bytes, p.facs[i].bytes);
    EXPECT_EQ(built_in.facs[i].record.FacilityId, p.facs[i].record.FacilityId);
    EXPECT_EQ(built_in.facs[i].record.Altitude, p.facs[i].record.Altitude);
    EXPECT_EQ(built_in.facs[i].record.Latitude, p.facs[i].record.Latitude);
  }
  ASSERT_EQ(built_in.definitions.size(), 1u);
  EXPECT_EQ(built_in.definitions[0].bytes, p.definitions[0].bytes);
  // The size is pinned as well as the bytes. An edit to the definition, even one made alike in the
  // folder and in the program, fails here until this number is changed with it.
  EXPECT_EQ(built_in.definitions[0].bytes.size(), 747u);
  EXPECT_EQ(p.name, "Tarvick");
  EXPECT_EQ(p.check_id, "kv501");
  ASSERT_EQ(p.facs.size(), 2u);
  EXPECT_EQ(p.facs[0].record.FacilityId, "kv501");  // file-name order: the airbase first
  EXPECT_EQ(p.facs[1].record.FacilityId, "kv502");
  ASSERT_EQ(p.definitions.size(), 1u);
  EXPECT_EQ(p.definitions[0].name, "port_tarvick_1.xml");
}

TEST(Package, AptTextBecomesADefinitionNamedAfterIt) {
  package::Package p;
  std::string error;
  ASSERT_TRUE(package::Load_Package(pf::Source("demo\\packages\\skovby"), p, error)) << error;
  EXPECT_EQ(p.name, "Skovby");
  ASSERT_EQ(p.definitions.size(), 1u);
  EXPECT_EQ(p.definitions[0].name, "port_skovby_1.xml");
  // The facility line comes from the companion file.
  EXPECT_EQ(p.definitions[0].bytes.rfind(
                "<Facility Type=\"\" Flags=\"isShipyard\" OuterDistance=\"8001\">", 0),
            0u)
      << p.definitions[0].bytes;
  // The first line was checked above; this looks for a unit further on, so a definition made of
  // the facility line alone would not pass.
  EXPECT_NE(p.definitions[0].bytes.find("<Unit Type=\"#destroyer\""), std::string::npos);
}

// A package broken in one place, and the start of the reason given.
struct Broken {
  // Serves as the trace text and also as the name of the case's folder, so it must be a legal
  // folder name and differ from the others; two cases of one name would share their files.
  const char* what;
  // Runs before the package is written. It may change the texts or switch a file off in the
  // Small_Package, or write an extra file straight into the folder, where Facilities already
  // exists.
  std::function<void(pf::Small_Package&, const std::string& folder)> breaks;
  // Searched for anywhere in the error, so it may leave out the path before it and the explanation
  // after it.
  const char* reason;
};

// Replaces line `n`, counted from 1, and keeps its line end. With the small package.ini and n = 2,
// the first '\n' is at 9, so start becomes 10, and the 12 characters of "name = Small" up to the
// next '\n' give way to `text`.
std::string Line(const std::string& fac, int n, const std::string& text) {
  std::string out = fac;
  size_t start = 0;
  // `n` must be a line the text has: past the last '\n', find gives npos, and npos + 1 wraps round
  // to 0, the first line again.
  for (int i = 1; i < n; ++i) start = out.find('\n', start) + 1;
  return out.replace(start, out.find('\n', start) - start, text);
}

const Broken kBroken[] = {
    {"package named after a device", [](auto& p, auto&) { p.ini = Line(p.ini, 2, "name = CON"); },
     "package.ini line 2: the name \"CON\": \"CON\" is the name of a device on Windows"},
    {"package named after a device in lower case",
     [](auto& p, auto&) { p.ini = Line(p.ini, 2, "name = com7"); },
     "package.ini line 2: the name \"com7\": \"COM7\" is the name of a device"},
    {"unknown key", [](auto& p, auto&) { p.ini += "author = me\n"; },
     "package.ini line 6: unknown key \"author\""},
    {"missing key",
     [](auto& p, auto&) { p.ini = "[package]\nname = S\nversion = 1\ncheck_id = sm1\n"; },
     "package.ini: the key \"description\" is missing"},
    {"duplicate key", [](auto& p, auto&) { p.ini += "version = 2\n"; },
     "package.ini line 6: the key \"version\" is given twice (first on line 3)"},
    {"bad syntax", [](auto& p, auto&) { p.ini += "just words\n"; },
     "package.ini line 6: expected \"key = value\""},
    {"key before the section", [](auto& p, auto&) { p.ini = "name = S\n" + p.ini; },
     "package.ini line 1: the key \"name\" stands before [package]"},
    {"unknown section", [](auto& p, auto&) { p.ini += "[extra]\n"; },
     "package.ini line 6: unknown section [extra]"},
    {"name unfit for a file", [](auto& p, auto&) { p.ini.replace(p.ini.find("Small"), 5, "../x"); },
     "package.ini line 2: the name \"../x\""},
    {"check_id of no record", [](auto& p, auto&) { p.ini.replace(p.ini.find("sm1"), 3, "zz9"); },
     "package.ini: check_id zz9 is the facility ID of none"},
    {"no package.ini", [](auto& p, auto&) { p.write_ini = false; }, "holds no package.ini"},
    {"record cut short", [](auto& p, auto&) { p.fac = "Norway\nVik\nVik Harbour\nsm1\n"; },
     "vik.fac line 5: the record ends here"},
    {"line too long", [](auto& p, auto&) { p.fac = Line(p.fac, 3, std::string(31, 'V')); },
     "vik.fac line 3: longer than 30 characters"},
    {"latitude no number", [](auto& p, auto&) { p.fac = Line(p.fac, 9, "60,1"); },
     "vik.fac line 9: the latitude \"60,1\" is not a number"},
    {"latitude out of range", [](auto& p, auto&) { p.fac = Line(p.fac, 9, "91"); },
     "vik.fac line 9: the latitude must lie between -90 and 90"},
    {"altitude out of range", [](auto& p, auto&) { p.fac = Line(p.fac, 11, "1e300"); },
     "vik.fac line 11: the altitude must lie between"},
    {"heading out of range", [](auto& p, auto&) { p.fac = Line(p.fac, 12, "-361"); },
     "vik.fac line 12: the heading must lie between -360 and 360"},
    {"flag not 0 or 1", [](auto& p, auto&) { p.fac = Line(p.fac, 7, "2"); },
     "vik.fac line 7: the quick-combat flag must be 0 or 1"},
    {"quote in a name", [](auto& p, auto&) { p.fac = Line(p.fac, 2, "V\"ik"); },
     "vik.fac line 2: the city name holds one of"},
    {"ID with a blank", [](auto& p, auto&) { p.fac = Line(p.fac, 4, "sm 1"); },
     "vik.fac line 4: the facility ID \"sm 1\""},
    {"record in UTF-16", [](auto& p, auto&) { p.fac = "\xFF\xFE" + p.fac; },
     "vik.fac line 1: a UTF-16 byte-order mark"},
    {"lines after the record", [](auto& p, auto&) { p.fac += "more\n"; },
     "vik.fac line 14: a FAC record has 13 lines"},
    {"two records, one ID", [](auto& p, auto& f) { ts::Write(f + "\\vik2.fac", p.fac); },
     "vik2.fac line 4: the facility ID sm1 is also that of vik.fac"},
    {"no record", [](auto& p, auto&) { p.write_fac = false; }, "holds no FAC record"},
    {"definition not XML", [](auto& p, auto&) { p.xml = "<Facility>\n<Units>\n</Facility>\n"; },
     "Facilities\\port_vik_1.xml line 3: mismatched tag"},
    {"definition with a DOCTYPE",
     [](auto& p, auto&) { p.xml = "<!DOCTYPE Facility [<!ENTITY a \"b\">]>\n" + p.xml; },
     "Facilities\\port_vik_1.xml line 1: a document type declaration is not allowed"},
    {"definition of another root", [](auto& p, auto&) { p.xml = "<Plane/>\n"; },
     "Facilities\\port_vik_1.xml: the root element is <Plane>"},
    {"file not a definition", [](auto&, auto& f) { ts::Write(f + "\\Facilities\\notes.txt", "x"); },
     "Facilities\\notes.txt: only definitions"},
    {"definition twice", [](auto&, auto& f) { ts::Write(f + "\\port_vik_1.apt", "FIN\n"); },
     "port_vik_1.apt: the definition port_vik_1.xml is also made from Facilities\\port_vik_1.xml"},
};

TEST(Package, MalformedPackagesAreRefusedWithFileAndLineAndTheGameUntouched) {
  ts::Folder work;
  pf::Copy_Tree(pf::Source("demo\\game"), work / "game");
  // One copy of the game serves all the cases, so a case that changed it would make the later ones
  // fail too; the first failure is the one to look at.
  const auto before = pf::Snapshot(work / "game");
  for (const Broken& broken : kBroken) {
    SCOPED_TRACE(broken.what);
    const std::string folder = work / broken.what;
    // Made before `breaks` runs, because some cases write a file into Facilities themselves.
    ts::Make_Folder(folder + "\\Facilities");
    pf::Small_Package p;
    // The order matters: changes to the texts and the write flags take effect only if they are
    // made before Write_To.
    broken.breaks(p, folder);
    p.Write_To(folder);
    package::Package loaded;
    std::string error;
    EXPECT_FALSE(package::Load_Package(folder, loaded, error));
    EXPECT_NE(error.find(broken.reason), std::string::npos) << error;
    const package::Outcome outcome = pf::Install_Folder(work / "game", folder, false);
    EXPECT_FALSE(outcome.ok);
    // Installing must give the very message that loading gave, so a user reads the same reason
    // from either.
    EXPECT_EQ(outcome.message, error);
    // Compared inside EXPECT_TRUE, so that a failure does not print the bytes of the whole game
    // folder.
    EXPECT_TRUE(pf::Snapshot(work / "game") == before);
  }
}

// The checker reads a record as the FAC driver does, so that it never
// accepts what install then refuses, nor refuses what the driver takes. The
// first case is a fuzz finding: its last line, 30 characters, ends in a CR
// alone, which the checker took as a line end and the driver as a 31st
// character.
TEST(Package, CheckerAndDriverReadARecordAlike) {
  ts::Folder f;
  const std::string lf = pf::Small_Package().fac;
  std::string cr = lf, crlf;
  // Swaps each LF for one CR, so the text keeps its length; the CR LF form below grows by one
  // character a line.
  for (char& c : cr) c = c == '\n' ? '\r' : c;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    const char* what;
    std::string text;
    // What the driver must answer; the checker is then held to the same answer.
    bool taken;
  };
  // The two refused texts are cut from the valid one. The first keeps everything before the last
  // line and puts 31 characters there, one over the limit of 30. The second stops before "0.0",
  // the 12th line, which leaves 11 of the 13.
  const Case cases[] = {
      {"fuzz finding",
       ts::Base64("aQpuClQKNTAwCjAwCi0wMQ0KMQoxCjEKNTAKNTQuMAowMAotMGhoaGhoaGho"
                  "aGhoaGhoaGhoaGhoaGhoaGhoaDAN"),
       true},
      {"LF", lf, true},
      {"CR alone", cr, true},
      {"CR LF", crlf, true},
      {"31 characters before a CR", lf.substr(0, lf.rfind("CFS3")) + std::string(31, 'a') + "\r",
       false},
      {"11 lines", lf.substr(0, lf.find("0.0\n")), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // The checker takes the text from memory and the driver reads it from a file, so the same
    // bytes are written out for the second call.
    const bool checked = package::Check_Fac_Text(c.text, "r.fac", error);
    ts::Write(f / "r.fac", c.text);
    gsl::FAC_Record record;
    const bool read = gsl::Read_FAC_Record(record, f / "r.fac", "") == 1;
    EXPECT_EQ(read, c.taken) << platform::Error();
    if (c.taken) {
      EXPECT_TRUE(checked) << error;
    } else {
      EXPECT_FALSE(checked);
      // A refusal must begin with the name passed in and a line number, whichever line is at
      // fault.
      EXPECT_EQ(error.rfind("r.fac line ", 0), 0u) << error;
    }
  }
  // The line ends do not change what is read.
  gsl::FAC_Record a, b;
  ts::Write(f / "lf.fac", lf);
  ts::Write(f / "cr.fac", cr);
  ASSERT_EQ(gsl::Read_FAC_Record(a, f / "lf.fac", ""), 1);
  ASSERT_EQ(gsl::Read_FAC_Record(b, f / "cr.fac", ""), 1);
  EXPECT_EQ(a.FacilityId, b.FacilityId);
  EXPECT_EQ(a.TerrainName, b.TerrainName);
  EXPECT_EQ(a.Latitude, b.Latitude);
}

// The control for the refusal tests: as the unbroken package loads, a refusal elsewhere comes from
// the one thing that was changed.
TEST(Package, SmallPackageIsValid) {
  ts::Folder work;
  pf::Small_Package().Write_To(work / "small");
  package::Package loaded;
  std::string error;
  EXPECT_TRUE(package::Load_Package(work / "small", loaded, error)) << error;
}

#ifndef _WIN32
// A definition named after a Windows device can be made on Linux, but never
// installed on Windows: it is refused on every platform, as written or as
// made from an APT text.
TEST(Package, DefinitionsNamedAfterDevicesAreRefused) {
  ts::Folder work;
  const struct {
    const char* file;
    // The file keeps its spelling in the message while the device is named in capitals: aux.xml is
    // refused because of "AUX".
    const char* reason;
  } cases[] = {
      {"Facilities\\CON.xml", "Facilities\\CON.xml: \"CON\" is the name of a device"},
      {"Facilities\\aux.xml", "Facilities\\aux.xml: \"AUX\" is the name of a device"},
      {"Facilities\\Lpt1.xml", "Facilities\\Lpt1.xml: \"LPT1\" is the name of a device"},
      {"nul.apt", "nul.apt: the definition nul.xml: \"NUL\" is the name of a device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Clears away the last case's package, whose badly named file would otherwise still be there
    // and be refused in place of the new one.
    platform::Remove_Tree(work / "small");
    pf::Small_Package().Write_To(work / "small");
    // The content suits the kind of file, a short APT text or a valid definition, so that the name
    // alone is left to refuse.
    ts::Write(work / "small\\" + c.file, std::string(c.file).find(".apt") != std::string::npos
                                             ? "FIN\n"
                                             : pf::Small_Package().xml);
    package::Package loaded;
    std::string error;
    EXPECT_FALSE(package::Load_Package(work / "small", loaded, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// A FIFO (or a socket, or a device) in a package is refused with its name
// at once; before, a FIFO of any of these names made install wait forever.
TEST(Package, FifosAreRefusedWithoutWaiting) {
  // If opening a FIFO blocks, SIGALRM ends the test program after 60 seconds instead of letting it
  // hang.
  alarm(60);
  ts::Folder work;
  for (const char* name : {"package.ini", "vik.fac", "Facilities\\port_vik_1.xml", "port_vik_2.apt",
                           "port_vik_2.aptX"}) {
    SCOPED_TRACE(name);
    platform::Remove_Tree(work / "small");
    pf::Small_Package().Write_To(work / "small");
    // Written in each round, so that the port_vik_2.aptX case has its .apt beside it.
    ts::Write(work / "small\\port_vik_2.apt", "FIN\n");
    // mkfifo fails on a name that exists, so the ordinary file of that name goes first.
    platform::Remove_Tree(work / "small\\" + name);
    ASSERT_EQ(mkfifo(platform::Native_Path(work / "small\\" + name).c_str(), 0600), 0);
    package::Package loaded;
    std::string error;
    EXPECT_FALSE(package::Load_Package(work / "small", loaded, error));
    EXPECT_NE(error.find("a FIFO, not a file"), std::string::npos) << error;
    // Only the last part of the name is looked for: "Facilities\port_vik_1.xml" gives
    // "port_vik_1.xml". Without a separator rfind gives npos, and npos + 1 is 0, which keeps the
    // whole name.
    EXPECT_NE(error.find(std::string(name).substr(std::string(name).rfind('\\') + 1)),
              std::string::npos)
        << error;
  }
  // Cancels the pending alarm, which would otherwise end the program during a later test.
  alarm(0);
}

TEST(Package, LinksAreRefused) {
  ts::Folder work;
  // The target is a valid record with the same bytes as the vik.fac it replaces, so nothing but
  // the link can be the reason for the refusal.
  ts::Write(work / "outside.fac", pf::Small_Package().fac);
  ts::Make_Folder(work / "elsewhere");
  const struct {
    const char* what;
    std::string target, link, reason;
  } cases[] = {
      {"a record", work / "outside.fac", "small\\vik.fac", "vik.fac: a link"},
      {"the Facilities folder", work / "elsewhere", "small\\Facilities", "Facilities: a link"},
      {"a file the package does not use", work / "outside.fac", "small\\readme.txt",
       "readme.txt: a link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Remove_Tree(work / "small");
    pf::Small_Package().Write_To(work / "small");
    // symlink does not replace what exists, so the file or the whole Facilities folder makes room
    // first; readme.txt has nothing to remove.
    platform::Remove_Tree(work / c.link);
    ASSERT_EQ(symlink(platform::Native_Path(c.target).c_str(),
                      platform::Native_Path(work / c.link).c_str()),
              0);
    package::Package loaded;
    std::string error;
    EXPECT_FALSE(package::Load_Package(work / "small", loaded, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// A line end in a record's file name would break the install record, and with
// it every later package command on the game folder.
TEST(Package, FacFileNameWithALineEndIsRefused) {
  ts::Folder work;
  pf::Copy_Tree(pf::Source("demo\\game"), work / "game");
  const auto before = pf::Snapshot(work / "game");
  pf::Small_Package p;
  p.Write_To(work / "small");
  // The added record gets an ID of its own, sm2. With sm1 it would clash with vik.fac, and the
  // package could be refused for the doubled ID instead of the file name.
  ts::Write(work / "small\\a\nb.fac", Line(p.fac, 4, "sm2"));
  package::Package loaded;
  std::string error;
  EXPECT_FALSE(package::Load_Package(work / "small", loaded, error));
  EXPECT_NE(error.find("control character"), std::string::npos) << error;
  EXPECT_FALSE(pf::Install_Folder(work / "game", work / "small", false).ok);
  EXPECT_TRUE(pf::Snapshot(work / "game") == before);
}
#endif

TEST(Ini, ValuesAndTheirLines) {
  std::map<std::string, package::Ini_Value> values;
  std::string error;
  ASSERT_TRUE(
      package::Read_Ini("\xEF\xBB\xBF; comment\r\n[ package ]\r\n\r\n  a =  x y \r\n# c\nb=\n",
                        "f.ini", {"package", {"a", "b"}}, values, error))
      << error;
  // Blanks round the value are dropped and the one inside it is kept.
  EXPECT_EQ(values["a"].value, "x y");
  EXPECT_EQ(values["a"].line, 4);
  // A key with nothing after the "=" is accepted and has an empty value; it does not count as
  // missing.
  EXPECT_EQ(values["b"].value, "");
  EXPECT_FALSE(
      package::Read_Ini("[package]\na = 1\x01\n", "f.ini", {"package", {"a"}}, values, error));
  EXPECT_EQ(error, "f.ini line 2: a control character");
  EXPECT_FALSE(package::Read_Ini("", "f.ini", {"package", {"a"}}, values, error));
  // With no section at all there is no line to point to, so the message has the file name only.
  EXPECT_EQ(error, "f.ini: no [package] section");
}

TEST(XmlCheck, WellFormedAndNot) {
  const struct {
    const char* text;
    bool ok;
    // Part of the expected error, empty for a text that is accepted. Both checkers must produce
    // it, so the wording is the same whichever one a build uses.
    const char* reason;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<!-- c -->\n<Facility a='1' "
       "b=\"&lt;&#65;\"><x/>t&amp;</Facility>\n",
       true, ""},
      {"<Facility><Units></Facility>", false, "line 1: mismatched tag"},
      {"<Facility a=1/>", false, "line 1: not well-formed"},
      {"<Facility a=\"1\" a=\"2\"/>", false, "duplicate attribute"},
      {"<Facility>&bogus;</Facility>", false, "undefined entity"},
      {"<Facility/>\n<Facility/>", false, "line 2: junk after document element"},
      {"", false, "no element found"},
      {"<Facility>\n\n<Unit", false, "line 3: "},
      {"<Facility>&#0;</Facility>", false, "line 1: reference to invalid character number"},
      {"<?xml encoding=\"utf-8\"?><Facility/>", false, "line 1: XML declaration not well-formed"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Facility/>", true, ""},
      // Case aside, the letters of a known name: no other byte stands in for one.
      {"<?xml version=\"1.0\" encoding=\"utf\r8\"?><Facility/>", false,
       "line 1: XML declaration not well-formed"},
      {"<!-- c -->\n<?xml version=\"1.0\"?><Facility/>", false,
       "line 2: XML or text declaration not at start of entity"},
      {"<Facility>a ]]> b</Facility>", false, "line 1: not well-formed (invalid token)"},
      {"<Facility>\x01</Facility>", false, "line 1: not well-formed (invalid token)"},
  };
  // The build's checker, and our own reader that builds without expat use.
  for (auto check : {&package::Check_Xml, &package::Check_Xml_Builtin}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      std::string root, error;
      EXPECT_EQ(check(c.text, "d.xml", root, error), c.ok);
      if (c.ok) {
        // The name of the root element is handed back only to be trusted on success, so it is
        // checked for accepted texts alone.
        EXPECT_EQ(root, "Facility");
      } else {
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Even the empty text must be refused with a line number after the file name.
        EXPECT_EQ(error.rfind("d.xml line ", 0), 0u) << error;
      }
    }
  }
}

}  // namespace
