/*
 * Checks the mission texts made from layouts, both full missions and mission heads, by comparing
 * whole files byte for byte with one template. Mission() fills that template, kMissionStart and
 * Head() derive the two expected forms from it, and Text() turns the result into the line ends
 * found on disk. The tests write small layouts to a temporary folder, convert them directly or by
 * way of a container entry, and read the output back. The later tests cover refusals: a result of
 * 0 with no mission file left behind.
 */
#include "gsl/internal/mission.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gsl/gsl.h"
#include "platform/text.h"
#include "tests/support/testing.h"

namespace ts = testing_support;

namespace {

// Expected texts are written here with LF alone, while the mission files hold CR LF, so both
// layouts and expectations pass through this before they meet a file.
std::string Text(const std::string& lf_text) {
  return platform::To_Text_Mode(lf_text);
}

// The origin all golden positions derive from: waypoint.0 lies 6 minutes north of it (37.5 + 6 =
// 43.5). waypoint.1 lies 6 minutes south in a full mission (31.5) but only 0.6 in a head (36.9),
// hence the {south} value.
const char kHeader[] = "V1.0,N54 37.5000,W5 51.7500\n";

// The golden mission text, once: a full mission and a mission head differ
// only in the values in braces, which Mission() fills in.
const char kMission[] =
    "[mission]\n"
    "version=2.0\n"
    "title={title}\n"
    "summary=\n"
    "objective=\n"
    "intelligence=\n"
    "mission_type={type}\n"
    "allegiance=3\n"
    "total_goals=1\n"
    "player_aircraft=3888\n"
    "player_aircraft_name={aircraft}\n"
    "{layer}"
    "date=1/6/1943\n"
    "time=12:00\n"
    "\n"
    "[unit.0]\n"
    "id=9156\n"
    "type_id=3888\n"
    "name={pilot}\n"
    "is_player_aircraft=1\n"
    "allegiance=3\n"
    "skill=1\n"
    "\n"
    "[formation.0]\n"
    "id=6000\n"
    "type=air\n"
    "waypoint_path_id=5000\n"
    "directive=8\n"
    "players_formation=1\n"
    "points=2\n"
    "unit_id_position.0=9156,0,0.0,0.0,0.0\n"
    "\n"
    "[waypoint_path.0]\n"
    "id=5000\n"
    "waypoint.0=1,0,N54* 43.500000',W5* 51.750000',+864,,,,263,,0,0,1\n"
    "waypoint.1=4096,0,N54* {south}',W5* 51.750000',+864,,,,263,,0,0,1\n"
    "\n"
    "[unit_type.0]\n"
    "type_id=3888\n"
    "unit_family=1\n"
    "name={type_name}\n";

// kMission with each "{key}" replaced by its value.
std::string Mission(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string text = kMission;
  for (const auto& [key, value] : values) {
    // The braces are part of the search, so "{type}" cannot match inside "{type_name}". Only the
    // first match is replaced, which is enough because each key stands once in the template.
    const std::string braced = "{" + key + "}";
    const size_t at = text.find(braced);
    EXPECT_NE(at, std::string::npos) << key;
    // EXPECT_NE records a failure but does not stop, and replace() at npos would throw, so an
    // unknown key is skipped here.
    if (at != std::string::npos) text.replace(at, braced.size(), value);
  }
  // Catches a key the caller left out. It also means that no value may contain an opening brace.
  EXPECT_EQ(text.find('{'), std::string::npos) << text;
  return text;
}

// The start of the full mission of a layout at N54 37.5 W5 51.75, up to its
// objects' units; its player's unit type follows them.
const std::string kMissionStart = [] {
  const std::string text = Mission({{"title", "Tarvick docks"},
                                    {"type", "8"},
                                    {"aircraft", "A6M2 Zero"},
                                    {"layer", ""},
                                    {"pilot", "Agate"},
                                    {"south", "31.500000"},
                                    {"type_name", "A6M2_ZERO"}});
  // Cut before the player's unit type, because the units of the objects are written between the
  // two.
  return text.substr(0, text.find("[unit_type.0]"));
}();
// Ends without a blank line, unlike the object types: "[unit_type.1]" follows directly on the name
// line.
const char kPlayerType[] =
    "[unit_type.0]\n"
    "type_id=3888\n"
    "unit_family=1\n"
    "name=A6M2_ZERO\n";

// The mission head of the same layout, with the scenery layer line given.
std::string Head(const std::string& layer_line) {
  // The %...% values refer to the keys of the [strings] section at the end. The layer line must
  // bring its own LF, since "{layer}" has none after it; an empty one then leaves no blank line.
  return Mission({{"title", "%title_string%"},
                  {"type", "1"},
                  {"aircraft", "%player_aircraft_name_string%"},
                  {"layer", layer_line},
                  {"pilot", "%name_string.0%"},
                  {"south", "36.900000"},
                  {"type_name", "f6f3_hellcat"}}) +
         "\n"
         "[strings]\n"
         "\"title_string\"=Tarvick 100%\n"
         "\"player_aircraft_name_string\"=F6F-3 Hellcat\n"
         "\"name_string.0\"=Agate\n";
}

}  // namespace

TEST(Mission, FullMissionOfALayout) {
  ts::Folder f;
  // All three objects stand at offset 0,0, so each position equals the origin and only name and
  // heading differ.
  ts::Write(f / "three.lay", Text(std::string(kHeader) + "tower,0,0,45\n"
                                                         "crane,0,0,90\n"
                                                         "gate,0,0,270\n"));
  ASSERT_EQ(GSL_Lay2Mis((f / "three.lay").c_str(), (f / "m.mis").c_str(), "Tarvick docks"), 1);
  std::string units;
  const char* names[] = {"tower", "crane", "gate"};
  const char* headings[] = {"45.000000", "90.000000", "270.000000"};
  for (int k = 0; k < 3; ++k) {
    // Section numbers start at 1 because the player holds [unit.0] and [unit_type.0], while the
    // ids count from 9050 and 4500: the crane (k = 1) is [unit.2] with id 9051 and type_id 4501.
    units += "[unit." + std::to_string(k + 1) + "]\nid=" + std::to_string(9050 + k) +
             "\ntype_id=" + std::to_string(4500 + k) +
             "\nposition_lat=N54 37.500000\nposition_lon=W5 51.750000\nposition_alt=+0\n"
             "position_pbh=0.0,0.0," +
             headings[k] + "\n\n";
  }
  std::string types = kPlayerType;
  for (int k = 0; k < 3; ++k) {
    types += "[unit_type." + std::to_string(k + 1) + "]\ntype_id=" + std::to_string(4500 + k) +
             "\nunit_family=4\nname=" + names[k] + "\n\n";
  }
  EXPECT_EQ(ts::Read(f / "m.mis"), Text(kMissionStart + units + types));

  // Without rows the mission ends after the player's unit type.
  ts::Write(f / "empty.lay", Text(kHeader));
  ASSERT_EQ(GSL_Lay2Mis((f / "empty.lay").c_str(), (f / "e.mis").c_str(), "Tarvick docks"), 1);
  EXPECT_EQ(ts::Read(f / "e.mis"), Text(kMissionStart + kPlayerType));
}

TEST(Mission, PositionTexts) {
  ts::Folder f;
  // An object 1 km west and 2 km north of a southern origin on the zero meridian.
  ts::Write(f / "s.lay", Text("V1.0,S0 30.0000,E0 0.0000\nbuoy,-1000,2000,0\nhere,0,0,0\n"));
  ASSERT_EQ(GSL_Lay2Mis((f / "s.lay").c_str(), (f / "s.mis").c_str(), "t"), 1);
  const std::string mission = ts::Read(f / "s.mis");
  // South of the equator the minutes fall towards the north: waypoint.0 is 30 - 6 = 24. The buoy's
  // 2 km north take off 1.079811 minutes, giving 28.920189, and its 1 km west crosses the
  // meridian, so the letter turns to W instead of the value going negative. The object at offset 0
  // keeps E.
  for (const char* line : {"waypoint.0=1,0,S0* 24.000000',E0* 0.000000',",
                           "waypoint.1=4096,0,S0* 36.000000',E0* 0.000000',",
                           "[unit.1]\r\nid=9050\r\ntype_id=4500\r\nposition_lat=S0 28.920189\r\n"
                           "position_lon=W0 0.539010\r\n",
                           "[unit.2]\r\nid=9051\r\ntype_id=4501\r\nposition_lat=S0 30.000000\r\n"
                           "position_lon=E0 0.000000\r\n"}) {
    EXPECT_NE(mission.find(line), std::string::npos) << line << "\n" << mission;
  }
}

TEST(Mission, MissionHead) {
  ts::Folder f;
  // The row's offset of 10,10 must leave no trace: the expected head has no unit for it and its
  // waypoints still derive from the header's origin.
  ts::Write(f / "a.lay", Text(std::string(kHeader) + "tower,10,10,45\n"));
  const std::string lay = f / "a.lay";
  // A null layer and an empty one give the same head, without a scenery_layer line. The percent
  // sign in the title must come out as it is, although % also marks string references.
  ASSERT_EQ(gsl::Write_Mission_Head(lay, f / "none.mis", "Tarvick 100%", nullptr), 1);
  EXPECT_EQ(ts::Read(f / "none.mis"), Text(Head("")));
  ASSERT_EQ(gsl::Write_Mission_Head(lay, f / "empty.mis", "Tarvick 100%", ""), 1);
  EXPECT_EQ(ts::Read(f / "empty.mis"), Text(Head("")));
  ASSERT_EQ(gsl::Write_Mission_Head(lay, f / "layer.mis", "Tarvick 100%", "CFS3Europe"), 1);
  EXPECT_EQ(ts::Read(f / "layer.mis"), Text(Head("scenery_layer=CFS3Europe\n")));
}

TEST(Mission, FromAContainerEntry) {
  ts::Folder f;
  const std::string lib = f / "lib";
  ts::Write(f / "a.lay", Text(std::string(kHeader) + "tower,0,0,45\n"));
  ASSERT_EQ(GSL_Create_Empty_Gob("000000.gob", lib.c_str()), 1);
  ASSERT_EQ(GSL_Insert_Layout(lib.c_str(), (f / "a.lay").c_str()), 1);

  // The origin is the mean position of the entry's objects, here the tower.
  ASSERT_EQ(GSL_Lay2Mis((f / "a.lay").c_str(), (f / "direct.mis").c_str(), "Tarvick docks"), 1);
  ASSERT_EQ(GSL_Extract_Mission("2e4fbc.gob", lib.c_str(), (f / "m.mis").c_str(), "Tarvick docks"),
            1);
  // Equal files show that name, heading and position survive the way through the container.
  EXPECT_EQ(ts::Read(f / "m.mis"), ts::Read(f / "direct.mis"));

  ASSERT_EQ(GSL_Extract_Mission_Head("2e4fbc.gob", lib.c_str(), (f / "h.mis").c_str(),
                                     "Tarvick 100%", "CFS3Europe"),
            1);
  EXPECT_EQ(ts::Read(f / "h.mis"), Text(Head("scenery_layer=CFS3Europe\n")));
  ASSERT_EQ(GSL_Extract_Mission_Head("2e4fbc.gob", lib.c_str(), (f / "h0.mis").c_str(),
                                     "Tarvick 100%", nullptr),
            1);
  EXPECT_EQ(ts::Read(f / "h0.mis"), Text(Head("")));

  // The failing calls share this one path, so the single check at the end covers them all.
  const std::string none = f / "none.mis";
  EXPECT_EQ(GSL_Extract_Mission("2e4fbd.gob", lib.c_str(), none.c_str(), "t"), 0);
  EXPECT_EQ(GSL_Extract_Mission_Head("2e4fbd.gob", lib.c_str(), none.c_str(), "t", ""), 0);
  EXPECT_EQ(GSL_Extract_Mission("2e4fbc.gob", (f / "no_lib").c_str(), none.c_str(), "t"), 0);
  EXPECT_EQ(GSL_Extract_Mission("2e4fbc.gob", lib.c_str(), none.c_str(), nullptr), 0);
  EXPECT_EQ(GSL_Extract_Mission_Head(nullptr, lib.c_str(), none.c_str(), "t", "x"), 0);
  EXPECT_FALSE(ts::Exists(none));
}

TEST(Mission, RefusedLayoutsWriteNothing) {
  ts::Folder f;
  ts::Write(f / "no_header.lay", "");
  // A name of 64 characters makes the full mission fail, but not the head written further down.
  ts::Write(f / "long.lay", Text(std::string(kHeader) + std::string(64, 'n') + ",0,0,0\n"));
  const std::string none = f / "none.mis";
  EXPECT_EQ(GSL_Lay2Mis((f / "no_header.lay").c_str(), none.c_str(), "t"), 0);
  EXPECT_EQ(GSL_Lay2Mis((f / "long.lay").c_str(), none.c_str(), "t"), 0);
  EXPECT_EQ(GSL_Lay2Mis((f / "missing.lay").c_str(), none.c_str(), "t"), 0);
  EXPECT_EQ(gsl::Write_Mission_Head(f / "no_header.lay", none, "t", ""), 0);
  EXPECT_EQ(gsl::Write_Mission_Head(f / "missing.lay", none, "t", ""), 0);
  // Must come before the next call, which succeeds and creates this very file.
  EXPECT_FALSE(ts::Exists(none));
  // The head reads only the header line.
  EXPECT_EQ(gsl::Write_Mission_Head(f / "long.lay", none, "t", ""), 1);
  // A mission file in a folder that does not exist cannot be created.
  EXPECT_EQ(GSL_Lay2Mis((f / "long.lay").c_str(), (f / "no\\m.mis").c_str(), "t"), 0);
  // A header alone is a valid layout, so the missing folder is the only cause left for the 0.
  ts::Write(f / "ok.lay", Text(kHeader));
  EXPECT_EQ(GSL_Lay2Mis((f / "ok.lay").c_str(), (f / "no\\m.mis").c_str(), "t"), 0);
  EXPECT_EQ(gsl::Write_Mission_Head(f / "ok.lay", f / "no\\m.mis", "t", ""), 0);
  // A title with a line end would start a line of its own in the mission.
  for (const char* title : {"a\nsummary=x", "a\rb"}) {
    // Layout and folder are both usable here, so the title alone decides; the first one would
    // otherwise add a second summary line.
    EXPECT_EQ(GSL_Lay2Mis((f / "ok.lay").c_str(), (f / "t.mis").c_str(), title), 0);
    EXPECT_NE(std::string(GSL_Last_Error()).find("the mission title holds"), std::string::npos);
  }
  EXPECT_FALSE(ts::Exists(f / "t.mis"));
}
