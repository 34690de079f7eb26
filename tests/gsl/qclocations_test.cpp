#include "gsl/toolkit/qclocations.h"

#include <gtest/gtest.h>

#include "gsl/gsl.h"
#include "platform/text.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {
const std::string kAirbase =
    "\t\t\t<Airbase ID=\"kv501\" Lat=\"N54*37'30.0000\" Lon=\"W5*51'45.0000\" "
    "Terrain=\"CFS3Europe\" GlobalLayer=\"CFS3Europe1943\"/>\n";

// The file as the game writes it, with CR LF line ends.
std::string Crlf(const std::string& text) {
  return platform::To_Text_Mode(text);
}

const std::string kHead =
    "<?xml version=\"1.0\"?>\n"
    "<!-- quick combat -->\n"
    "<Locations>\n";
const std::string kFrance =
    "\t<Country Name=\"France\">\n"
    "\t\t<City Name=\"Caen\">\n"
    "\t\t\t<Airbase ID=\"lfrk\" Lat=\"N49*10'0.0000\"/>\n"
    "\t\t</City>\n"
    "\t</Country>\n";
const std::string kEnd = "</Locations>\n";

int Add(const std::string& path, const char* country = "Great Britain",
        const char* city = "Tarvick", const char* id = "kv501") {
  return GSL_Add_QCLocation(path.c_str(), country, city, id, "CFS3Europe", 54.625, -5.8625);
}
}  // namespace

TEST(QcLocations, DegreeTexts) {
  struct Case {
    double value;
    const char* lat;
    const char* lon;
  };
  const Case cases[] = {
      {47.123456, "N47*7'24.4416", "E47*7'24.4416"},
      {-2.3456, "S2*20'44.1600", "W2*20'44.1600"},
      {-0.1275, "S0*7'39.0000", "W0*7'39.0000"},
      {0, "N0*0'0.0000", "E0*0'0.0000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gsl::Lat_Degree_Text(c.value), c.lat);
    EXPECT_EQ(gsl::Lon_Degree_Text(c.value), c.lon);
  }
}

TEST(QcLocations, AddInsertsTheBlocksThatAreMissing) {
  ts::Folder f;
  const std::string path = f / "qclocations.xml";
  // No such country: a five-line block directly before the end of the list.
  ts::Write(path, Crlf(kHead + kFrance + kEnd));
  ASSERT_EQ(Add(path), 1);
  const std::string country_block =
      "\t<Country Name=\"Great Britain\">\n\t\t<City Name=\"Tarvick\">\n" + kAirbase +
      "\t\t</City>\n\t</Country>\n";
  EXPECT_EQ(ts::Read(path), Crlf(kHead + kFrance + country_block + kEnd));

  // The country, written differently, without the city: a three-line block
  // last in that country.
  const std::string gb_open = "  <country name=\"GREAT BRITAIN\">\n";
  const std::string belfast =
      "\t\t<City Name=\"Belfast\">\n\t\t\t<Airbase ID=\"egaa\"/>\n\t\t</City>\n";
  ts::Write(path, Crlf(kHead + kFrance + gb_open + belfast + "\t</COUNTRY>\n" + kEnd));
  ASSERT_EQ(Add(path), 1);
  EXPECT_EQ(ts::Read(path),
            Crlf(kHead + kFrance + gb_open + belfast + "\t\t<City Name=\"Tarvick\">\n" + kAirbase +
                 "\t\t</City>\n\t</COUNTRY>\n" + kEnd));

  // Country and city present, the ID not (an ID in another case is another
  // ID): the airbase line goes last in the city.
  const std::string tarvick = "\t\t<city Name=\"tarvick\">\n\t\t\t<Airbase ID=\"KV501\"/>\n";
  ts::Write(path, Crlf(kHead + gb_open + tarvick + "\t\t</City>\n\t</Country>\n" + kEnd));
  ASSERT_EQ(Add(path), 1);
  EXPECT_EQ(ts::Read(path),
            Crlf(kHead + gb_open + tarvick + kAirbase + "\t\t</City>\n\t</Country>\n" + kEnd));
}

TEST(QcLocations, AddReplacesAListedIdWhereItStands) {
  ts::Folder f;
  const std::string path = f / "qclocations.xml";
  // The same ID in a city of another country is left alone.
  const std::string elsewhere =
      "\t<Country Name=\"Ireland\">\n\t\t<City Name=\"Tarvick\">\n"
      "\t\t\t<Airbase ID=\"kv501\" Lat=\"old\"/>\n\t\t</City>\n\t</Country>\n";
  const std::string before = "\t<Country Name=\"Great Britain\">\n\t\t<City Name=\"Tarvick\">\n";
  const std::string after = "\t\t\t<Airbase ID=\"kv599\"/>\n\t\t</City>\n\t</Country>\n";
  ts::Write(path, kHead + elsewhere + before + "\t\t\t<Airbase ID=\"kv501\" Lat=\"old\"/>\n" +
                      after + kEnd);  // LF line ends are read as well
  ASSERT_EQ(Add(path), 1);
  EXPECT_EQ(ts::Read(path), Crlf(kHead + elsewhere + before + kAirbase + after + kEnd));
  ASSERT_EQ(Add(path), 1);  // adding again changes nothing
  EXPECT_EQ(ts::Read(path), Crlf(kHead + elsewhere + before + kAirbase + after + kEnd));
}

TEST(QcLocations, AddWithoutAPlaceToInsertChangesNothing) {
  ts::Folder f;
  const std::string path = f / "qclocations.xml";
  const std::string cases[] = {
      kHead + kFrance,                                        // no end of the list
      kHead + "\t<Country Name=\"Great Britain\">\n" + kEnd,  // the country is never closed
      kHead + "\t<Country Name=\"Great Britain\">\n\t\t<City Name=\"Tarvick\">\n\t</Country>\n" +
          kEnd,  // the city is never closed
  };
  for (const std::string& text : cases) {
    ts::Write(path, text);
    EXPECT_EQ(Add(path), 0);
    EXPECT_EQ(ts::Read(path), text);
  }
  EXPECT_EQ(Add(f / "missing.xml"), 0);
  EXPECT_FALSE(ts::Exists(f / "missing.xml"));
  // IDs that the quoted ID cannot hold, or that would match any empty value.
  ts::Write(path, kHead + kEnd);
  EXPECT_EQ(Add(path, "Great Britain", "Tarvick", ""), 0);
  EXPECT_EQ(Add(path, "Great Britain", "Tarvick", std::string(62, 'k').c_str()), 0);
  EXPECT_EQ(GSL_Remove_QCLocation(path.c_str(), "Tarvick", std::string(62, 'k').c_str()), 0);
  EXPECT_EQ(GSL_Remove_QCLocation(path.c_str(), "Tarvick", ""), 0);
  EXPECT_EQ(ts::Read(path), kHead + kEnd);
  EXPECT_EQ(Add(path, "Great Britain", "Tarvick", std::string(61, 'k').c_str()), 1);
  EXPECT_EQ(GSL_Add_QCLocation(nullptr, "a", "b", "c", "d", 0, 0), 0);
}

TEST(QcLocations, RemoveDropsTheAirbaseAndCitiesLeftEmpty) {
  ts::Folder f;
  const std::string path = f / "qclocations.xml";
  const std::string gb = "\t<Country Name=\"Great Britain\">\n";
  const std::string city = "\t\t<City Name=\"Tarvick\">\n";
  const std::string other = "\t\t\t<Airbase ID=\"kv599\"/>\n";
  const std::string end_city = "\t\t</City>\n", end_country = "\t</Country>\n";
  // The only airbase: the city goes with it, in every country.
  const std::string ireland = "\t<Country Name=\"Ireland\">\n";
  ts::Write(path, Crlf(kHead + gb + city + kAirbase + end_city + end_country + ireland + city +
                       kAirbase + end_city + end_country + kEnd));
  ASSERT_EQ(GSL_Remove_QCLocation(path.c_str(), "TARVICK", "kv501"), 1);
  EXPECT_EQ(ts::Read(path), Crlf(kHead + gb + end_country + ireland + end_country + kEnd));
  // One of two airbases: the city stays with the other.
  ts::Write(path, Crlf(kHead + gb + city + kAirbase + other + end_city + end_country + kEnd));
  ASSERT_EQ(GSL_Remove_QCLocation(path.c_str(), "Tarvick", "kv501"), 1);
  EXPECT_EQ(ts::Read(path), Crlf(kHead + gb + city + other + end_city + end_country + kEnd));
  // A city that is not there: the same content, rewritten.
  const std::string same = kHead + kFrance + kEnd;
  ts::Write(path, same);
  ASSERT_EQ(GSL_Remove_QCLocation(path.c_str(), "Tarvick", "kv501"), 1);
  EXPECT_EQ(ts::Read(path), Crlf(same));
  // The file ends inside the city: what was read of it is handled alike.
  ts::Write(path, kHead + gb + city + kAirbase);
  ASSERT_EQ(GSL_Remove_QCLocation(path.c_str(), "Tarvick", "kv501"), 1);
  EXPECT_EQ(ts::Read(path), Crlf(kHead + gb));
  EXPECT_EQ(GSL_Remove_QCLocation((f / "missing.xml").c_str(), "Tarvick", "kv501"), 0);
}

TEST(QcLocations, RemoveCountryDropsOnlyAnEmptyCountry) {
  ts::Folder f;
  const std::string path = f / "qclocations.xml";
  const std::string gb = "\t<Country Name=\"Great Britain\">\n";
  ts::Write(path, Crlf(kHead + kFrance + gb + "\t</Country>\n" + kEnd));
  ASSERT_EQ(GSL_Remove_QCCountry(path.c_str(), "great britain"), 1);
  EXPECT_EQ(ts::Read(path), Crlf(kHead + kFrance + kEnd));
  const std::string unchanged[] = {
      kHead + kFrance + kEnd,  // a country that still holds a city
      kHead + gb,              // the country's line is the last of the file
      kHead + kEnd,            // no such country: rewritten with the same content
  };
  for (const std::string& text : unchanged) {
    ts::Write(path, text);
    EXPECT_EQ(GSL_Remove_QCCountry(path.c_str(), text == kHead + gb ? "Great Britain" : "France"),
              1);
    EXPECT_EQ(ts::Read(path), text == kHead + kEnd ? Crlf(text) : text);
  }
  EXPECT_EQ(GSL_Remove_QCCountry((f / "missing.xml").c_str(), "France"), 0);
}

TEST(QcLocations, LongLinesAreCopiedWhole) {
  ts::Folder f;
  const std::string path = f / "qclocations.xml";
  // A comment longer than one read, whose second piece would look like the
  // end of the list.
  const std::string comment = "<!-- " + std::string(249, '-') + "</Locations> -->\n";
  ts::Write(path, Crlf(kHead + comment + kEnd));
  ASSERT_EQ(Add(path), 1);
  const std::string text = ts::Read(path);
  EXPECT_EQ(text.find(Crlf(comment)), Crlf(kHead).size());
  EXPECT_NE(text.find(Crlf(kAirbase + "\t\t</City>\n\t</Country>\n" + kEnd)), std::string::npos);
}

TEST(QcLocations, AFailedReplacementLeavesTheFileUnchanged) {
  ts::Fault_Guard guard;
  ts::Folder f;
  const std::string path = f / "qclocations.xml";
  const std::string start =
      Crlf(kHead + "\t<Country Name=\"Great Britain\">\n\t</Country>\n" + kEnd);
  for (platform::Op op : {platform::Op::Create, platform::Op::Write, platform::Op::Rename}) {
    for (int routine = 0; routine < 3; ++routine) {
      ts::Write(path, start);
      platform::Fail_Nth(op, op == platform::Op::Create ? 2 : 1);
      const int result = routine == 0   ? Add(path)
                         : routine == 1 ? GSL_Remove_QCLocation(path.c_str(), "Tarvick", "kv501")
                                        : GSL_Remove_QCCountry(path.c_str(), "Great Britain");
      platform::Clear_Failure();
      EXPECT_EQ(result, 0) << routine;
      EXPECT_EQ(ts::Read(path), start) << routine;
      EXPECT_EQ(ts::List(f.path()), std::vector<std::string>{"qclocations.xml"});
    }
  }
}

// A value holding a line end, a double quote, an angle bracket or an
// ampersand would break its attribute: refused, the file untouched.
TEST(QcLocations, ValuesThatWouldBreakAnAttributeAreRefused) {
  ts::Folder f;
  const std::string path = f / "qc.xml";
  const std::string before = Crlf(kHead + kFrance + "</Locations>\n");
  const char* const bad[] = {"Ca\ren", "Ca\nen", "Caen\">", "Ca<en", "Ca>en", "Ca&en"};
  for (int attribute = 0; attribute < 4; ++attribute) {
    for (const char* value : bad) {
      SCOPED_TRACE(std::to_string(attribute) + ": " + value);
      const char* v[4] = {"France", "Caen", "kv501", "CFS3Europe"};
      v[attribute] = value;
      ts::Write(path, before);
      EXPECT_EQ(GSL_Add_QCLocation(path.c_str(), v[0], v[1], v[2], v[3], 49, 0), 0);
      EXPECT_EQ(ts::Read(path), before);
      EXPECT_NE(std::string(GSL_Last_Error()).find("cannot stand in an attribute of"),
                std::string::npos)
          << GSL_Last_Error();
    }
  }
}
