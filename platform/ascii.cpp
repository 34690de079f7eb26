// ASCII case folding and the comparisons built on it (see ascii.h).
#include "platform/ascii.h"

#include "platform/path.h"

namespace platform {

std::string Ascii_Lower(std::string text) {
  for (char& c : text) c = Ascii_Lower(c);
  return text;
}

bool Holds_No_Case(const std::string& text, size_t at, const std::string& part) {
  if (at > text.size() || text.size() - at < part.size()) return false;
  for (size_t i = 0; i < part.size(); ++i) {
    if (Ascii_Lower(text[at + i]) != Ascii_Lower(part[i])) return false;
  }
  return true;
}

bool Same_Text_No_Case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && Holds_No_Case(a, 0, b);
}

bool Ends_With_No_Case(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && Holds_No_Case(text, text.size() - tail.size(), tail);
}

bool Same_Game_Path(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Is_Separator(a[i]) && Is_Separator(b[i])) continue;
    if (Ascii_Lower(a[i]) != Ascii_Lower(b[i])) return false;
  }
  return true;
}

bool Same_Native_Name(const std::string& a, const std::string& b) {
#ifdef _WIN32
  return Same_Text_No_Case(a, b);
#else
  return a == b;
#endif
}

}  // namespace platform
