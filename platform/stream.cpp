/*
 * Moves bytes between memory and a File in blocks. InStream keeps a window of the file: base_ is
 * the offset where the window starts, pos_ the next byte to give out and end_ the count of valid
 * bytes, so the next window starts at base_ + end_. OutStream gathers small writes and passes them
 * on in order through Drain(), while Wrote() counts what reached the file. The first failure
 * clears ok_; later data is then dropped, and Flush() and Close() return false.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>
#if defined(__linux__)
#include <unistd.h>
#endif

#include "platform/error.h"

namespace platform {

namespace {
constexpr size_t kReadBlock = 1 << 16;
}

// Steps past the whole old window, so it may be called only when pos_ has reached end_; otherwise
// unread bytes would be skipped. After 65536 bytes read at offset 0 the next window starts at
// 65536. At the end of the file end_ becomes 0, so repeated calls leave base_ where it is.
bool InStream::Refill() {
  if (!file_.Is_Open()) return false;
  if (buffer_.empty()) buffer_.resize(kReadBlock);
  base_ += static_cast<int64_t>(end_);
  pos_ = 0;
  end_ = file_.Read_At(base_, buffer_.data(), buffer_.size());
  return end_ > 0;
}

size_t InStream::Read(void* out, size_t n) {
  char* dest = static_cast<char*>(out);
  size_t done = 0;
  while (done < n) {
    if (pos_ == end_) {
      if (n - done >= kReadBlock) {  // large reads go straight to the file
        // The window is emptied at its end offset, and base_ then moves past the bytes read, so
        // that Tell() and the next Refill() stay right.
        base_ += static_cast<int64_t>(end_);
        pos_ = end_ = 0;
        const size_t got = file_.Read_At(base_, dest + done, n - done);
        base_ += static_cast<int64_t>(got);
        return done + got;
      }
      if (!Refill()) break;
    }
    const size_t take = std::min(n - done, end_ - pos_);
    memcpy(dest + done, buffer_.data() + pos_, take);
    pos_ += take;
    done += take;
  }
  return done;
}

void InStream::Seek(int64_t offset) {
  // The window's end counts as inside, since the next read refills from there. With base_ 65536
  // and end_ 100, offset 65636 only sets pos_ to 100, while 65637 empties the window.
  if (offset >= base_ && offset <= base_ + static_cast<int64_t>(end_)) {
    pos_ = static_cast<size_t>(offset - base_);
    return;
  }
  base_ = offset < 0 ? 0 : offset;
  pos_ = end_ = 0;
}

void OutStream::Write(const void* data, size_t n) {
  // With 65000 bytes held, 535 more are still buffered, but 536 would reach kBlock: the held bytes
  // are then drained first, to keep the order, and the new ones go straight to the file.
  if (buffer_.size() + n < kBlock) {
    buffer_.append(static_cast<const char*>(data), n);
    return;
  }
  Drain();
  if (!ok_) return;
  if (file_.Write(data, n)) {
    Wrote(n);
  } else {
    ok_ = false;
  }
}

void OutStream::Wrote(uint64_t n) {
  written_ += n;
  if (write_behind_ && written_ - handed_to_disk_ >= kWriteBehind) {
    // The counts serve as file offsets here, which requires a file written from its start without
    // gaps.
    file_.Start_Writeback(static_cast<int64_t>(handed_to_disk_),
                          static_cast<int64_t>(written_ - handed_to_disk_));
    handed_to_disk_ = written_;
  }
}

void OutStream::Zeros(uint64_t n) {
  static const char zeros[4096] = {};
  while (n > 0) {
    const size_t take = n < sizeof zeros ? static_cast<size_t>(n) : sizeof zeros;
    Write(zeros, take);
    n -= take;
  }
}

uint64_t OutStream::Copy_By_System(const File& source, int64_t& offset, uint64_t n) {
  uint64_t copied = 0;
#if defined(__linux__)
  // A long range is copied by the kernel, without passing through this
  // process; where it cannot (another file system, an old kernel), the
  // caller copies the rest by blocks.
  if (n >= (uint64_t{1} << 20) && ok_) {
    // The kernel copy writes at the descriptor's own position, so the buffered bytes must reach
    // the file first.
    Drain();
    const int in = static_cast<int>(source.Native_Handle());
    const int out = static_cast<int>(file_.Native_Handle());
    loff_t from = offset;
    while (copied < n && ok_) {
      uint64_t want = n - copied;
      if (write_behind_) want = std::min(want, kWriteBehind);
      const ssize_t done = copy_file_range(in, &from, out, nullptr, static_cast<size_t>(want), 0);
      // Neither an end nor an error fails the stream here; offset and the count tell the caller
      // where its block loop goes on.
      if (done <= 0) break;
      copied += static_cast<uint64_t>(done);
      Wrote(static_cast<uint64_t>(done));
    }
    offset = from;
  }
#else
  (void)source;
  (void)offset;
  (void)n;
#endif
  return copied;
}

void OutStream::Copy_From(const File& source, int64_t offset, uint64_t n) {
  const int64_t size = source.Size();
  // Only the part inside the source is offered to the system. Ten bytes from offset 95 of a
  // 100-byte source become five copied bytes and five zeros.
  if (offset < size)
    n -= Copy_By_System(source, offset, std::min<uint64_t>(n, uint64_t(size - offset)));
  // One block per thread: a batch copies thousands of small ranges.
  thread_local std::vector<char> block(kBlock);
  while (n > 0 && ok_ && offset < size) {
    const size_t want = n < block.size() ? static_cast<size_t>(n) : block.size();
    const size_t got = source.Read_At(offset, block.data(), want);
    if (got == 0) {  // the source ended before its recorded size: a read error
      Set_Error("cannot read " + Quoted(source.Path()) + ": it ended early or could not be read");
      ok_ = false;
      return;
    }
    Write(block.data(), got);
    offset += static_cast<int64_t>(got);
    n -= got;
  }
  Zeros(n);
}

void OutStream::Copy_Exactly(const File& source, int64_t offset, uint64_t n) {
  n -= Copy_By_System(source, offset, n);
  std::vector<char> block(kBlock);
  while (n > 0 && ok_) {
    const size_t want = n < block.size() ? static_cast<size_t>(n) : block.size();
    const size_t got = source.Read_At(offset, block.data(), want);
    if (got == 0) {
      Set_Error("cannot copy " + Quoted(source.Path()) +
                    ": it ended before its size (it changed while it was copied)",
                Error_Kind::Conflict);
      ok_ = false;
      return;
    }
    Write(block.data(), got);
    offset += static_cast<int64_t>(got);
    n -= got;
  }
}

void OutStream::Drain() {
  if (!buffer_.empty()) {
    if (ok_) {
      if (file_.Write(buffer_.data(), buffer_.size())) {
        Wrote(buffer_.size());
      } else {
        ok_ = false;
      }
    }
    // Emptied after a failure too, so a failed stream does not go on collecting data.
    buffer_.clear();
  }
}

bool OutStream::Flush(bool sync) {
  Drain();
  if (sync && ok_ && !file_.Sync()) ok_ = false;
  return ok_;
}

bool OutStream::Close() {
  // The destructor calls Close() again, so a closed stream just repeats its result.
  if (!file_.Is_Open()) return ok_;
  Drain();
  if (!file_.Close()) ok_ = false;
  return ok_;
}

}  // namespace platform
