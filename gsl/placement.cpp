// Facility placement in tile gobs. A library edit takes the tile out into a
// scratch gob, edits it into a second one and puts it back with one
// replacement of the library, so a failure leaves the library as it was.
#include "gsl/toolkit/placement.h"

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/arguments.h"
#include "gsl/toolkit/bytes.h"
#include "gsl/toolkit/container.h"
#include "gsl/toolkit/geo.h"
#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/tile_records.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/lock.h"

namespace gsl {

namespace {

// Header, directory entry and gap of a one-entry gob; its data follows.
constexpr size_t kGobHead = gob::kHeaderSize + gob::kEntrySize;
constexpr size_t kEntryLength1 = gob::kHeaderSize + 4;
constexpr size_t kEntryLength2 = gob::kHeaderSize + 8;

// The values of a new placement record, checked before anything is written.
bool Placeable(const std::string& name, const std::string& id, double lat, double lon,
               double heading) {
  return Valid_Facility_Names(name, id) && Valid_Position(lat, lon) && Valid_Heading(heading);
}

bool Storable(const std::string& name, const std::string& id) {
  if (name.size() <= tile::kMaxTextLength && id.size() <= tile::kMaxTextLength) return true;
  return platform::Fail(platform::Error_Kind::Invalid_Value,
                        "the facility name and ID must have at most " +
                            std::to_string(tile::kMaxTextLength) + " characters each");
}

// The header and directory entry of a one-entry gob with the data end and
// both entry lengths moved by `delta` bytes.
void Resize_Head(std::string& head, int64_t delta) {
  for (const size_t at : {size_t{gob::kDataEndOffset}, kEntryLength1, kEntryLength2}) {
    Store_U32(&head[at], static_cast<uint32_t>(Load_U32(&head[at]) + delta));
  }
}

// The new record goes in front of the end marker, which it replaces and
// writes again, and the removal finds it by walking the records from the
// start of the data. So the data must be whole placement records followed by
// the end marker: a gob too short to hold the marker would take the record
// into the gap before its data, one ending in other bytes would lose them,
// and a record whose lengths reach past the end would hide the new one.
bool Walkable_Tile(const std::string& gob, const std::string& shown) {
  const uint32_t data_end = Load_U32(&gob[gob::kDataEndOffset]);
  const Record_Walk walk = Find_Facility_Record(gob, gob::kOneEntryDataOffset, data_end, 0, "");
  if (walk.end_marker) return true;
  return platform::Fail(shown +
                        " is not a tile gob: its data is not a run of facility placement records "
                        "ending with the end marker (two zero bytes); the bytes at offset " +
                        std::to_string(walk.stopped) + " are none");
}

// The addition on the bytes of a one-entry gob, checked already; `shown`
// names it in a refusal.
bool Add_Record(const std::string& gob, std::string& edited, const std::string& shown,
                const std::string& name, const std::string& id, double lat, double lon,
                int32_t altitude, double heading) {
  if (!Walkable_Tile(gob, shown)) return false;
  std::string head = gob.substr(0, kGobHead);
  const std::string record = Facility_Record(name, id, lat, lon, altitude, heading);
  // Everything after the directory entry but the end marker: the gap and
  // the records.
  const size_t copied = Load_U32(&head[gob::kDataEndOffset]) - (kGobHead + tile::kEndMarkerSize);
  Resize_Head(head, static_cast<int64_t>(record.size()));
  edited = head;
  edited.append(gob, kGobHead, copied);
  edited += record;
  edited += End_Marker();
  return true;
}

}  // namespace

int Add_Facility_To_Gob(const std::string& source, const std::string& destination,
                        const std::string& name, const std::string& id, double lat, double lon,
                        int32_t altitude, double heading) {
  if (!Storable(name, id) || !Placeable(name, id, lat, lon, heading)) return 0;
  std::string bytes, edited;
  if (!platform::Read_Whole_File(source, bytes) || !Check_One_Entry_Gob_Bytes(source, bytes) ||
      !Add_Record(bytes, edited, platform::Quoted(source), name, id, lat, lon, altitude, heading)) {
    return 0;
  }
  return Write_Output(destination, edited);
}

bool Add_Facility_To_Gob_Bytes(const std::string& gob, std::string& edited, const std::string& name,
                               const std::string& id, double lat, double lon, int32_t altitude,
                               double heading) {
  return Storable(name, id) && Placeable(name, id, lat, lon, heading) &&
         Check_One_Entry_Gob_Bytes("the tile gob", gob) &&
         Add_Record(gob, edited, "the tile gob", name, id, lat, lon, altitude, heading);
}

bool Remove_Facility_From_Gob_Bytes(const std::string& gob, std::string& edited,
                                    const std::string& name, const std::string& id) {
  if (!Check_One_Entry_Gob_Bytes("the tile gob", gob)) return false;
  // Only a whole record that the walk over the records finds is cut: the ID's
  // bytes found by a search may lie inside another record (in its name, its
  // position, or a longer ID), and cutting there would tear the tile gob.
  const size_t data_end = Load_U32(&gob[gob::kDataEndOffset]);
  const Record_Walk walk =
      Find_Facility_Record(gob, gob::kOneEntryDataOffset, data_end, name.size(), id);
  if (walk.found == std::string::npos) {
    // Records that the walk cannot step over may hide the facility's; then
    // the tile is refused rather than reported as holding none.
    if (!walk.complete && !id.empty() &&
        gob.find(id, walk.stopped) < static_cast<size_t>(data_end)) {
      return platform::Fail("the tile gob holds bytes at offset " + std::to_string(walk.stopped) +
                            " that are no facility placement record, so the record of " +
                            platform::Quoted(id) + " cannot be told apart from them");
    }
    edited = gob;
    return true;
  }
  const size_t start = walk.found;
  const size_t length = Facility_Record_Length(name, id);
  std::string head = gob.substr(0, kGobHead);
  Resize_Head(head, -static_cast<int64_t>(length));
  edited = head + gob.substr(kGobHead, start - kGobHead) + gob.substr(start + length);
  return true;
}

int Remove_Facility_From_Gob(const std::string& source, const std::string& destination,
                             const std::string& name, const std::string& id) {
  std::string bytes;
  if (!platform::Read_Whole_File(source, bytes)) return 0;
  std::string edited;
  if (!Check_One_Entry_Gob_Bytes(source, bytes) ||
      !Remove_Facility_From_Gob_Bytes(bytes, edited, name, id)) {
    return 0;
  }
  return Write_Output(destination, edited);
}

int Add_Facility(const std::string& library, const std::string& name, const std::string& id,
                 double lat, double lon, int32_t altitude, double heading) {
  Scratch_Session scratch;
  if (!scratch.Ok() || !Storable(name, id) || !Placeable(name, id, lat, lon, heading)) return 0;
  // The tile is read here and written back at the end: one edit.
  if (!platform::Lock_For_Edit(library)) return 0;
  const std::string gob0 = Scratch().gob0, gob1 = Scratch().gob1;
  const std::string tile = Tile_Gob_Name(lat, lon);
  if (!Get_Gob(tile, library, gob0)) {
    // A new tile starts as an empty tile gob; any other failure to take the
    // tile out must not replace it with an empty one.
    if (!Lacks_Entry(library, tile) || !Write_Empty_Gob(tile, gob0)) return 0;
  }
  if (!Add_Facility_To_Gob(gob0, gob1, name, id, lat, lon, altitude, heading)) return 0;
  return Replace_Entry(tile, gob1, library);
}

int Remove_Facility(const std::string& library, const std::string& name, const std::string& id,
                    double lat, double lon) {
  Scratch_Session scratch;
  // The tile comes from the position: one that is no place names no tile.
  if (!scratch.Ok() || !Valid_Position(lat, lon) || !platform::Lock_For_Edit(library)) return 0;
  const std::string gob0 = Scratch().gob0, gob1 = Scratch().gob1;
  const std::string tile = Tile_Gob_Name(lat, lon);
  if (!Get_Gob(tile, library, gob0)) return 0;
  if (!Remove_Facility_From_Gob(gob0, gob1, name, id)) return 0;
  return Replace_Entry(tile, gob1, library);
}

}  // namespace gsl

extern "C" {

GSL_API int GSL_Add_Facility_To_Gob(const char* source_gob_path, const char* destination_gob_path,
                                    const char* facility_name, const char* facility_id,
                                    double latitude, double longitude, int altitude,
                                    double heading) {
  if (!gsl::All_Given(source_gob_path, destination_gob_path, facility_name, facility_id))
    return gsl::Null_Argument("GSL_Add_Facility_To_Gob");
  return gsl::Exported("GSL_Add_Facility_To_Gob", [&] {
    const std::string source = gsl::Caller_Path(source_gob_path);
    const std::string destination = gsl::Caller_Path(destination_gob_path);
    if (!gsl::Output_Is_Not_Input(destination, {source})) return 0;
    return gsl::Add_Facility_To_Gob(source, destination, facility_name, facility_id, latitude,
                                    longitude, altitude, heading);
  });
}

GSL_API int GSL_Add_Facility(const char* library_path, const char* facility_name,
                             const char* facility_id, double latitude, double longitude,
                             int altitude, double heading) {
  if (!gsl::All_Given(library_path, facility_name, facility_id))
    return gsl::Null_Argument("GSL_Add_Facility");
  return gsl::Exported("GSL_Add_Facility", [&] {
    return gsl::Add_Facility(gsl::Caller_Path(library_path), facility_name, facility_id, latitude,
                             longitude, altitude, heading);
  });
}

GSL_API int GSL_Remove_Facility(const char* library_path, const char* facility_name,
                                const char* facility_id, double latitude, double longitude) {
  if (!gsl::All_Given(library_path, facility_name, facility_id))
    return gsl::Null_Argument("GSL_Remove_Facility");
  return gsl::Exported("GSL_Remove_Facility", [&] {
    return gsl::Remove_Facility(gsl::Caller_Path(library_path), facility_name, facility_id,
                                latitude, longitude);
  });
}

}  // extern "C"
