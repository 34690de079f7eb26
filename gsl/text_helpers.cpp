/*
 * Picks single values out of text lines and checks values before they go into one. The readers
 * leave the line unchanged and return an empty string for a null line or a missing item, so a
 * caller cannot tell a missing item from an empty one. Value_Fits tests a value against a set of
 * forbidden characters, such as the three defined here, and reports the first hit through
 * platform::Fail.
 */
#include "gsl/toolkit/text_helpers.h"

#include <cstring>

#include "platform/error.h"

namespace gsl {

namespace {
bool Is_Field_Separator(char c) {
  return c == ',' || c == ' ';
}

// The text from `from` up to the next double quote or the end of the line.
std::string Up_To_Quote(const char* from) {
  const char* quote = strchr(from, '"');
  return quote ? std::string(from, quote) : std::string(from);
}
}  // namespace

// n counts from 0. Each separator ends a field, so two in a row enclose an empty one: in "a, b"
// field 1 is empty and field 2 is "b".
std::string Nth_Field(const char* line, int n) {
  if (line == nullptr) return std::string();
  const char* p = line;
  for (int passed = 0; passed < n; ++p) {
    if (*p == '\0') return std::string();
    if (Is_Field_Separator(*p)) ++passed;
  }
  const char* end = p;
  while (*end != '\0' && !Is_Field_Separator(*end) && *end != '\r' && *end != '\n') ++end;
  return std::string(p, end);
}

std::string First_Quoted(const char* line) {
  if (line == nullptr) return std::string();
  const char* quote = strchr(line, '"');
  return quote ? Up_To_Quote(quote + 1) : std::string();
}

// n counts equals signs, and the character after the nth is skipped as the opening quote: for
// a="1" b="2" and n = 2 the result is 2.
std::string Nth_Attribute_Value(const char* line, int n) {
  if (line == nullptr) return std::string();
  const char* p = line;
  for (int passed = 0; passed < n; ++p) {
    if (*p == '\0') return std::string();
    if (*p == '=') ++passed;
  }
  if (*p == '\0') return std::string();  // nothing to skip after the last equals sign
  return Up_To_Quote(p + 1);
}

bool Line_Starts_With(const char* line, const char* keyword) {
  if (line == nullptr || keyword == nullptr) return false;
  // The signed cast makes bytes from 0x80 up negative, so they are skipped like blanks.
  const char* p = line;
  while (*p != '\0' && static_cast<signed char>(*p) <= 32) ++p;
  for (const char* k = keyword; *k != '\0'; ++k, ++p) {
    if (*p == '\0') return false;
    if ((*p | 0x20) != (*k | 0x20)) return false;
  }
  return true;
}

// The explicit lengths keep the zero byte in each set; built from the literal alone, the string
// would end before it.
const std::string kNotInXmlAttribute("\r\n\"<>&\0", 7);
const std::string kNotInCsvColumn("\r\n,\0", 4);
const std::string kNotInLine("\r\n\0", 3);

namespace {
std::string Character_Name(char c) {
  switch (c) {
    case '\r':
      return "a carriage return";
    case '\n':
      return "a line feed";
    case '\0':
      return "a zero byte";
    case ',':
      return "a comma";
    case '&':
      return "an \"&\"";
    default:
      return std::string("a \"") + c + "\"";
  }
}
}  // namespace

bool Value_Fits(const std::string& value, const std::string& forbidden, const std::string& what,
                const std::string& where) {
  const size_t at = value.find_first_of(forbidden);
  if (at == std::string::npos) return true;
  return platform::Fail(
      platform::Error_Kind::Invalid_Value,
      what + " holds " + Character_Name(value[at]) + ", which cannot stand in " + where);
}

void Strip_Line_End(char* text) {
  if (text == nullptr) return;
  text[strcspn(text, "\r\n")] = '\0';
}

void Strip_Line_End(std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
}

}  // namespace gsl
