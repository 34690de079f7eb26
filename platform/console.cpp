#include "platform/console.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/encoding.h"
#endif

namespace platform {

namespace {
#ifdef _WIN32
// A console takes characters, not bytes: the text, UTF-8 as every text of
// ours, is written as such, so that a path of any name shows whole. False
// when the stream is no console (a file or a pipe, which get the bytes).
bool Write_Console(FILE* stream, const std::string& text, bool& written) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  std::fflush(stream);
  const std::wstring wide = Wide(text);
  written = true;
  for (size_t done = 0; done < wide.size() && written;) {
    const DWORD chunk = wide.size() - done > 8192 ? 8192 : static_cast<DWORD>(wide.size() - done);
    DWORD put = 0;
    written = WriteConsoleW(handle, wide.data() + done, chunk, &put, nullptr) != 0 && put > 0;
    done += put;
  }
  return true;
}
#endif

bool Write(FILE* stream, const std::string& text) {
#ifdef _WIN32
  static const bool binary = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
  }();
  (void)binary;
  bool written = false;
  if (Write_Console(stream, text, written)) return written;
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

void Attach_Parent_Console() {
#ifdef _WIN32
  auto unused = [](DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE ||
           GetFileType(handle) == FILE_TYPE_UNKNOWN;
  };
  const bool out = unused(STD_OUTPUT_HANDLE), err = unused(STD_ERROR_HANDLE);
  if ((!out && !err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* ignored = nullptr;
  if (out) ignored = std::freopen("CONOUT$", "w", stdout);
  if (err) ignored = std::freopen("CONOUT$", "w", stderr);
  (void)ignored;
#endif
}

}  // namespace platform
