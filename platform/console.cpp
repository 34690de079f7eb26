#include "platform/console.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/encoding.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
#ifdef _WIN32
Stream_Kind Kind_Of(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Stream_Kind::kNone;
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      return Stream_Kind::kTerminal;
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
      return Stream_Kind::kRedirected;
    default:
      return Stream_Kind::kNone;
  }
}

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
#else
Stream_Kind Kind_Of(int descriptor) {
  if (isatty(descriptor)) return Stream_Kind::kTerminal;
  struct stat st;
  return fstat(descriptor, &st) == 0 ? Stream_Kind::kRedirected : Stream_Kind::kNone;
}
#endif

bool Write(FILE* stream, const std::string& text) {
  Binary_Standard_Streams();
#ifdef _WIN32
  bool written = false;
  if (Write_Console(stream, text, written)) return written;
#endif
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    return false;
  }
  return std::fflush(stream) == 0;
}
}  // namespace

#ifdef _WIN32
Stream_Kind Standard_Input_Kind() {
  return Kind_Of(STD_INPUT_HANDLE);
}
Stream_Kind Standard_Output_Kind() {
  return Kind_Of(STD_OUTPUT_HANDLE);
}
Stream_Kind Standard_Error_Kind() {
  return Kind_Of(STD_ERROR_HANDLE);
}
#else
Stream_Kind Standard_Input_Kind() {
  return Kind_Of(STDIN_FILENO);
}
Stream_Kind Standard_Output_Kind() {
  return Kind_Of(STDOUT_FILENO);
}
Stream_Kind Standard_Error_Kind() {
  return Kind_Of(STDERR_FILENO);
}
#endif

void Binary_Standard_Streams() {
#ifdef _WIN32
  static const bool binary = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
  }();
  (void)binary;
#endif
}

bool Write_Standard_Output(const std::string& text) {
  return Write(stdout, text);
}

bool Write_Standard_Error(const std::string& text) {
  return Write(stderr, text);
}

void Attach_Parent_Console() {
#ifdef _WIN32
  const bool out = Kind_Of(STD_OUTPUT_HANDLE) == Stream_Kind::kNone;
  const bool err = Kind_Of(STD_ERROR_HANDLE) == Stream_Kind::kNone;
  if ((!out && !err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* ignored = nullptr;
  if (out) ignored = std::freopen("CONOUT$", "w", stdout);
  if (err) ignored = std::freopen("CONOUT$", "w", stderr);
  (void)ignored;
#endif
}

}  // namespace platform
