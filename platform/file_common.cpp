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
  other.handle_ = kClosed;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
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
  return out.Close() && copied;
}

namespace detail {

namespace {
constexpr char kCopyPrefix[] = ".gsl-";
constexpr char kCopySuffix[] = ".tmp";

bool All_Digits(const std::string& text, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string New_Copy_Name(const std::string& target_name, unsigned serial) {
  return Owner_Stamp(kCopyPrefix) + std::to_string(serial) + "." + target_name + kCopySuffix;
}

bool Is_New_Copy_Of(const std::string& name, const std::string& target_name) {
  // ".gsl-" digits "-" [digits "-"] digits "." target_name ".tmp", nothing else
  const size_t suffix = sizeof kCopySuffix - 1;
  const size_t tail = target_name.size() + 1 + suffix;
  Owner owner;
  size_t after = 0;
  if (name.size() < tail || !Read_Owner(name, kCopyPrefix, owner, after)) return false;
  const size_t numbers_end = name.size() - tail;
  if (numbers_end < after ||
      name.compare(numbers_end, tail, "." + target_name + kCopySuffix) != 0) {
    return false;
  }
  return All_Digits(name, after, numbers_end);
}

void Remove_Left_Copies(const std::string& native_target) {
  const std::string folder = Folder_Part(native_target);
  const std::string target_name = Name_Part(native_target);
  std::vector<std::string> names;
  if (!List_Folder(folder, names)) return;
  for (const std::string& name : names) {
    if (Is_New_Copy_Of(name, target_name)) Remove_Native(folder + name);
  }
}

std::string Lock_File_Of(const std::string& native_target) {
  return Folder_Part(native_target) + "." + Name_Part(native_target) + ".gsl-lock";
}

}  // namespace detail

}  // namespace platform
