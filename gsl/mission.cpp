// Mission files written from layouts.
#include "gsl/internal/mission.h"

#include <vector>

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/arguments.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/geo.h"
#include "gsl/toolkit/layout.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/text.h"

namespace gsl {

namespace {

// Writes text mission files from a layout's origin and, for a full mission, its objects.
// Lay_To_Mis and Write_Mission_Head share the player's formation block and the waypoint routine;
// the first adds a unit and a unit type for each object, the second writes placeholders and a
// strings section instead. The exported extract calls first turn a container entry into layout
// text in scratch gob1 and keep their scratch session open while a writer reads it, whereas
// GSL_Lay2Mis hands over the caller's layout directly. Each writer reads its layout before it
// opens the output and returns 1 only if Commit succeeds.
constexpr double kWaypointNorth = 0.1;       // degrees north of the origin
constexpr double kWaypointSouth = 0.1;       // degrees south, full mission
constexpr double kHeadWaypointSouth = 0.01;  // degrees south, mission head

// Two numbers tie this block to text written elsewhere: waypoint_path_id 5000 is the id that
// Write_Waypoints gives its path, and 9156 is the id of [unit.0] in both writers. Change them
// together.
const char kFormation[] =
    "[formation.0]\n"
    "id=6000\n"
    "type=air\n"
    "waypoint_path_id=5000\n"
    "directive=8\n"
    "players_formation=1\n"
    "points=2\n"
    "unit_id_position.0=9156,0,0.0,0.0,0.0\n"
    "\n";

// The waypoint path past the origin: one waypoint north of it, one south,
// both on its longitude.
void Write_Waypoints(platform::TextWriter& text, const Layout_Origin& origin, double south) {
  // An origin at latitude 50 gives waypoints at 50.1 and 49.9 in a full mission, and at 50.1 and
  // 49.99 in a mission head.
  const double lat0 = origin.lat + kWaypointNorth;
  const double lat1 = origin.lat - south;
  const double lon = origin.lon;
  text.Write("[waypoint_path.0]\nid=5000\n");
  // The hemisphere is worked out for each latitude, not once for the origin: from 0.05 with a
  // south offset of 0.1 the waypoints lie at 0.15 and -0.05, on either side of the equator.
  text.Printf("waypoint.0=1,0,%c%d* %f',%c%d* %f',+864,,,,263,,0,0,1\n", Lat_Hemisphere_Char(lat0),
              Abs_Whole_Degrees(lat0), Minutes_Of(lat0), Lon_Hemisphere_Char(lon),
              Abs_Whole_Degrees(lon), Minutes_Of(lon));
  text.Printf("waypoint.1=4096,0,%c%d* %f',%c%d* %f',+864,,,,263,,0,0,1\n",
              Lat_Hemisphere_Char(lat1), Abs_Whole_Degrees(lat1), Minutes_Of(lat1),
              Lon_Hemisphere_Char(lon), Abs_Whole_Degrees(lon), Minutes_Of(lon));
  text.Write("\n");
}

}  // namespace

// Despite its name, layout_text is the path of a layout file, either the scratch gob1 or the path
// given by the caller.
int Lay_To_Mis(const std::string& layout_text, const std::string& mission,
               const std::string& title) {
  // The title is copied unquoted into a single line, so it is checked before the layout is read or
  // the output opened.
  if (!Value_Fits(title, kNotInLine, "the mission title", "its line of the mission file")) {
    return 0;
  }
  Layout_Origin origin;
  std::vector<Object_Record> objects;
  if (!Read_Layout_Text(layout_text, origin, objects)) return 0;
  auto out = Open_Output(mission);
  if (!out->Ok()) return 0;
  platform::TextWriter text(out->Out());
  text.Write("[mission]\nversion=2.0\n");
  text.Printf("title=%s\n", title.c_str());
  text.Write(
      "summary=\n"
      "objective=\n"
      "intelligence=\n"
      "mission_type=8\n"
      "allegiance=3\n"
      "total_goals=1\n"
      "player_aircraft=3888\n"
      "player_aircraft_name=A6M2 Zero\n"
      "date=1/6/1943\n"
      "time=12:00\n"
      "\n"
      "[unit.0]\n"
      "id=9156\n"
      "type_id=3888\n"
      "name=Agate\n"
      "is_player_aircraft=1\n"
      "allegiance=3\n"
      "skill=1\n"
      "\n");
  text.Write(kFormation);
  Write_Waypoints(text, origin, kWaypointSouth);
  // Units are numbered from 1 because [unit.0] is the player. The object at index 2 becomes
  // [unit.3] with id 9052 and type_id 4502.
  for (size_t k = 0; k < objects.size(); ++k) {
    const Object_Record& object = objects[k];
    const int n = static_cast<int>(k);
    text.Printf("[unit.%d]\nid=%d\ntype_id=%d\n", n + 1, 9050 + n, 4500 + n);
    text.Printf("position_lat=%c%d %f\n", Lat_Hemisphere_Char(object.lat),
                Abs_Whole_Degrees(object.lat), Minutes_Of(object.lat));
    text.Printf("position_lon=%c%d %f\n", Lon_Hemisphere_Char(object.lon),
                Abs_Whole_Degrees(object.lon), Minutes_Of(object.lon));
    // Altitude, pitch and bank are fixed at zero; latitude, longitude and heading are what the
    // unit takes from the object.
    text.Write("position_alt=+0\n");
    text.Printf("position_pbh=0.0,0.0,%f\n\n", object.heading);
  }
  text.Write("[unit_type.0]\ntype_id=3888\nunit_family=1\nname=A6M2_ZERO\n");
  // The numbering must match the unit loop, since type_id is the only link between a unit and its
  // object's name: index 2 gives [unit_type.3] with type_id 4502. Objects with equal names still
  // get a type each.
  for (size_t k = 0; k < objects.size(); ++k) {
    const int n = static_cast<int>(k);
    text.Printf("[unit_type.%d]\ntype_id=%d\nunit_family=4\nname=%s\n\n", n + 1, 4500 + n,
                objects[k].name.c_str());
  }
  return out->Commit() ? 1 : 0;
}

// Takes just the origin from the layout header; objects are neither read nor written.
int Write_Mission_Head(const std::string& layout_text, const std::string& mission,
                       const std::string& title, const char* scenery_layer) {
  Layout_Origin origin;
  if (!Read_Layout_Header(layout_text, origin)) return 0;
  auto out = Open_Output(mission);
  if (!out->Ok()) return 0;
  platform::TextWriter text(out->Out());
  // The texts in percent signs are placeholders, resolved by the string table.
  text.Write(
      "[mission]\n"
      "version=2.0\n"
      "title=%title_string%\n"
      "summary=\n"
      "objective=\n"
      "intelligence=\n"
      "mission_type=1\n"
      "allegiance=3\n"
      "total_goals=1\n"
      "player_aircraft=3888\n"
      "player_aircraft_name=%player_aircraft_name_string%\n");
  // A null or empty layer writes no line at all. The line has to come before the blank line that
  // ends the [mission] section, which is why the fixed text is split here.
  if (scenery_layer != nullptr && scenery_layer[0] != '\0') {
    text.Printf("scenery_layer=%s\n", scenery_layer);
  }
  // Write, not Printf, because Printf would take the percent signs of the placeholder as the start
  // of a conversion.
  text.Write(
      "date=1/6/1943\n"
      "time=12:00\n"
      "\n"
      "[unit.0]\n"
      "id=9156\n"
      "type_id=3888\n"
      "name=%name_string.0%\n"
      "is_player_aircraft=1\n"
      "allegiance=3\n"
      "skill=1\n"
      "\n");
  text.Write(kFormation);
  Write_Waypoints(text, origin, kHeadWaypointSouth);
  text.Write("[unit_type.0]\ntype_id=3888\nunit_family=1\nname=f6f3_hellcat\n\n");
  // The three keys of this section must be spelled like the placeholders written above, without
  // their percent signs; the title reaches the mission only through title_string.
  text.Printf("[strings]\n\"title_string\"=%s\n", title.c_str());
  text.Write(
      "\"player_aircraft_name_string\"=F6F-3 Hellcat\n"
      "\"name_string.0\"=Agate\n");
  return out->Commit() ? 1 : 0;
}

}  // namespace gsl

namespace gsl {
namespace {
// The layout of a container entry, as layout text in ScratchGob1 (the
// entry's gob passes through ScratchGob0).
bool Extract_Layout_To_Scratch(const std::string& name, const std::string& container) {
  // Gob_To_Lay reads what Get_Gob has put in gob0, so it runs only if that succeeded.
  const Scratch_Paths& paths = Scratch();
  return Get_Gob(name, container, paths.gob0) && Gob_To_Lay(paths.gob0, paths.gob1);
}
}  // namespace
}  // namespace gsl

extern "C" {

GSL_API int GSL_Extract_Mission(const char* name, const char* container_path,
                                const char* mission_path, const char* title) {
  if (!gsl::All_Given(name, container_path, mission_path, title))
    return gsl::Null_Argument("GSL_Extract_Mission");
  return gsl::Exported("GSL_Extract_Mission", [&] {
    const std::string container = gsl::Caller_Path(container_path);
    const std::string mission = gsl::Caller_Path(mission_path);
    if (!gsl::Output_Is_Not_Input(mission, {container})) return 0;
    // Declared in the outer scope of the lambda so that the session outlives Lay_To_Mis, which
    // still reads gob1.
    gsl::Scratch_Session scratch;
    if (!scratch.Ok() || !gsl::Extract_Layout_To_Scratch(name, container)) return 0;
    return gsl::Lay_To_Mis(gsl::Scratch().gob1, mission, title);
  });
}

GSL_API int GSL_Extract_Mission_Head(const char* name, const char* container_path,
                                     const char* mission_path, const char* title_string,
                                     const char* scenery_layer) {
  // The scenery layer may be absent.
  if (!gsl::All_Given(name, container_path, mission_path, title_string))
    return gsl::Null_Argument("GSL_Extract_Mission_Head");
  return gsl::Exported("GSL_Extract_Mission_Head", [&] {
    const std::string container = gsl::Caller_Path(container_path);
    const std::string mission = gsl::Caller_Path(mission_path);
    if (!gsl::Output_Is_Not_Input(mission, {container})) return 0;
    gsl::Scratch_Session scratch;
    if (!scratch.Ok() || !gsl::Extract_Layout_To_Scratch(name, container)) return 0;
    return gsl::Write_Mission_Head(gsl::Scratch().gob1, mission, title_string, scenery_layer);
  });
}

}  // extern "C"

// Needs no scratch session, since the layout is already a text file.
GSL_API int GSL_Lay2Mis(const char* layout_path, const char* mission_path, const char* title) {
  if (!gsl::All_Given(layout_path, mission_path, title)) return gsl::Null_Argument("GSL_Lay2Mis");
  return gsl::Exported("GSL_Lay2Mis", [&] {
    const std::string layout = gsl::Caller_Path(layout_path);
    const std::string mission = gsl::Caller_Path(mission_path);
    if (!gsl::Output_Is_Not_Input(mission, {layout})) return 0;
    return gsl::Lay_To_Mis(layout, mission, title);
  });
}
