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

}  // namespace gsl
