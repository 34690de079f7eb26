// Checks of the arguments of the routines, made before anything is written:
// an output must not be one of the inputs, and the numbers and names that go
// into the game's files must be values those files can hold. The package
// checker applies the same rules to a package's FAC records.
#pragma once

#include <initializer_list>
#include <string>

namespace gsl {

// False, with the reason (of the kind Conflict) set, when the file that
// `output` names is one of `inputs` by identity (device and inode, or the
// Windows file ID): the same path spelt in another case or with other
// separators, a hard link, or a symbolic link to it. Writing it would
// destroy what the routine reads. An output that does not exist yet is none.
bool Output_Is_Not_Input(const std::string& output, std::initializer_list<std::string> inputs);

// The values a facility's position and placement may take. Each check is
// false, with the reason (of the kind Invalid_Value) set, for a value that
// is no finite number in its range: a latitude within -90 to 90 degrees, a
// longitude within -180 to 180, a heading within -360 to 360, an altitude
// within -100000 to 100000 feet. A number beyond these would be written as
// nonsense (a latitude "nan", a facility at latitude 0, hundreds of digits
// in the table, or a tile of another place).
constexpr double kMaxAltitudeFeet = 100000;
bool Valid_Latitude(double latitude);
bool Valid_Longitude(double longitude);
bool Valid_Position(double latitude, double longitude);
bool Valid_Heading(double heading);
bool Valid_Altitude_Feet(double feet);
// A facility ID and name are not empty: a record with an empty ID can never
// be found again (the placeholder record of an empty tile has one).
bool Valid_Facility_Names(const std::string& name, const std::string& id);

}  // namespace gsl
