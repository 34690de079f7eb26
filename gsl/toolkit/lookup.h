// Facilities in the scenery library found by their ID, treating the library
// as a plain run of bytes: in a facility placement record the name, the
// 16-bit ID length and the ID lie back to back, and a zero byte follows the
// ID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace gsl {

constexpr int64_t kNotFound = -1;
// The backward read of a name stops after this many bytes, its zero included.
constexpr int kMaxNameRead = 64;

// The offset of the first occurrence, at offset 64 or later, of the ID
// followed by a zero byte; kNotFound when there is none, for an empty ID and
// when the library cannot be read.
int64_t Find_Facility_ID(const std::string& library, const std::string& id);
int64_t Find_Facility_ID(const platform::File& library, const std::string& id);

// For each of `ids`, whether Find_Facility_ID would find it: all of them
// from one read of the library.
std::vector<bool> Find_Facility_IDs(const platform::File& library,
                                    const std::vector<std::string>& ids);

// The facility name of the record whose ID starts at `id_offset`: the bytes
// that end three bytes before the ID, back to the zero byte in front of
// them. False when no zero byte lies within 64 bytes.
bool Read_Facility_Name(const std::string& library, int64_t id_offset, std::string& name);
// The same in an open library: a lookup that opens the library once reads
// one version of it, whatever an edit renames over it meanwhile.
bool Read_Facility_Name(const platform::File& library, int64_t id_offset, std::string& name);

// "%sGlobal_Layer\\gsl.lib" of the game folder, with a backslash added to the
// folder when it lacks one.
std::string Facility_Library_Path(const std::string& game_folder);

}  // namespace gsl
