// The parts of file.h that are the same on every operating system.
#include <vector>

#include "platform/debris.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/link.h"
#include "platform/path.h"

namespace platform {

namespace {
constexpr size_t kBlock = 1 << 16;
}

File::~File() {
  Close();
}

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  // Without this, both objects would hold the same handle and the destructor of `other` would
  // close the file under this one.
  other.handle_ = kClosed;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed before its handle is overwritten, or it would leak. On
    // self-assignment this would close the very handle to be kept, hence the test above.
    Close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = kClosed;
  }
  return *this;
}

bool Read_Whole_File(const std::string& path, std::string& out) {
  File file = File::Open_Read(path);
  if (!file.Is_Open()) return false;
  const int64_t size = file.Size();
  if (size < 0) return false;
  out.resize(static_cast<size_t>(size));
  const size_t got = file.Read_At(0, out.data(), out.size());
  out.resize(got);
  if (got != static_cast<size_t>(size))
    return Fail(Error_Kind::Io, "cannot read " + Quoted(path) + ": it ended early");
  return true;
}

bool Copy_Contents(File& in, File& out, const std::string& from) {
  std::vector<char> block(kBlock);
  // A read that fails looks like the end of the file: the count of bytes
  // copied tells the two apart.
  const int64_t size = in.Size();
  // A file of 150000 bytes goes over as 65536, 65536 and 18928 bytes; the next read gives 0, and
  // `offset` equals `size`. A file that shrinks or grows during the copy ends with a different
  // count and is reported as a failure.
  int64_t offset = 0;
  for (;;) {
    const size_t got = in.Read_At(offset, block.data(), block.size());
    if (got == 0) break;
    if (!out.Write(block.data(), got)) return false;
    offset += static_cast<int64_t>(got);
  }
  return offset == size ||
         Fail(Error_Kind::Io, "cannot copy " + Quoted(from) + ": it could not be read to its end");
}

bool Copy_File(const std::string& from, const std::string& to) {
  File in = File::Open_Read(from);
  if (!in.Is_Open()) return false;
  File out = File::Create(to);
  if (!out.Is_Open()) return false;
  const bool copied = Copy_Contents(in, out, from);
  // Close comes first in the expression so that it runs, and its error counts, even when the copy
  // has failed.
  return out.Close() && copied;
}

}  // namespace platform
