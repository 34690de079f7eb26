/*
 * Translates between LF in memory and CR LF in files. TextReader pulls single bytes from an
 * InStream and holds at most one character read ahead; TextWriter keeps no text of its own and
 * leaves errors to the OutStream's flag. Split_Lines works on text in memory and, unlike
 * TextReader, does not break a line at a lone CR.
 */
#include "platform/text.h"

#include <cstring>

namespace platform {

std::vector<std::string> Split_Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

int TextReader::Get() {
  int c;
  // -2 means nothing is held, because -1 is a real value here: a CR as the last byte returns LF
  // now and the end on the next call. CR CR LF gives two line feeds, as the held CR is itself
  // checked for a following LF.
  if (pending_ != -2) {
    c = pending_;
    pending_ = -2;
  } else {
    c = in_.Get();
  }
  // CR LF, LF and a CR alone each end a line: a file saved with CR line
  // ends is read as lines, not as one long line.
  if (c == '\r') {
    const int next = in_.Get();
    if (next != '\n') pending_ = next;
    return '\n';
  }
  return c;
}

bool TextReader::Read_Line(char* buffer, int size) {
  size_t length = 0;
  return Read_Line(buffer, size, length);
}

bool TextReader::Read_Line(char* buffer, int size, size_t& length) {
  length = 0;
  if (buffer == nullptr || size <= 0) return false;
  int count = 0;
  while (count < size - 1) {
    const int c = Get();
    if (c < 0) break;
    buffer[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // A size of 1 has no room for a character, so it gives an empty string and true without reading.
  if (count == 0 && size > 1) return false;
  buffer[count] = '\0';
  length = static_cast<size_t>(count);
  return true;
}

void TextWriter::Write(const char* text) {
  if (text == nullptr) return;
  const char* p = text;
  while (*p != '\0') {
    const char* lf = strchr(p, '\n');
    if (lf == nullptr) {
      out_.Write(p, strlen(p));
      return;
    }
    out_.Write(p, static_cast<size_t>(lf - p));
    out_.Write("\r\n", 2);
    p = lf + 1;
  }
}

void TextWriter::Write(const std::string& text) {
  out_.Write(To_Text_Mode(text));
}

void TextWriter::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format_List(format, args);
  va_end(args);
  Write(text);
}

std::string To_Text_Mode(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace platform
