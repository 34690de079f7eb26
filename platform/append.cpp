#include "platform/append.h"

#include "platform/error.h"
#include "platform/path.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/encoding.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform {

bool Append_To_File(const std::string& path, const std::string& text) {
#ifdef _WIN32
  HANDLE file =
      CreateFileW(Wide_Path(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail_System("cannot open the log file", path);
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return Fail(Quoted(path) + " is not a plain file, so it cannot be the log file");
  }
  DWORD written = 0;
  const bool ok =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  if (!ok) {
    Fail_System("cannot write the log file", path);
    CloseHandle(file);
    return false;
  }
  if (!CloseHandle(file)) return Fail_System("cannot write the log file", path);
  return true;
#else
  const std::string native = Native_Path(path);
  // Opened without waiting, so that a FIFO cannot hold the program up.
  const int fd = open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return Fail_System("cannot open the log file", path);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(Quoted(path) + " is not a plain file, so it cannot be the log file");
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      Fail_System("cannot write the log file", path);
      close(fd);
      return false;
    }
    done += static_cast<size_t>(put);
  }
  if (close(fd) != 0) return Fail_System("cannot write the log file", path);
  return true;
#endif
}

}  // namespace platform
