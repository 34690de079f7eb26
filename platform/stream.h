// Buffered byte streams over a File: sequential reading with -1 at the end
// (the game's binary readers take one byte at a time) and writing with a
// sticky error flag that the caller tests once at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace platform {

class InStream {
 public:
  InStream() = default;
  explicit InStream(File file) : file_(std::move(file)) {}
  static InStream Open(const std::string& path) { return InStream(File::Open_Read(path)); }

  bool Is_Open() const { return file_.Is_Open(); }
  int64_t Size() const { return file_.Size(); }
  // The next byte, 0 to 255, or -1 at the end of the file.
  int Get() {
    if (pos_ < end_) return static_cast<unsigned char>(buffer_[pos_++]);
    return Refill() ? static_cast<unsigned char>(buffer_[pos_++]) : -1;
  }
  // Reads up to `n` bytes; returns the count read.
  size_t Read(void* out, size_t n);
  // Moves to an absolute offset.
  void Seek(int64_t offset);
  int64_t Tell() const { return base_ + static_cast<int64_t>(pos_); }
  const File& file() const { return file_; }

 private:
  bool Refill();
  File file_;
  std::vector<char> buffer_;
  int64_t base_ = 0;  // file offset of buffer_[0]
  size_t pos_ = 0;
  size_t end_ = 0;
};

class OutStream {
 public:
  OutStream() = default;
  explicit OutStream(File file) : file_(std::move(file)), ok_(file_.Is_Open()) {}
  ~OutStream() { Close(); }
  OutStream(OutStream&&) = default;
  OutStream& operator=(OutStream&&) = default;

  bool Is_Open() const { return file_.Is_Open(); }
  void Put(int byte) {
    buffer_.push_back(static_cast<char>(byte));
    if (buffer_.size() >= kBlock) Drain();
  }
  void Write(const void* data, size_t n);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Writes `n` zero bytes.
  void Zeros(uint64_t n);
  // Copies `n` bytes of `source` from `offset`, writing a zero byte for every
  // byte beyond the source's end.
  void Copy_From(const File& source, int64_t offset, uint64_t n);
  // Copies exactly `n` bytes of `source` from `offset`, as a general file
  // copy does: a source that ends before them (it shrank meanwhile) fails
  // the stream with the reason, and nothing is padded.
  void Copy_Exactly(const File& source, int64_t offset, uint64_t n);
  // Pushes buffered data to the file; with `sync`, also to the disk.
  bool Flush(bool sync = false);
  // Flushes and closes; true when every write succeeded.
  bool Close();
  bool Ok() const { return ok_; }
  File& file() { return file_; }
  // For a file that will be flushed to the disk: every few megabytes written
  // are handed to the disk at once, so that it writes while the rest is
  // still being made and the final flush waits for little more than the
  // last of them.
  void Write_Behind() { write_behind_ = true; }

 private:
  static constexpr size_t kBlock = 1 << 16;
  static constexpr uint64_t kWriteBehind = uint64_t{8} << 20;
  void Drain();
  // Copies up to `n` bytes of `source` from `offset` by the system where it
  // can, moving `offset` on; the count copied.
  uint64_t Copy_By_System(const File& source, int64_t& offset, uint64_t n);
  // Counts `n` bytes that reached the file.
  void Wrote(uint64_t n);
  File file_;
  std::string buffer_;
  bool ok_ = false;
  bool write_behind_ = false;
  uint64_t written_ = 0;         // bytes that reached the file
  uint64_t handed_to_disk_ = 0;  // of them, those handed to the disk
};

}  // namespace platform
