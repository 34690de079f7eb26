/*
 * Checks the conversion of an APT scenery text into a facility XML document. Small builders put
 * together APT blocks and the document expected from them; Convert writes the input to a fresh
 * folder, runs GSL_APT_XML and hands back the bytes of the result for a whole-text comparison. Two
 * tests call the line parsers of gsl::apt directly, and the last one makes the conversion fail and
 * looks at what is left on disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "gsl/gsl.h"
#include "gsl/internal/apt.h"
#include "gsl/toolkit/scratch.h"
#include "platform/fault.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {

// The tests are written with bare line feeds; inputs and expected documents both pass through
// here, so that a comparison of whole files also covers the line ends.
std::string CRLF(const std::string& text) {
  return platform::To_Text_Mode(text);
}

const std::string kHead = "GENERAL\n-ECHELLE =  1 CM\n-AUTEUR =\n\nSCENE\n-NOM =  New_scenery\n\n";

// A POLY3D block as an APT file holds it, with its comment line.
std::string Poly3d(const char* x, const char* y, const std::string& type, const char* scale,
                   const char* angle) {
  // The order of these lines matters, because a block is read by line count and not by keyword: x,
  // y and type come first, the scale is the seventh line after POLY3D and the angle the eighth.
  return std::string(";;source line\nPOLY3D 9\n-POSX =  ") + x + "\n-POSY =  " + y +
         "\n-TYPE =  " + type +
         "\n-LONGUEUR =\n-LARGEUR =\n-HAUTEUR =  0 M 0 M\n-TAILLE =  " + scale +
         "\n-ORIENTATION =  " + angle +
         "\n-COULEUR =\n-RANGE =  3000 M\n-ALTITUDE =  0 M\n-DETAIL =  NORMAL\n-COMMENT =\n"
         "-PARAM =\n\n";
}

// The name is wrapped in a folder prefix and an .api ending, which the conversion has to strip
// again. A name of airbase_texture, in either case, would make the block a ground plane and not a
// unit.
std::string Unit(const char* x, const char* y, const std::string& name, const char* angle) {
  return Poly3d(x, y, "@CFS3\\" + name + ".api 1 8 2", "1", angle);
}

// A ROUTE block: its type line, its MAX line and its point lines as given.
std::string Route(const std::string& type_line, const std::string& max_line,
                  const std::string& points) {
  // The text ends with one line feed more than the points need. A test that wants the file to stop
  // right after the last point has to cut that character off.
  return ";;source line\n\nROUTE 3\n-COULEUR = \n-LARGEUR =  10 M\n" + type_line +
         "\n-POLY3D =\n-DISTANCE =\n-ESPACEMENT =\n-RANGE =  40 KM\n-VRANGE =\n-LAYER =\n"
         "-DETAIL =  VERYSPARSE\n-COMMENT =\n" +
         max_line + "\n" + points + "\n";
}

// Points 1 to n in the two-blank form, x = i, y = -i / 4.
std::string Two_Blank_Points(int n) {
  // Twelve points take the index from one digit to two, which shifts the coordinates along the
  // line. For i = 10 the line reads 10 10.00 -2.50.
  std::string points;
  for (int i = 1; i <= n; ++i) {
    points += platform::Format("-POINT =  %d %d.00 %0.2f\n", i, i, -i / 4.0);
  }
  return points;
}

std::string Document(const std::string& facility, const std::string& units,
                     const std::string& plane, const std::string& routes) {
  // Each argument brings its own indentation and line ends, so an empty string leaves its section
  // open and closed with nothing between. Only the facility line stands outside the sections, and
  // its closing tag is fixed here.
  return CRLF(facility + "\t\t<Units>\n" + units + "\t\t</Units>\n\t<GroundPlanes>\n" + plane +
              "\t</GroundPlanes>\n\t<Routes>\n" + routes + "\t</Routes>\n</Facility>\n");
}

// What the converter writes when no companion file supplies a facility line.
const std::string kFacility =
    "<Facility Type=\"Airbase\" Flags=\"isAirbase\" OuterDistance=\"10001\">\n";
// What the converter writes when neither the APT file nor a companion supplies a ground plane.
const std::string kPlane =
    "\t\t<Plane Position=\"0.00 0.00\" Angle=\"0.00\" Size=\"2200 2200\"/>\n";

// Converts `apt` (and the companion file when given) in a fresh folder.
std::string Convert(const std::string& apt, const std::string* companion = nullptr) {
  ts::Folder f;
  ts::Write(f / "in.apt", CRLF(apt));
  if (companion) ts::Write(f / "in.aptX", CRLF(*companion));
  // Only the APT path is passed on: the companion is found by its name, the same path with an X
  // added. The check does not stop the test, so after a failed conversion the comparison in the
  // caller fails as well.
  EXPECT_EQ(GSL_APT_XML((f / "in.apt").c_str(), (f / "out.xml").c_str()), 1);
  return ts::Read(f / "out.xml");
}

}  // namespace

TEST(AptToXml, WritesTheDocumentInItsSectionOrder) {
  // Units, routes and the plane are mixed here on purpose, while the document groups them by
  // section and keeps the order of the input within each one. Angles above 180 are written less
  // 360, so 270 gives -90.00 and 359.5 gives -0.50, but 180 itself stays. The coordinate -0.004
  // rounds to -0.00 and keeps its sign.
  const std::string apt =
      kHead + Unit("-1000.000000", "200.5", "#destroyer", "270.000000") +
      Route("-TYPE =  FS2KMAJOR", "-MAX =  12", Two_Blank_Points(12)) +
      Poly3d("1.000000", "2.000000", "@CFS3\\airbase_texture.api 1 8 2", "22.00", "359.5") +
      Unit("3", "4", "hangar", "180") + Unit("0.004", "-0.004", "tower", "359.5") +
      Route("-TYPE =  ROUTE", "-MAX =  0", "") + "\nFIN\n";
  std::string points;
  for (int i = 1; i <= 12; ++i) {
    points += platform::Format("\t\t\t<Point Position=\"%d.00 %0.2f\"/>\n", i, -i / 4.0);
  }
  EXPECT_EQ(
      Convert(apt),
      Document(kFacility,
               "\t\t<Unit Type=\"#destroyer\" Position=\"-1000.00 200.50\" Angle=\"-90.00\"/>\n"
               "\t\t<Unit Type=\"hangar\" Position=\"3.00 4.00\" Angle=\"180.00\"/>\n"
               "\t\t<Unit Type=\"tower\" Position=\"0.00 -0.00\" Angle=\"-0.50\"/>\n",
               "\t\t<Plane Position=\"1.00 2.00\" Angle=\"-0.50\" Size=\"2200 2200\"/>\n",
               "\t\t<Route Name=\"major_road\" Type=\"Road\">\n" + points +
                   "\t\t</Route>\n\t\t<Route Name=\"railroad\" Type=\"NoType\">\n"
                   "\t\t</Route>\n"));
}

TEST(AptToXml, DefaultsAndTheCompanionFile) {
  // Neither a companion file nor a ground plane block: the defaults.
  EXPECT_EQ(Convert(kHead + "\nFIN\n"), Document(kFacility, "", kPlane, ""));
  // The companion's last facility line and last plane line replace them.
  const std::string companion =
      "FACILITY\n<Facility Type=\"\" Flags=\"first\">\n\nFACILITY\n"
      "  <facility Type=\"\" Flags=\"isShipyard\">\n\n"
      "<Plane Position=\"5 5\"/>\n<Plane Pos=\"7 7\"/>";
  // The facility tag is matched without regard to case and its line is copied with the leading
  // blanks it had. The plane line is the last of the file and has no line end, yet it gets one in
  // the document.
  EXPECT_EQ(Convert(kHead, &companion), Document("  <facility Type=\"\" Flags=\"isShipyard\">\n",
                                                 "", "<Plane Pos=\"7 7\"/>\n", ""));
  // A ground plane block replaces the companion's plane; with several, the
  // last one counts and none becomes a unit.
  const std::string two_planes =
      Poly3d("1", "1", "@CFS3\\airbase_texture.api 1 8 2", "22.00", "0") +
      Poly3d("2", "3", "@CFS3\\AIRBASE_TEXTURE.API 1 8 2", "0.29", "-10");
  // The size is the scale times 100 with the fraction cut off: 0.29 * 100 falls just below 29 in a
  // double and gives 28. The angle -10 is already in range and is kept.
  EXPECT_EQ(Convert(two_planes, &companion),
            Document("  <facility Type=\"\" Flags=\"isShipyard\">\n", "",
                     "\t\t<Plane Position=\"2.00 3.00\" Angle=\"-10.00\" Size=\"28 28\"/>\n", ""));
}

TEST(AptToXml, RouteTypeLinesInBothForms) {
  // The route names cannot be guessed from the words: ROUTE gives railroad, while FS2KRAIL gives
  // runway_path. Only the two road words get the type Road.
  const struct {
    const char* word;
    const char* opening;
  } cases[] = {
      {"FS2KMINOR", "\t\t<Route Name=\"minor_road\" Type=\"Road\">\n"},
      {"FS2KMAJOR", "\t\t<Route Name=\"major_road\" Type=\"Road\">\n"},
      {"FS2KRAIL", "\t\t<Route Name=\"runway_path\" Type=\"NoType\">\n"},
      {"FS2KRIVER", "\t\t<Route Name=\"taxi_path\" Type=\"NoType\">\n"},
      {"ROUTE", "\t\t<Route Name=\"railroad\" Type=\"NoType\">\n"},
  };
  const std::string points = "-POINT = 1 1.50 2.50\n-POINT = 2 -3.00 4.00\n";
  const std::string xml_points =
      "\t\t\t<Point Position=\"1.50 2.50\"/>\n\t\t\t<Point Position=\"-3.00 4.00\"/>\n";
  for (const auto& c : cases) {
    // The word may start after one blank or two, and the same point lines must come out either
    // way.
    for (const char* blanks : {" ", "  "}) {
      const std::string apt = Route(std::string("-TYPE =") + blanks + c.word, "-MAX = 2", points);
      EXPECT_EQ(Convert(apt),
                Document(kFacility, "", kPlane, c.opening + xml_points + "\t\t</Route>\n"))
          << c.word << "/" << blanks;
    }
  }
  // A route of no known type is left out whole; what follows is still read.
  for (const char* type : {"-TYPE = ", "-TYPE =  FS2KROAD", "-TYPE =   ROUTE"}) {
    // The third type holds a known word behind three blanks, which is one too many. The unit after
    // the route shows that its MAX and point lines were passed over and not taken for something
    // else.
    const std::string apt = Route(type, "-MAX = 2", points) + Unit("1", "2", "a", "3") + "FIN\n";
    EXPECT_EQ(Convert(apt),
              Document(kFacility, "\t\t<Unit Type=\"a\" Position=\"1.00 2.00\" Angle=\"3.00\"/>\n",
                       kPlane, ""))
        << type;
  }
}

TEST(AptToXml, PointLinesOfEveryWidth) {
  // The index may have one to four digits and stand after one blank or two, so the coordinates
  // have no fixed column. A coordinate that is missing reads as 0, and a line end after the last
  // one does no harm.
  const struct {
    const char* line;
    double x, y;
  } points[] = {
      {"-POINT =  1 2.50 -3.00", 2.5, -3},
      {"-POINT =  12 -7.25 8.00", -7.25, 8},
      {"-POINT = 7 1.00 2.00", 1, 2},
      {"-POINT = 100 4.00 5.00", 4, 5},
      {"-POINT =  1234 6.50 -0.50\n", 6.5, -0.5},
      {"-POINT = 3 9.00", 9, 0},
      {"-POINT", 0, 0},
  };
  for (const auto& p : points) {
    const gsl::facility_xml::Point read = gsl::apt::Read_Point(p.line);
    // Exact comparison of doubles works because the values used, such as 2.5 and -7.25, have exact
    // binary forms. A value like 0.1 would tie the test to the way the text is parsed.
    EXPECT_EQ(read.x, p.x) << p.line;
    EXPECT_EQ(read.y, p.y) << p.line;
  }
  const struct {
    const char* line;
    int count;
  } counts[] = {{"-MAX =  12", 12},  {"-MAX = 12\n", 12}, {"-MAX = 5", 5},
                {"-MAX = 120", 120}, {"-MAX =", 0},       {"-MAX", 0}};
  // A MAX line without a number counts as no points, not as an error.
  for (const auto& c : counts) EXPECT_EQ(gsl::apt::Point_Count(c.line), c.count) << c.line;

  // A route of 120 points in the one-blank form comes back whole.
  std::string apt_points, xml_points;
  // The index grows from one digit to three on the way, at 10 and at 100, so a reader with a fixed
  // column would lose coordinates here.
  for (int i = 1; i <= 120; ++i) {
    apt_points += platform::Format("-POINT = %d %d.00 %d.50\n", i, i, i);
    xml_points += platform::Format("\t\t\t<Point Position=\"%d.00 %d.50\"/>\n", i, i);
  }
  EXPECT_EQ(
      Convert(Route("-TYPE = FS2KMINOR", "-MAX = 120", apt_points)),
      Document(kFacility, "", kPlane,
               "\t\t<Route Name=\"minor_road\" Type=\"Road\">\n" + xml_points + "\t\t</Route>\n"));
}

TEST(AptToXml, ObjectNames) {
  // The name runs from the last backslash to the first dot after it: a.b\c.d.api gives c, since
  // the dot in the folder does not count. Without a dot it runs to the line end, which is dropped.
  // Without a backslash it starts after the -TYPE = prefix, if there is one. An empty name is
  // still a success.
  const struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"-TYPE =  @CFS3\\hangar.api 1 8 2\n", "hangar"},
      {"-TYPE =  @CFS3\\a.b\\c.d.api 1 8 2", "c"},
      {"-TYPE =  @CFS3\\no dot 1 8 2\r\n", "no dot 1 8 2"},
      {"-TYPE =  plain.api 1 8 2", "plain"},
      {"plain", "plain"},
      {"-TYPE =  @CFS3\\", ""},
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_TRUE(gsl::apt::Object_Name(c.line, name)) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
  }
  std::string name;
  // 63 characters are the longest name taken; one more is refused and not cut short.
  EXPECT_TRUE(gsl::apt::Object_Name(("\\" + std::string(63, 'n') + ".api").c_str(), name));
  EXPECT_FALSE(gsl::apt::Object_Name(("\\" + std::string(64, 'n') + ".api").c_str(), name));
}

TEST(AptToXml, ReadingEndsAtFinOrAtTheEndOfTheFile) {
  const std::string unit_a = "\t\t<Unit Type=\"a\" Position=\"1.00 2.00\" Angle=\"3.00\"/>\n";
  const std::string unit_b = "\t\t<Unit Type=\"b\" Position=\"1.00 2.00\" Angle=\"3.00\"/>\n";
  const std::string a = Unit("1", "2", "a", "3"), b = Unit("1", "2", "b", "3");
  // FIN counts in lower case, behind blanks and with more text after it, so unit b is never
  // reached.
  EXPECT_EQ(Convert(a + "  fin of the scene\n" + b), Document(kFacility, unit_a, kPlane, ""));
  EXPECT_EQ(Convert(a + b), Document(kFacility, unit_a + unit_b, kPlane, ""));
  // Lines of a block are taken by count: a FIN among them does not end the reading.
  EXPECT_EQ(Convert("POLY3D 1\n-POSX =  1\n-POSY =  2\n-TYPE =  @CFS3\\a.api\nFIN\n"
                    "-LARGEUR =\n-HAUTEUR =\n-TAILLE =  1\n-ORIENTATION =  3\n" +
                    b),
            Document(kFacility, unit_a + unit_b, kPlane, ""));
  // A block cut short by the end of the file is left out; a route cut short
  // among its points keeps those read.
  const std::string cut = a + "POLY3D 2\n-POSX =  1\n-POSY =  2\n-TYPE =  @CFS3\\b.api\n";
  EXPECT_EQ(Convert(cut), Document(kFacility, unit_a, kPlane, ""));
  const std::string route = Route("-TYPE = ROUTE", "-MAX = 5", "-POINT = 1 1.00 2.00\n");
  // Dropping the last character removes the blank line that Route adds, so the file ends after one
  // of the five points announced.
  EXPECT_EQ(Convert(route.substr(0, route.size() - 1)),
            Document(kFacility, "", kPlane,
                     "\t\t<Route Name=\"railroad\" Type=\"NoType\">\n"
                     "\t\t\t<Point Position=\"1.00 2.00\"/>\n\t\t</Route>\n"));
  // Cut before its MAX line, the route has no point count yet and is left out whole.
  EXPECT_EQ(Convert(route.substr(0, route.find("-MAX"))), Document(kFacility, "", kPlane, ""));
}

TEST(AptToXml, FailuresWriteNoDocument) {
  ts::Fault_Guard guard;
  ts::Folder f;
  const std::string apt = f / "in.apt", xml = f / "out.xml";
  // A valid input, so each refusal below comes from a path or from the fault injected, not from
  // the text.
  ts::Write(apt, CRLF(Unit("1", "2", "a", "3") + Route("-TYPE = ROUTE", "-MAX = 0", "")));
  EXPECT_EQ(GSL_APT_XML((f / "none.apt").c_str(), xml.c_str()), 0);
  EXPECT_EQ(GSL_APT_XML(apt.c_str(), (f / "no\\such\\out.xml").c_str()), 0);
  EXPECT_EQ(GSL_APT_XML(nullptr, xml.c_str()), 0);
  EXPECT_EQ(GSL_APT_XML(apt.c_str(), nullptr), 0);
  EXPECT_FALSE(ts::Exists(xml));

  // From here on the output exists already, and a failed call must leave the old bytes in place.
  ts::Write(xml, "old document");
  // ScratchGob0 or ScratchGob1 cannot be created, a scratch write fails, the
  // document cannot be put in place.
  const struct {
    platform::Op op;
    int nth;
  } faults[] = {{platform::Op::Create, 1},
                {platform::Op::Create, 2},
                {platform::Op::Write, 1},
                {platform::Op::Rename, 1}};
  for (const auto& fault : faults) {
    platform::Fail_Nth(fault.op, fault.nth);
    EXPECT_EQ(GSL_APT_XML(apt.c_str(), xml.c_str()), 0) << fault.nth;
    // Cleared before the checks, so that a fault still pending cannot hit the file access of Read
    // or List.
    platform::Clear_Failure();
    EXPECT_EQ(ts::Read(xml), "old document");
    // The exact listing shows that no half-written file stays behind next to the output.
    EXPECT_EQ(ts::List(f.path()), (std::vector<std::string>{"in.apt", "out.xml"}));
  }
  // An object name longer than 63 characters, or one that would break its
  // attribute.
  for (const std::string& name : {std::string(64, 'n'), std::string("a\"b"), std::string("a<b"),
                                  std::string("a>b"), std::string("a&b")}) {
    // Names with characters special to XML are refused, not escaped: the unit line puts the name
    // between quotes as it stands.
    ts::Write(apt, CRLF(Unit("1", "2", name, "3")));
    EXPECT_EQ(GSL_APT_XML(apt.c_str(), xml.c_str()), 0) << name;
    EXPECT_EQ(ts::Read(xml), "old document");
  }

  // The scratch files are cleared after every call.
  ts::Write(apt, CRLF(Unit("1", "2", std::string(63, 'n'), "3")));
  EXPECT_EQ(GSL_APT_XML(apt.c_str(), xml.c_str()), 1);
  ASSERT_TRUE(gsl::Prepare_Scratch());
  EXPECT_FALSE(ts::Exists(gsl::Scratch().gob0));
  EXPECT_FALSE(ts::Exists(gsl::Scratch().gob1));
}
