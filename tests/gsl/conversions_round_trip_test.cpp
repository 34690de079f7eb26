/*
 * Checks that a facility document survives conversion from XML to APT and back. Both tests pass
 * their text through Round_Trip, which writes it to a file, runs the two converters in turn and
 * hands back the final XML, plus the intermediate APT text on request. Each test then looks for
 * one count in the APT text and compares the whole returned XML, so order, indentation and number
 * format all matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "gsl/gsl.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {

// The docks document of the built-in package, as the installer writes it.
const std::string kDocks =
    ts::Read(ts::Source("packages\\tarvick\\Facilities\\port_tarvick_1.xml"));

// XML to APT to XML in a fresh folder; the APT file is left in `apt`.
std::string Round_Trip(const std::string& xml, std::string* apt = nullptr) {
  ts::Folder f;
  ts::Write(f / "in.xml", xml);
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function and this one
  // returns a string; after a failed conversion the remaining steps still run.
  EXPECT_EQ(GSL_XML_APT((f / "in.xml").c_str(), (f / "mid.apt").c_str()), 1);
  EXPECT_EQ(GSL_APT_XML((f / "mid.apt").c_str(), (f / "out.xml").c_str()), 1);
  // Must be read before returning, since the folder object and its paths belong to this call
  // alone.
  if (apt) *apt = ts::Read(f / "mid.apt");
  return ts::Read(f / "out.xml");
}

}  // namespace

TEST(ConversionsRoundTrip, TheDocksDocumentKeepsItsUnits) {
  // Pins the input's size, so a missing or changed source document stops the test here instead of
  // showing up as a confusing text mismatch.
  ASSERT_EQ(kDocks.size(), 747u);
  std::string apt;
  const std::string back = Round_Trip(kDocks, &apt);
  // Ten matches the ten Unit lines expected below.
  EXPECT_NE(apt.find("POLY3D 10\r\n"), std::string::npos);
  EXPECT_EQ(back,
            platform::To_Text_Mode(
                "<Facility Type=\"\" Flags=\"isShipyard\" OuterDistance=\"10001\">\n"
                "\t\t<Units>\n"
                "\t\t<Unit Type=\"#destroyer\" Position=\"-1000.00 200.00\" Angle=\"45.00\"/>\n"
                "\t\t<Unit Type=\"#auxiliary\" Position=\"800.00 0.00\" Angle=\"-135.00\"/>\n"
                "\t\t<Unit Type=\"#auxiliary\" Position=\"-670.00 -400.00\" Angle=\"40.00\"/>\n"
                "\t\t<Unit Type=\"#destroyer\" Position=\"950.00 -400.00\" Angle=\"40.00\"/>\n"
                "\t\t<Unit Type=\"#destroyer\" Position=\"600.00 850.00\" Angle=\"140.00\"/>\n"
                "\t\t<Unit Type=\"#auxiliary\" Position=\"-800.00 600.00\" Angle=\"150.00\"/>\n"
                "\t\t<Unit Type=\"#auxiliary\" Position=\"870.00 400.00\" Angle=\"40.00\"/>\n"
                "\t\t<Unit Type=\"#destroyer\" Position=\"750.00 500.00\" Angle=\"-150.00\"/>\n"
                "\t\t<Unit Type=\"#auxiliary\" Position=\"770.00 400.00\" Angle=\"40.00\"/>\n"
                "\t\t<Unit Type=\"#cruiser\" Position=\"0.00 50.00\" Angle=\"-150.00\"/>\n"
                "\t\t</Units>\n"
                "\t<GroundPlanes>\n"
                "\t\t<Plane Position=\"0.00 0.00\" Angle=\"0.00\" Size=\"2200 2200\"/>\n"
                "\t</GroundPlanes>\n"
                "\t<Routes>\n"
                "\t</Routes>\n"
                "</Facility>\n"));
}

TEST(ConversionsRoundTrip, RoutesOfEveryNameAndTheGroundPlaneComeBack) {
  const char* names[] = {"minor_road", "major_road", "runway_path", "taxi_path", "railroad"};
  const char* kinds[] = {"Road", "Road", "NoType", "NoType", "NoType"};
  // There is no Units section here, yet the result is expected to hold an empty one. Numbers come
  // back with two decimals, -12.5 as -12.50, while Size stays whole.
  std::string xml =
      "<Facility Type=\"Airbase\" Flags=\"isAirbase\" OuterDistance=\"10001\">\n"
      "\t<GroundPlanes>\n"
      "\t\t<Plane Position=\"-12.5 7\" Angle=\"-90\" Size=\"2200 2200\"/>\n"
      "\t</GroundPlanes>\n\t<Routes>\n";
  // Collects the same route text that goes into xml, so the expected result repeats the input
  // routes exactly.
  std::string routes;
  for (int r = 0; r < 5; ++r) {
    const std::string opening =
        platform::Format("\t\t<Route Name=\"%s\" Type=\"%s\">\n", names[r], kinds[r]);
    xml += opening;
    routes += opening;
    // Up to twelve points, so that the two-digit point numbers are read too.
    for (int i = 1; i <= 3 + 2 * r + (r == 4 ? 3 : 0); ++i) {
      // Steps of 1.25 and 0.5 are exact at two decimals, so no rounding can alter them; r * 100
      // keeps the routes apart. The last point of the last route is 417.50 -7.00.
      const std::string point = platform::Format("\t\t\t<Point Position=\"%0.2f %0.2f\"/>\n",
                                                 r * 100 + i * 1.25, -i * 0.5);
      xml += point;
      routes += point;
    }
    xml += "\t\t</Route>\n";
    routes += "\t\t</Route>\n";
  }
  xml += "\t</Routes>\n</Facility>\n";
  std::string apt;
  const std::string back = Round_Trip(xml, &apt);
  // The longest route has r = 4, giving 3 + 8 + 3 = 14 points.
  EXPECT_NE(apt.find("-MAX = 14\r\n"), std::string::npos);
  EXPECT_EQ(back, platform::To_Text_Mode(
                      "<Facility Type=\"Airbase\" Flags=\"isAirbase\" OuterDistance=\"10001\">\n"
                      "\t\t<Units>\n\t\t</Units>\n\t<GroundPlanes>\n"
                      "\t\t<Plane Position=\"-12.50 7.00\" Angle=\"-90.00\" Size=\"2200 2200\"/>\n"
                      "\t</GroundPlanes>\n\t<Routes>\n" +
                      routes + "\t</Routes>\n</Facility>\n"));
}
