#include "gsl/internal/arguments.h"

#include "platform/error.h"
#include "platform/link.h"

namespace gsl {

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

}  // namespace gsl
