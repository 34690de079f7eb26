/*
 * Both writers share one helper that flushes after each text, so a failure shows in that call's
 * result and not in a later one.
 */
#include "platform/console.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace platform {

namespace {
bool Write(FILE* stream, const std::string& text) {
#ifdef _WIN32
  // A static initializer runs once, so both streams are switched at the first write.
  static const bool binary = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
  }();
  (void)binary;
#endif
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    return false;
  }
  return std::fflush(stream) == 0;
}
}  // namespace

bool Write_Standard_Output(const std::string& text) {
  return Write(stdout, text);
}

bool Write_Standard_Error(const std::string& text) {
  return Write(stderr, text);
}

}  // namespace platform
