/*
 * Checks arguments before any work is done and records a reason for each refusal. The numeric
 * checks share one symmetric range test that differs only in limit and wording, while the others
 * compare file targets or look for empty text. Values are tested as given and never adjusted.
 */
#include "gsl/internal/arguments.h"

#include <cmath>

#include "platform/error.h"
#include "platform/format.h"
#include "platform/link.h"

namespace gsl {

// Must run before the output is opened. Targets are compared, not spellings, and the first input
// that matches is the one reported.
bool Output_Is_Not_Input(const std::string& output, std::initializer_list<std::string> inputs) {
  for (const std::string& input : inputs) {
    if (platform::Same_Target(output, input)) {
      return platform::Fail(platform::Error_Kind::Conflict,
                            "the output " + platform::Quoted(output) + " is the input " +
                                platform::Quoted(input) +
                                " (one file by two names); writing it would destroy what is read");
    }
  }
  return true;
}

namespace {
// Both limits are allowed: latitude 90 passes, 90.5 fails. The unit brings its own leading space.
bool In_Range(double value, double limit, const char* what, const char* unit) {
  if (std::isfinite(value) && std::fabs(value) <= limit) return true;
  return platform::Fail(platform::Error_Kind::Invalid_Value,
                        std::string("the ") + what + " must lie between -" +
                            platform::Format("%.0f", limit) + " and " +
                            platform::Format("%.0f", limit) + unit + " (it is " +
                            platform::Format("%g", value) + ")");
}
}  // namespace

bool Valid_Latitude(double latitude) {
  return In_Range(latitude, 90, "latitude", "");
}

bool Valid_Longitude(double longitude) {
  return In_Range(longitude, 180, "longitude", "");
}

bool Valid_Position(double latitude, double longitude) {
  // When both values are bad, only the latitude is reported.
  return Valid_Latitude(latitude) && Valid_Longitude(longitude);
}

// Either sign is accepted, so -90 and 270 both pass.
bool Valid_Heading(double heading) {
  return In_Range(heading, 360, "heading", "");
}

bool Valid_Altitude_Feet(double feet) {
  return In_Range(feet, kMaxAltitudeFeet, "altitude", " feet");
}

bool Valid_Facility_Names(const std::string& name, const std::string& id) {
  if (name.empty()) {
    return platform::Fail(platform::Error_Kind::Invalid_Value, "the facility name is empty");
  }
  if (id.empty()) {
    return platform::Fail(platform::Error_Kind::Invalid_Value, "the facility ID is empty");
  }
  return true;
}

}  // namespace gsl
