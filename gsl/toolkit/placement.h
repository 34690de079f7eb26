// Facility placement: appending a facility placement record to a tile gob and
// cutting one out again, on one-entry gob files and on the scenery library.
#pragma once

#include <cstdint>
#include <string>

namespace gsl {

// Writes `destination` as the one-entry tile gob `source` with the placement
// record of the facility appended before its end marker. 0 when a file
// cannot be opened, `source` is too short to hold a header and an entry, or
// the name or ID has 256 bytes or more.
int Add_Facility_To_Gob(const std::string& source, const std::string& destination,
                        const std::string& name, const std::string& id, double lat, double lon,
                        int32_t altitude, double heading);

// Writes `destination` as the one-entry tile gob `source` without the first
// whole placement record of the facility (name and ID); a copy of `source`
// when it holds none. 0 when `source` cannot be read or `destination`
// cannot be written.
int Remove_Facility_From_Gob(const std::string& source, const std::string& destination,
                             const std::string& name, const std::string& id);

// The same two edits on the bytes of a one-entry tile gob held in memory:
// `edited` receives the bytes the file routines would write; false, with
// the reason set, where they would refuse.
bool Add_Facility_To_Gob_Bytes(const std::string& gob, std::string& edited, const std::string& name,
                               const std::string& id, double lat, double lon, int32_t altitude,
                               double heading);
bool Remove_Facility_From_Gob_Bytes(const std::string& gob, std::string& edited,
                                    const std::string& name, const std::string& id);

// Places the facility in the tile of the scenery library `library` that
// covers the position, starting from an empty tile when the library has
// none. 1 only when the library holds the new tile afterwards; on 0 the
// library is unchanged. Prepares the scratch workspace and clears it on
// return.
int Add_Facility(const std::string& library, const std::string& name, const std::string& id,
                 double lat, double lon, int32_t altitude, double heading);

// Removes the facility's first placement record from the tile of `library`
// that covers the position. 1 when the library holds the edited tile
// afterwards (also when the tile holds no such record: the tile is put back
// with the same bytes); 0, with the library unchanged, when the library has
// no such tile or cannot be rewritten. Prepares the scratch workspace and
// clears it on return.
int Remove_Facility(const std::string& library, const std::string& name, const std::string& id,
                    double lat, double lon);

}  // namespace gsl
