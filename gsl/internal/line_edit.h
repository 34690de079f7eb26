// Line-by-line rewriting of the game's text files: the file is read in text
// mode, the lines that stay and the lines added are written to ScratchGob0,
// and the finished scratch file is then put over the file.
#pragma once

#include <memory>
#include <string>

#include "platform/output.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace gsl {

// The next line of `reader`, with its line feed when it has one. The line is
// read 254 characters at a time into a 256-byte buffer and the pieces of a
// longer line are joined, so that every test sees the whole line; every byte
// is kept, a zero byte too. False at the end of the file.
bool Read_Text_Line(platform::TextReader& reader, std::string& line);

// True when `line` contains `text` (case-sensitive).
inline bool Contains(const std::string& line, const std::string& text) {
  return line.find(text) != std::string::npos;
}

// True when the file at `path` can be read and is plain 8-bit text as the
// line readers take it: no zero byte and no UTF-16 or UTF-32 byte-order mark
// at its start. Otherwise false, with the reason set; a routine that would
// rewrite such a file refuses it, since its lines cannot be carried through
// unchanged.
bool Check_Text_File(const std::string& path);
// Why `bytes`, a text file's, are no plain 8-bit text (as Check_Text_File
// tells); empty when they are.
std::string Text_Fault(const std::string& bytes);
// The same for a file already open (read through `in`), so that the bytes
// checked are the bytes read; also false, with the reason, when `in` could
// not be opened.
bool Check_Text_Stream(const platform::InStream& in, const std::string& path);

// A text file rewritten through ScratchGob0. The scratch workspace must be
// prepared. Nothing changes the file until Replace() succeeds.
class Line_Edit {
 public:
  // Opens the file for reading and checks it (Check_Text_File), then opens
  // ScratchGob0 for writing.
  explicit Line_Edit(const std::string& path);
  ~Line_Edit();
  Line_Edit(const Line_Edit&) = delete;
  Line_Edit& operator=(const Line_Edit&) = delete;

  // False when either file could not be opened or the file was refused.
  bool Ok() const { return writer_ != nullptr; }
  // The next line of the file (see Read_Text_Line).
  bool Next(std::string& line) { return Read_Text_Line(*reader_, line); }
  // Writes text to the scratch copy, each LF as CR LF.
  void Write(const std::string& text) { writer_->Write(text); }
  // Finishes the scratch copy and puts it over the file; true when the file
  // now holds it. On failure the file is as it was.
  bool Replace();

 private:
  void Close_Source();
  std::string path_;
  std::unique_ptr<platform::InStream> in_;
  std::unique_ptr<platform::TextReader> reader_;
  std::unique_ptr<platform::Output> out_;
  std::unique_ptr<platform::TextWriter> writer_;
};

}  // namespace gsl
