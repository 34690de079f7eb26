#include "gsl/internal/line_edit.h"

#include "gsl/internal/scratch.h"
#include "gsl/internal/text_helpers.h"
#include "platform/lock.h"
#include "platform/replace.h"

namespace gsl {

bool Read_Text_Line(platform::TextReader& reader, std::string& line) {
  line.clear();
  char buffer[kLineBuffer];
  while (reader.Read_Line(buffer, kLineReadSize)) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') break;
  }
  return !line.empty();
}

Line_Edit::Line_Edit(const std::string& path) : path_(path) {
  if (!platform::Lock_For_Edit(path)) return;
  in_ = std::make_unique<platform::InStream>(platform::InStream::Open(path));
  if (!in_->Is_Open()) return;
  out_ = Open_Output(Scratch().gob0);
  if (!out_->Ok()) return;
  reader_ = std::make_unique<platform::TextReader>(*in_);
  writer_ = std::make_unique<platform::TextWriter>(out_->Out());
}

Line_Edit::~Line_Edit() {
  Close_Source();
}

void Line_Edit::Close_Source() {
  reader_.reset();
  in_.reset();
}

bool Line_Edit::Replace() {
  if (!Ok()) return false;
  writer_.reset();
  const bool written = out_->Commit();
  out_.reset();
  Close_Source();  // no open handle may keep the old file in use
  return written && platform::Replace_With_Copy(path_, Scratch().gob0);
}

}  // namespace gsl
