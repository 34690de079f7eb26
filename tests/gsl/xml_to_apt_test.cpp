/*
 * Runs GSL_XML_APT on small XML documents and compares the two files it writes, the APT file and a
 * companion whose name has an X added, with the expected text. Convert does the file handling and
 * hands both outputs back, Apt_Of narrows this to documents that must convert, and Route_Document
 * builds route input. Whole-file checks write their expected text with LF and pass it through
 * CRLF, while partial searches spell out the CR LF themselves. The last test calls the converter
 * directly, because it needs output files left from before and injected faults.
 */
#include <gtest/gtest.h>

#include <string>

#include "gsl/gsl.h"
#include "platform/fault.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {

// Gives expected text the CR LF line ends that the converter writes, so that the long literals
// below can stay with plain LF.
std::string CRLF(const std::string& text) {
  return platform::To_Text_Mode(text);
}

// The fixed block that opens the APT file whatever the document holds. A document without elements
// gives just this and the closing lines.
const std::string kHeader =
    "GENERAL\n-ECHELLE =  1 CM\n-AUTEUR =\n-COMPATIBLE =\n-RANGE =  30 KM\n-COMMENT1 =\n\n"
    "REFERENCE\n-LATITUDE =  N 0 D 0 M 0 S\n-LONGITUDE =  W 0 D 0 M 0 S\n-COMMENT =\n\n"
    "SCENE\n-NOM =  New_scenery\n-ALTITUDE =  0 M\n-CORMAG =  0 D\n-PAYSAGE =  80 5 0.25\n"
    "-COMMENT =\n-EXCLUSION =\n\n";

// Converts `xml` (LF line ends) in a fresh folder; the APT file and its
// companion are left in `apt` and `companion`.
int Convert(const std::string& xml, std::string& apt, std::string& companion) {
  ts::Folder f;
  ts::Write(f / "in.xml", xml);
  const int result = GSL_XML_APT((f / "in.xml").c_str(), (f / "out.apt").c_str());
  apt = ts::Read(f / "out.apt");
  companion = ts::Read(f / "out.aptX");
  return result;
}

// For documents that must convert, where the companion is of no interest. It uses EXPECT because
// ASSERT cannot be used in a function that returns a value; after a failed conversion the caller's
// own checks still run.
std::string Apt_Of(const std::string& xml) {
  std::string apt, companion;
  EXPECT_EQ(Convert(xml, apt, companion), 1);
  return apt;
}

// Point i lies at x = i and y = -i.5, so point 1 reads "1 -1.5" and point 64 reads "64 -64.5". The
// coordinates thus tell which input point an output line came from.
std::string Route_Document(const std::string& name, int points) {
  std::string xml = "\t\t<Route Name=\"" + name + "\" Type=\"Road\">\n";
  for (int i = 1; i <= points; ++i) {
    xml += platform::Format("\t\t\t<Point Position=\"%d %d.5\"/>\n", i, -i);
  }
  return xml + "\t\t</Route>\n";
}

// The search goes on one character after each hit, so overlapping hits would be counted too. The
// texts counted in this file cannot overlap themselves.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// Units and planes share one POLY3D counter in document order, so the plane is 3 and the unit
// after it 4, whether or not a unit stands inside a Units element. Routes are numbered on their
// own, starting at 1.
TEST(XmlToApt, WritesTheHeaderBlocksAndEndByteForByte) {
  const std::string xml =
      "<Facility Type=\"Airbase\" Flags=\"isAirbase\" OuterDistance=\"10001\">\n"
      "\t\t<Units>\n"
      "\t\t<Unit Type=\"hangar\" Position=\"10.5 -20\" Angle=\"-90\"/>\n"
      "\t\t<Unit Type=\"tower\" Position=\"3 4\" Angle=\"45\"/>\n"
      "\t\t</Units>\n"
      "\t<GroundPlanes>\n"
      "\t\t<Plane Position=\"1 2\" Angle=\"-90\" Size=\"2200 1000\"/>\n"
      "\t</GroundPlanes>\n"
      "\t\t<Unit Type=\"fuel\" Position=\"0 0\" Angle=\"359.5\"/>\n"
      "\t<Routes>\n"
      "\t\t<Route Name=\"taxi_path\" Type=\"NoType\">\n"
      "\t\t\t<Point Position=\"1 2\"/>\n"
      "\t\t\t<Point Position=\"3.456 -4\"/>\n"
      "\t\t</Route>\n"
      "\t</Routes>\n"
      "</Facility>\n";
  // The parts that all four POLY3D blocks have in common. Only the size and orientation lines
  // stand between tail and end, and these differ from element to element.
  const std::string tail = "-LONGUEUR =\n-LARGEUR =\n-HAUTEUR =  0 M 0 M\n";
  const std::string end =
      "-COULEUR =\n-RANGE =  3000 M\n-ALTITUDE =  0 M\n-DETAIL =  NORMAL\n-COMMENT =\n"
      "-PARAM =\n\n";
  // Worked values: an angle of -90 gets 360 added and becomes 270, while 45 and 359.5 stay. The
  // plane's size of 2200 is divided by 100 to give 22.00, and the units have a plain 1. Route
  // points are rounded to two decimals, so 3.456 becomes 3.46.
  const std::string expected =
      kHeader +
      ";;\t\t<Unit Type=\"hangar\" Position=\"10.5 -20\" Angle=\"-90\"/>\n"
      "POLY3D 1\n-POSX =  10.500000\n-POSY =  -20.000000\n-TYPE =  @CFS3\\hangar.api 1 8 2\n" +
      tail + "-TAILLE =  1\n-ORIENTATION =  270.000000\n" + end +
      ";;\t\t<Unit Type=\"tower\" Position=\"3 4\" Angle=\"45\"/>\n"
      "POLY3D 2\n-POSX =  3.000000\n-POSY =  4.000000\n-TYPE =  @CFS3\\tower.api 1 8 2\n" +
      tail + "-TAILLE =  1\n-ORIENTATION =  45.000000\n" + end +
      ";;\t\t<Plane Position=\"1 2\" Angle=\"-90\" Size=\"2200 1000\"/>\n"
      "POLY3D 3\n-POSX =  1.000000\n-POSY =  2.000000\n"
      "-TYPE =  @CFS3\\airbase_texture.api 1 8 2\n" +
      tail + "-TAILLE =  22.00\n-ORIENTATION =  270.000000\n" + end +
      ";;\t\t<Unit Type=\"fuel\" Position=\"0 0\" Angle=\"359.5\"/>\n"
      "POLY3D 4\n-POSX =  0.000000\n-POSY =  0.000000\n-TYPE =  @CFS3\\fuel.api 1 8 2\n" +
      tail + "-TAILLE =  1\n-ORIENTATION =  359.500000\n" + end +
      ";;\t\t<Route Name=\"taxi_path\" Type=\"NoType\">\n\n"
      "ROUTE 1\n-COULEUR = \n-LARGEUR =  10 M\n-TYPE = FS2KRIVER\n-POLY3D =\n-DISTANCE =\n"
      "-ESPACEMENT =\n-RANGE =  40 KM\n-VRANGE =\n-LAYER =\n-DETAIL =  VERYSPARSE\n-COMMENT =\n"
      "-MAX = 2\n-POINT = 1 1.00 2.00\n-POINT = 2 3.46 -4.00\n\n"
      "\nFIN\n";
  std::string apt, companion;
  ASSERT_EQ(Convert(xml, apt, companion), 1);
  EXPECT_EQ(apt, CRLF(expected));
  // The companion holds the facility's opening line as it stood, under a FACILITY line and
  // followed by a blank one. The closing tag adds nothing.
  EXPECT_EQ(companion, CRLF("FACILITY\n<Facility Type=\"Airbase\" Flags=\"isAirbase\" "
                            "OuterDistance=\"10001\">\n\n"));
}

// The documents are an empty one, a Units container that must not be taken for a Unit, and a Unit
// tag broken over two lines. The last shows that an element is recognised only with its attributes
// on the line of its tag.
TEST(XmlToApt, DocumentsWithoutElementsGiveTheHeaderAndTheEnd) {
  for (const std::string xml : {"", "<Units>\n</Units>\n", "\t\t<Unit\n Type=\"a\"/>\n"}) {
    std::string apt, companion;
    ASSERT_EQ(Convert(xml, apt, companion), 1) << xml;
    EXPECT_EQ(apt, CRLF(kHeader + "\nFIN\n")) << xml;
    EXPECT_EQ(companion, "") << xml;
  }
  // CR LF input is read as text; a line longer than one read is read in pieces.
  const std::string apt =
      Apt_Of(CRLF("<Unit Type=\"a\" Position=\"1 2\" Angle=\"3\"/>\n") + std::string(300, 'x'));
  // The CR of the input is not doubled: the copied line ends in a single CR LF. The 300 letters
  // after it have no line end and must not disturb the unit before them.
  EXPECT_NE(apt.find(";;<Unit Type=\"a\" Position=\"1 2\" Angle=\"3\"/>\r\nPOLY3D 1\r\n"),
            std::string::npos);
}

// The names of these two attributes play no part: the first of the two values in the line gives
// the position and the second the angle.
TEST(XmlToApt, PositionsAndAnglesAreTakenByTheirOrderInTheLine) {
  // Angle before Position: the angle's value is read as the position.
  std::string apt = Apt_Of("<Unit Type=\"a\" Angle=\"7 8\" Position=\"-30 5\"/>\n");
  EXPECT_NE(apt.find("-POSX =  7.000000\r\n-POSY =  8.000000\r\n"), std::string::npos);
  // The text of Position comes second and is read as the angle. Its first number, -30, plus 360
  // gives 330.
  EXPECT_NE(apt.find("-ORIENTATION =  330.000000\r\n"), std::string::npos);
  // A position without a blank gives y = 0; text that is no number reads as 0.
  apt = Apt_Of("<Unit Type=\"a\" Position=\"12.5\" Angle=\"north\"/>\n");
  EXPECT_NE(apt.find("-POSX =  12.500000\r\n-POSY =  0.000000\r\n"), std::string::npos);
  EXPECT_NE(apt.find("-ORIENTATION =  0.000000\r\n"), std::string::npos);
  // A unit line at the end of the file without its line end still gets its own comment line.
  apt = Apt_Of("<Unit Type=\"a\" Position=\"1 1\" Angle=\"1\"/>");
  EXPECT_NE(apt.find("Angle=\"1\"/>\r\nPOLY3D 1\r\n"), std::string::npos);
  // Only the first number of the size is used; an angle of -90 becomes 270.
  apt = Apt_Of("<Plane Position=\"0 0\" Angle=\"-90\" Size=\"29 5000\"/>\n");
  // The size is 29 / 100 = 0.29, and the 5000 appears nowhere.
  EXPECT_NE(apt.find("-TAILLE =  0.29\r\n-ORIENTATION =  270.000000\r\n"), std::string::npos);
}

// The comparison ignores case, and a known name may have something after it, as runway_path_2
// shows. The words must come in their order, though: road_minor is as unknown as river, and both
// leave the type empty with the blank after the equals sign still there.
TEST(XmlToApt, RouteNamesGiveTheirTypes) {
  const struct {
    const char* name;
    const char* type_line;
  } cases[] = {
      {"minor_road", "-TYPE = FS2KMINOR\r\n"},
      {"MAJOR_ROAD", "-TYPE = FS2KMAJOR\r\n"},
      {"runway_path_2", "-TYPE = FS2KRAIL\r\n"},
      {"taxi_path", "-TYPE = FS2KRIVER\r\n"},
      {"railroad", "-TYPE = ROUTE\r\n"},
      {"river", "-TYPE = \r\n"},
      {"road_minor", "-TYPE = \r\n"},
  };
  for (const auto& c : cases) {
    const std::string apt = Apt_Of(Route_Document(c.name, 1));
    // The line before the type is part of the search, so the match covers the whole type line in
    // its place and not some text elsewhere in the file.
    EXPECT_NE(apt.find(std::string("-LARGEUR =  10 M\r\n") + c.type_line), std::string::npos)
        << c.name;
  }
}

TEST(XmlToApt, RoutePointsAndTheLineThatEndsThem) {
  // At most 64 points; the others are passed over and what follows is read on.
  std::string apt = Apt_Of(Route_Document("minor_road", 70) +
                           "<Unit Type=\"a\" Position=\"1 2\" Angle=\"3\"/>\n");
  // The count stands before the points, so it has to be the number written, 64, and not the 70 in
  // the document.
  EXPECT_NE(apt.find("-MAX = 64\r\n-POINT = 1 1.00 -1.50\r\n"), std::string::npos);
  // Right after point 64 come the blank line that closes the route and the unit's comment line, so
  // the six surplus points and the closing tag left no trace.
  EXPECT_NE(apt.find("-POINT = 64 64.00 -64.50\r\n\r\n;;<Unit"), std::string::npos);
  EXPECT_EQ(Count(apt, "-POINT ="), 64u);
  EXPECT_NE(apt.find("POLY3D 1\r\n"), std::string::npos);

  // A route line followed by a line that is no point: no points, and that
  // line is used up.
  apt = Apt_Of(
      "<Route Name=\"railroad\">\n<Unit Type=\"a\" Position=\"1 2\" Angle=\"3\"/>\n"
      "<Route Name=\"railroad\">\n</Route>\n");
  // The line break in front matters: every route block contains a "-POLY3D =" line, which a search
  // for the bare word would find.
  EXPECT_EQ(apt.find("\nPOLY3D"), std::string::npos);
  EXPECT_NE(apt.find("ROUTE 1\r\n"), std::string::npos);
  EXPECT_NE(apt.find("ROUTE 2\r\n"), std::string::npos);
  // Both routes end up without points, the first because a unit line follows, the second because
  // its closing tag does.
  EXPECT_EQ(Count(apt, "-MAX = 0\r\n\r\n"), 2u);

  // The document ends inside a route: the points read so far, then the end.
  apt = Apt_Of("<Route Name=\"railroad\">\n<Point Position=\"5 6\"/>\n");
  // Of the three line ends after the point, one ends its line, one is the blank line that closes
  // the route and one is the blank line before FIN.
  EXPECT_NE(apt.find("-MAX = 1\r\n-POINT = 1 5.00 6.00\r\n\r\n\r\nFIN\r\n"), std::string::npos);
}

// The second facility line is in lower case and ends in CR LF. It is still recognised, keeps its
// spelling and gets a FACILITY heading of its own. The APT file shows nothing of either.
TEST(XmlToApt, EveryFacilityLineGoesToTheCompanionFile) {
  std::string apt, companion;
  ASSERT_EQ(
      Convert("<Facility Type=\"A\">\n<facility Type=\"B\">\r\n</Facility>\n", apt, companion), 1);
  EXPECT_EQ(companion, CRLF("FACILITY\n<Facility Type=\"A\">\n\nFACILITY\n<facility "
                            "Type=\"B\">\n\n"));
  EXPECT_EQ(apt, CRLF(kHeader + "\nFIN\n"));
}

TEST(XmlToApt, FailuresWriteNeitherFile) {
  ts::Fault_Guard guard;
  ts::Folder f;
  const std::string xml = f / "in.xml", apt = f / "out.apt", companion = f / "out.aptX";
  ts::Write(xml, "<Facility Type=\"A\">\n<Unit Type=\"a\" Position=\"1 2\" Angle=\"3\"/>\n");
  // The four calls fail for a missing input, an output folder that does not exist, and a null
  // pointer for each path in turn. The listing after them shows that no output or temporary file
  // stays behind.
  EXPECT_EQ(GSL_XML_APT((f / "none.xml").c_str(), apt.c_str()), 0);
  EXPECT_EQ(GSL_XML_APT(xml.c_str(), (f / "no\\such\\out.apt").c_str()), 0);
  EXPECT_EQ(GSL_XML_APT(nullptr, apt.c_str()), 0);
  EXPECT_EQ(GSL_XML_APT(xml.c_str(), nullptr), 0);
  EXPECT_EQ(ts::List(f.path()), std::vector<std::string>{"in.xml"});

  // Both outputs now exist with known text, so the checks below can tell an untouched file from
  // one that was rewritten or removed.
  ts::Write(apt, "old apt");
  ts::Write(companion, "old companion");
  // The companion file cannot be created; a write fails; the companion
  // file cannot be put in place.
  for (platform::Op op : {platform::Op::Create, platform::Op::Write, platform::Op::Rename}) {
    // The number picks which operation of that kind fails. The first create belongs to the APT
    // file and the second to the companion. For a rename it is the first, the companion's, so the
    // APT file still has its old text at that point.
    platform::Fail_Nth(op, op == platform::Op::Create ? 2 : 1);
    EXPECT_EQ(GSL_XML_APT(xml.c_str(), apt.c_str()), 0);
    platform::Clear_Failure();
    EXPECT_EQ(ts::Read(apt), "old apt");
    EXPECT_EQ(ts::Read(companion), "old companion");
    EXPECT_EQ(ts::List(f.path()), (std::vector<std::string>{"in.xml", "out.apt", "out.aptX"}));
  }

  // Values of up to 63 characters are taken; a longer one fails the conversion.
  const std::string v63(63, 'v'), v64(64, 'v');
  // The limit counts the raw text between the quotes, blanks included: "1 2" and 61 blanks make 64
  // characters and fail, although the numbers themselves are short.
  const std::string too_long[] = {
      "<Unit Type=\"" + v64 + "\" Position=\"1 2\" Angle=\"3\"/>\n",
      "<Unit Type=\"a\" Position=\"1 2" + std::string(61, ' ') + "\" Angle=\"3\"/>\n",
      "<Plane Position=\"0 0\" Angle=\"0\" Size=\"" + v64 + "\"/>\n",
      "<Route Name=\"" + v64 + "\">\n</Route>\n",
      "<Route Name=\"railroad\">\n<Point Position=\"" + v64 + "\"/>\n",
  };
  for (const std::string& line : too_long) {
    // The facility line comes first, so there is already something for the companion when the bad
    // line is met. That text must be dropped as well.
    ts::Write(xml, "<Facility Type=\"A\">\n" + line);
    EXPECT_EQ(GSL_XML_APT(xml.c_str(), apt.c_str()), 0) << line;
    EXPECT_EQ(ts::Read(apt), "old apt");
    EXPECT_EQ(ts::Read(companion), "old companion");
  }
  ts::Write(xml, "<Unit Type=\"" + v63 + "\" Position=\"1 2\" Angle=\"3\"/>\n");
  EXPECT_EQ(GSL_XML_APT(xml.c_str(), apt.c_str()), 1);
  EXPECT_NE(ts::Read(apt).find("@CFS3\\" + v63 + ".api"), std::string::npos);
  // This document has no facility line, so the companion's old text must be gone after a
  // successful conversion rather than stay beside an APT file it does not belong to.
  EXPECT_EQ(ts::Read(companion), "");
}
