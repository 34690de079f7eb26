// Text mode of our own, the same on every platform: reading turns CR LF, and
// a CR alone, into LF, writing turns LF into CR LF, so a text file written on
// Linux is byte-identical to one written on Windows.
#pragma once

#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/stream.h"

namespace platform {

// The lines of `text` held in memory, each without its LF or CR LF; a last
// line without a line end counts, an empty text has none.
std::vector<std::string> Split_Lines(const std::string& text);

class TextReader {
 public:
  explicit TextReader(InStream& in) : in_(in) {}
  // fgets semantics on the translated text: reads at most size - 1
  // characters into `buffer`, stopping after a line feed, and terminates
  // them. False, with the buffer untouched, when nothing is left to read.
  bool Read_Line(char* buffer, int size);
  // The same, also giving the count of characters read, which is the line's
  // length even when it holds a zero byte.
  bool Read_Line(char* buffer, int size, size_t& length);
  // The next translated character, or -1 at the end.
  int Get();

 private:
  InStream& in_;
  int pending_ = -2;  // a character read ahead after a lone CR
};

class TextWriter {
 public:
  explicit TextWriter(OutStream& out) : out_(out) {}
  // Writes `text`, each LF as CR LF.
  void Write(const char* text);
  void Write(const std::string& text);
  void Printf(const char* format, ...) PLATFORM_PRINTF(2, 3);

 private:
  OutStream& out_;
};

// `text` with every LF turned into CR LF.
std::string To_Text_Mode(const std::string& text);

}  // namespace platform
