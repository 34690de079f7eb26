// The facility format conversions, for use inside other routines.
#pragma once

#include <string>

namespace gsl {

// GSL_XML_APT: the APT file and its companion file from a facility XML
// document; both are put in place only when the conversion succeeded.
int Xml_To_Apt(const std::string& xml_path, const std::string& apt_path);
// GSL_APT_XML: the facility XML document from an APT file and its companion
// file. Uses ScratchGob0 and ScratchGob1; the caller prepares and clears them.
int Apt_To_Xml(const std::string& apt_path, const std::string& xml_path);

}  // namespace gsl
