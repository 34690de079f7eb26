// Facility placement in tile gobs. A library edit takes the tile out into a
// scratch gob, edits it into a second one and puts it back with one
// replacement of the library, so a failure leaves the library as it was.
#include "gsl/internal/placement.h"

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/bytes.h"
#include "gsl/internal/container.h"
#include "gsl/internal/geo.h"
#include "gsl/internal/scratch.h"
#include "gsl/internal/tile_records.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/lock.h"

namespace gsl {

namespace {

// Header, directory entry and gap of a one-entry gob; its data follows.
constexpr size_t kGobHead = gob::kHeaderSize + gob::kEntrySize;
constexpr size_t kEntryLength1 = gob::kHeaderSize + 4;
constexpr size_t kEntryLength2 = gob::kHeaderSize + 8;

bool Storable(const std::string& name, const std::string& id) {
  if (name.size() <= tile::kMaxTextLength && id.size() <= tile::kMaxTextLength) return true;
  return platform::Fail("the facility name and ID must have at most " +
                        std::to_string(tile::kMaxTextLength) + " characters each");
}

// The header and directory entry of a one-entry gob with the data end and
// both entry lengths moved by `delta` bytes.
void Resize_Head(std::string& head, int64_t delta) {
  for (const size_t at : {size_t{gob::kDataEndOffset}, kEntryLength1, kEntryLength2}) {
    Store_U32(&head[at], static_cast<uint32_t>(Load_U32(&head[at]) + delta));
  }
}

}  // namespace

int Add_Facility_To_Gob(const std::string& source, const std::string& destination,
                        const std::string& name, const std::string& id, double lat, double lon,
                        int32_t altitude, double heading) {
  if (!Storable(name, id) || !Check_One_Entry_Gob(source)) return 0;
  platform::File in = platform::File::Open_Read(source);
  if (!in.Is_Open()) return 0;
  std::string head(kGobHead, '\0');
  if (in.Read_At(0, &head[0], kGobHead) != kGobHead) return 0;
  const std::string record = Facility_Record(name, id, lat, lon, altitude, heading);
  // Everything after the directory entry but the end marker: the gap and
  // the records, as far as the source holds them.
  const int64_t wanted = int64_t{Load_U32(&head[gob::kDataEndOffset])} -
                         static_cast<int64_t>(kGobHead + tile::kEndMarkerSize);
  const int64_t held = in.Size() - static_cast<int64_t>(kGobHead);
  const int64_t copied = wanted < held ? wanted : held;
  Resize_Head(head, static_cast<int64_t>(record.size()));

  auto out = Open_Output(destination);
  if (!out->Ok()) return 0;
  out->Out().Write(head);
  if (copied > 0) out->Out().Copy_From(in, kGobHead, static_cast<uint64_t>(copied));
  out->Out().Write(record);
  out->Out().Write(End_Marker());
  in.Close();
  return out->Commit() ? 1 : 0;
}

bool Add_Facility_To_Gob_Bytes(const std::string& gob, std::string& edited, const std::string& name,
                               const std::string& id, double lat, double lon, int32_t altitude,
                               double heading) {
  if (!Storable(name, id) || !Check_One_Entry_Gob_Bytes("the tile gob", gob)) return false;
  std::string head = gob.substr(0, kGobHead);
  const std::string record = Facility_Record(name, id, lat, lon, altitude, heading);
  const int64_t wanted = int64_t{Load_U32(&head[gob::kDataEndOffset])} -
                         static_cast<int64_t>(kGobHead + tile::kEndMarkerSize);
  const int64_t held = static_cast<int64_t>(gob.size() - kGobHead);
  const int64_t copied = wanted < held ? wanted : held;
  Resize_Head(head, static_cast<int64_t>(record.size()));
  edited = head;
  if (copied > 0) edited.append(gob, kGobHead, static_cast<size_t>(copied));
  edited += record;
  edited += End_Marker();
  return true;
}

bool Remove_Facility_From_Gob_Bytes(const std::string& gob, std::string& edited,
                                    const std::string& name, const std::string& id) {
  if (!Check_One_Entry_Gob_Bytes("the tile gob", gob)) return false;
  // The first occurrence of the ID in the data that is the ID of a whole
  // record with a name of the given length. An empty ID is never found.
  const size_t id_lead = name.size() + 32;  // record start to the ID's first byte
  size_t start = std::string::npos;
  if (!id.empty()) {
    for (size_t at = gob.find(id, gob::kOneEntryDataOffset); at != std::string::npos;
         at = gob.find(id, at + 1)) {
      if (at < gob::kOneEntryDataOffset + id_lead) continue;
      if (Is_Facility_Record_At(gob, at - id_lead, name.size(), id.size())) {
        start = at - id_lead;
        break;
      }
    }
  }
  if (start == std::string::npos) {
    edited = gob;
    return true;
  }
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
  if (!scratch.Ok() || !Storable(name, id)) return 0;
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
  if (!scratch.Ok() || !platform::Lock_For_Edit(library)) return 0;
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
    return gsl::Add_Facility_To_Gob(source_gob_path, destination_gob_path, facility_name,
                                    facility_id, latitude, longitude, altitude, heading);
  });
}

GSL_API int GSL_Add_Facility(const char* library_path, const char* facility_name,
                             const char* facility_id, double latitude, double longitude,
                             int altitude, double heading) {
  if (!gsl::All_Given(library_path, facility_name, facility_id))
    return gsl::Null_Argument("GSL_Add_Facility");
  return gsl::Exported("GSL_Add_Facility", [&] {
    return gsl::Add_Facility(library_path, facility_name, facility_id, latitude, longitude,
                             altitude, heading);
  });
}

GSL_API int GSL_Remove_Facility(const char* library_path, const char* facility_name,
                                const char* facility_id, double latitude, double longitude) {
  if (!gsl::All_Given(library_path, facility_name, facility_id))
    return gsl::Null_Argument("GSL_Remove_Facility");
  return gsl::Exported("GSL_Remove_Facility", [&] {
    return gsl::Remove_Facility(library_path, facility_name, facility_id, latitude, longitude);
  });
}

}  // extern "C"
