/*
 * Reads text lines of arbitrary length, refuses files that are not plain 8-bit text, and edits a
 * text file through a scratch copy. Line_Edit locks and checks the source, then sets up a reader
 * on it and a writer on the scratch file. Replace commits the scratch file, closes the source and
 * copies the result over it. Without Replace, the source keeps its content.
 */
#include "gsl/internal/line_edit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gsl/toolkit/scratch.h"
#include "gsl/toolkit/text_helpers.h"
#include "platform/error.h"
#include "platform/lock.h"
#include "platform/replace.h"

namespace gsl {

// Joins buffer-sized pieces until one ends in a line feed. A last line without a line end is still
// returned; false means that nothing was left to read.
bool Read_Text_Line(platform::TextReader& reader, std::string& line) {
  line.clear();
  char buffer[kLineBuffer];
  size_t length = 0;
  while (reader.Read_Line(buffer, kLineReadSize, length)) {
    line.append(buffer, length);
    if (!line.empty() && line.back() == '\n') break;
  }
  return !line.empty();
}

namespace {

// Why a text whose first bytes are `start` (`got` of them) is no plain
// 8-bit text; empty when nothing there says so.
std::string Mark_Fault(const unsigned char* start, size_t got) {
  const auto starts_with = [&](std::initializer_list<unsigned char> mark) {
    return got >= mark.size() && std::equal(mark.begin(), mark.end(), start);
  };
  // Tested before UTF-16, because FF FE 00 00 also begins with the UTF-16 mark FF FE.
  if (starts_with({0xFF, 0xFE, 0x00, 0x00}) || starts_with({0x00, 0x00, 0xFE, 0xFF})) {
    return "it starts with a UTF-32 byte-order mark";
  }
  if (starts_with({0xFF, 0xFE}) || starts_with({0xFE, 0xFF})) {
    return "it starts with a UTF-16 byte-order mark";
  }
  return std::string();
}

// Why the bytes of `file` are no plain 8-bit text; empty when they are.
std::string Text_Fault(const platform::File& file) {
  unsigned char start[4] = {};
  const size_t got = file.Read_At(0, start, sizeof start);
  const std::string mark = Mark_Fault(start, got);
  if (!mark.empty()) return mark;
  std::vector<char> block(1 << 16);
  int64_t offset = 0;
  for (;;) {
    const size_t n = file.Read_At(offset, block.data(), block.size());
    if (n == 0) return std::string();
    const void* zero = memchr(block.data(), '\0', n);
    if (zero != nullptr) {
      // A zero at index 10 of the second 65536-byte block is reported at offset 65546.
      const int64_t at = offset + (static_cast<const char*>(zero) - block.data());
      return "it holds a zero byte at offset " + std::to_string(at);
    }
    offset += static_cast<int64_t>(n);
  }
}

bool Check_Text(const platform::File& file, const std::string& path) {
  const std::string fault = Text_Fault(file);
  return fault.empty() ||
         platform::Fail(platform::Quoted(path) + " is not a plain text file: " + fault);
}

}  // namespace

std::string Text_Fault(const std::string& bytes) {
  unsigned char start[4] = {};
  // Keeps the zero padding of `start` out of the comparison: a text of just FF FE is reported as
  // UTF-16, not UTF-32.
  const size_t got = std::min(bytes.size(), sizeof start);
  memcpy(start, bytes.data(), got);
  const std::string mark = Mark_Fault(start, got);
  if (!mark.empty()) return mark;
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) return "it holds a zero byte at offset " + std::to_string(zero);
  return std::string();
}

bool Check_Text_Stream(const platform::InStream& in, const std::string& path) {
  return in.Is_Open() && Check_Text(in.file(), path);
}

bool Check_Text_File(const std::string& path) {
  const platform::File file = platform::File::Open_Read(path);
  return file.Is_Open() && Check_Text(file, path);
}

// Each step needs the one before it, and the first failure leaves the later members unset.
Line_Edit::Line_Edit(const std::string& path) : path_(path) {
  if (!platform::Lock_For_Edit(path)) return;
  in_ = std::make_unique<platform::InStream>(platform::InStream::Open(path));
  if (!in_->Is_Open() || !Check_Text(in_->file(), path)) return;
  out_ = Open_Output(Scratch().gob0);
  if (!out_->Ok()) return;
  reader_ = std::make_unique<platform::TextReader>(*in_);
  writer_ = std::make_unique<platform::TextWriter>(out_->Out());
}

Line_Edit::~Line_Edit() {
  Close_Source();
}

void Line_Edit::Close_Source() {
  // The reader was built on the stream, so it goes first.
  reader_.reset();
  in_.reset();
}

bool Line_Edit::Replace() {
  if (!Ok()) return false;
  // The writer works on the output's stream and must be gone before the commit.
  writer_.reset();
  const bool written = out_->Commit();
  out_.reset();
  Close_Source();  // no open handle may keep the old file in use
  // A failed commit skips the copy, so the old file stays in place.
  return written && platform::Replace_With_Copy(path_, Scratch().gob0);
}

}  // namespace gsl
