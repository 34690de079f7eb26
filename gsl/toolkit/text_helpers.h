// Small routines with which the readers of the game's text files take
// fields, quoted values and keywords out of lines.
#pragma once

#include <string>

#include "platform/ascii.h"

namespace gsl {

// Lines of the game's text files are read at most 254 characters at a time,
// into a 256-byte buffer: TextReader::Read_Line(buffer, kLineReadSize).
constexpr int kLineBuffer = 256;
constexpr int kLineReadSize = 255;

// Field n (0 = first) of a line whose fields are separated by commas and
// blanks, each separator character counting by itself; the field ends at a
// comma, blank, CR or LF. Empty when the line has fewer than n separators.
std::string Nth_Field(const char* line, int n);
// The text between the first double quote and the next one (or the end).
std::string First_Quoted(const char* line);
// The value of attribute n (1 = first): the text from the second character
// after the n-th equals sign up to the next double quote (or the end).
std::string Nth_Attribute_Value(const char* line, int n);
// True when the line, after its leading characters of code 32 or less (taken
// as signed bytes, so also every byte from 128 up), starts with the keyword,
// characters matching when equal with bit 5 set in both.
bool Line_Starts_With(const char* line, const char* keyword);
// True when the two texts are equal without regard to the case of ASCII letters.
using platform::Same_Text_No_Case;
// Characters that would break the syntax of the game's text files: in a
// double-quoted XML attribute, in a comma-separated column, in a value that
// stands on a line of its own.
extern const std::string kNotInXmlAttribute;  // CR, LF, ", <, >, & and the zero byte
extern const std::string kNotInCsvColumn;     // CR, LF, the comma and the zero byte
extern const std::string kNotInLine;          // CR, LF and the zero byte
// True when `value` holds none of the characters of `forbidden`. Otherwise
// false, with the reason set: "<what> holds <the character>, which cannot
// stand in <where>".
bool Value_Fits(const std::string& value, const std::string& forbidden, const std::string& what,
                const std::string& where);

// Cuts the text at its first CR or LF.
void Strip_Line_End(char* text);
void Strip_Line_End(std::string& text);

}  // namespace gsl
