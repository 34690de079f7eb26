/*
 * Formats text from printf-style directives and parses numbers, using std::to_chars and
 * std::from_chars so that the C locale has no say. Format_List walks the format once, gathers each
 * directive into a Directive and takes the arguments in the order the directive names them: width,
 * precision, value. Format_Integer and Format_Double turn a value into a sign or prefix and a
 * body, and Emit pads the two to the field width. In the other direction, Parse_Double leans on
 * Parse_Int, through Magnitude_Of, to settle numbers outside the range of a double.
 */
#include "platform/format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

struct Directive {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = 0;
  // -1 means that no precision was given, which differs from 0: integers then keep the zero flag
  // and doubles get 6 digits.
  int precision = -1;
  char length = 0;  // 'H' hh, 'h', 'l', 'L' ll, 'z', 'j', 't'
  char conv = 0;
};

bool Is_Space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Lays out sign or prefix, zero padding and body within the field width.
void Emit(std::string& out, const Directive& directive, const std::string& prefix, std::string body,
          bool zero_pad_allowed) {
  const size_t length = prefix.size() + body.size();
  const size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
  // The width is a minimum, so a longer value is written whole.
  if (length >= width) {
    out += prefix;
    out += body;
  } else if (directive.left) {
    // Tested before the zero flag, so '-' wins when both are given.
    out += prefix;
    out += body;
    out.append(width - length, ' ');
  } else if (directive.zero && zero_pad_allowed) {
    // The zeros go between sign and digits: -42 with "%05d" has length 3, gets two zeros and
    // becomes "-0042".
    out += prefix;
    out.append(width - length, '0');
    out += body;
  } else {
    out.append(width - length, ' ');
    out += prefix;
    out += body;
  }
}

std::string Digits(uint64_t value, int base, bool upper) {
  // Room for 64 digits even in base 2, so to_chars cannot run out of space here.
  char buffer[72];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
  std::string digits(buffer, result.ptr);
  // to_chars writes the digits above 9 in lower case.
  if (upper) {
    for (char& c : digits) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return digits;
}

// Takes the list by reference so that the argument read here is also used up for Format_List,
// which goes on with the next one.
void Format_Integer(std::string& out, const Directive& directive, va_list& args) {
  const bool is_signed = directive.conv == 'd' || directive.conv == 'i';
  uint64_t magnitude = 0;
  bool negative = false;
  if (is_signed) {
    int64_t value;
    switch (directive.length) {
      case 'H':
        // Arguments shorter than int arrive promoted to int, so they are read as int and then
        // narrowed: 200 with "%hhd" gives -56.
        value = static_cast<signed char>(va_arg(args, int));
        break;
      case 'h':
        value = static_cast<short>(va_arg(args, int));
        break;
      case 'l':
        value = va_arg(args, long);
        break;
      case 'L':
        value = va_arg(args, long long);
        break;
      case 'z':
        value = static_cast<int64_t>(va_arg(args, size_t));
        break;
      case 'j':
        value = va_arg(args, intmax_t);
        break;
      case 't':
        value = va_arg(args, ptrdiff_t);
        break;
      default:
        value = va_arg(args, int);
        break;
    }
    negative = value < 0;
    // Negated as unsigned, because the lowest int64_t has no positive counterpart:
    // -9223372036854775808 gives the magnitude 9223372036854775808 without overflow.
    magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  } else {
    switch (directive.length) {
      case 'H':
        magnitude = static_cast<unsigned char>(va_arg(args, unsigned));
        break;
      case 'h':
        magnitude = static_cast<unsigned short>(va_arg(args, unsigned));
        break;
      case 'l':
        magnitude = va_arg(args, unsigned long);
        break;
      case 'L':
        magnitude = va_arg(args, unsigned long long);
        break;
      case 'z':
        magnitude = va_arg(args, size_t);
        break;
      case 'j':
        magnitude = va_arg(args, uintmax_t);
        break;
      case 't':
        magnitude = static_cast<uint64_t>(va_arg(args, ptrdiff_t));
        break;
      default:
        magnitude = va_arg(args, unsigned);
        break;
    }
  }
  const int base = (directive.conv == 'x' || directive.conv == 'X') ? 16
                   : directive.conv == 'o'                          ? 8
                                                                    : 10;
  std::string body = Digits(magnitude, base, directive.conv == 'X');
  if (directive.precision == 0 && magnitude == 0) body.clear();
  // Precision is the least number of digits and leaves the sign out of the count: -42 with "%.5d"
  // becomes "-00042".
  if (directive.precision > 0 && body.size() < static_cast<size_t>(directive.precision)) {
    body.insert(0, static_cast<size_t>(directive.precision) - body.size(), '0');
  }
  std::string prefix;
  if (is_signed) {
    if (negative)
      prefix = "-";
    else if (directive.plus)
      prefix = "+";
    else if (directive.space)
      prefix = " ";
  } else if (directive.alt && magnitude != 0) {
    if (directive.conv == 'x') prefix = "0x";
    if (directive.conv == 'X') prefix = "0X";
    // Zeros from the precision already serve as the octal mark: 8 gives "010" with "%#o", but
    // stays "0010" with "%#.4o".
    if (directive.conv == 'o' && body[0] != '0') body.insert(0, 1, '0');
  }
  // A given precision switches zero padding off, so 7 with "%05.3d" is padded with blanks to "
  // 007".
  Emit(out, directive, prefix, body, directive.precision < 0);
}

void Format_Double(std::string& out, const Directive& directive, double value) {
  const bool upper = directive.conv == 'F' || directive.conv == 'E' || directive.conv == 'G';
  const int precision = directive.precision < 0 ? 6 : directive.precision;
  std::string body;
  // Also decides the padding at the end: "inf" and "nan" are filled with blanks, never with zeros.
  bool finite = std::isfinite(value);
  if (!finite) {
    body = std::isnan(value) ? "nan" : "inf";
  } else {
    std::chars_format style = std::chars_format::fixed;
    if (directive.conv == 'e' || directive.conv == 'E') style = std::chars_format::scientific;
    if (directive.conv == 'g' || directive.conv == 'G') style = std::chars_format::general;
    int digits = precision;
    // General notation counts significant digits, and there must be at least one.
    if (style == std::chars_format::general && digits == 0) digits = 1;
    // Fixed notation of the largest doubles takes about 310 digits before the point.
    std::string buffer(static_cast<size_t>(digits) + 400, '\0');
    // Only the absolute value is converted; the sign becomes the prefix, so that zero padding can
    // go between the two.
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                style, digits);
    body.assign(buffer.data(), result.ptr);
    // The '#' flag asks for a point even without a fraction. It goes before an exponent: 1 with
    // "%#.0e" turns from "1e+00" into "1.e+00".
    if (directive.alt && body.find('.') == std::string::npos) {
      const size_t e = body.find('e');
      body.insert(e == std::string::npos ? body.size() : e, 1, '.');
    }
  }
  // Covers the exponent letter as well as "INF" and "NAN".
  if (upper) {
    for (char& c : body) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  std::string prefix;
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss: -0.0 with
  // "%f" gives "-0.000000".
  if (std::signbit(value))
    prefix = "-";
  else if (directive.plus)
    prefix = "+";
  else if (directive.space)
    prefix = " ";
  Emit(out, directive, prefix, body, finite);
}

}  // namespace

std::string Format_List(const char* format, va_list list) {
  std::string out;
  if (format == nullptr) return out;
  va_list args;
  // Works on a copy, so the caller's list is not advanced. A local va_list can also be passed on
  // by reference where the type is an array, which a parameter of that type could not.
  va_copy(args, list);
  const char* f = format;
  while (*f != '\0') {
    if (*f != '%') {
      // Plain text up to the next '%' is copied in one piece.
      const char* next = strchr(f, '%');
      const size_t run = next ? static_cast<size_t>(next - f) : strlen(f);
      out.append(f, run);
      f += run;
      continue;
    }
    // Remembers the '%', so that a directive that cannot be carried out can be written back
    // unchanged.
    const char* start = f++;
    if (*f == '%') {
      out += '%';
      ++f;
      continue;
    }
    Directive directive;
    // Flags may come in any order and may repeat. A '0' here is a flag, so the width starts at the
    // first other digit.
    for (;; ++f) {
      if (*f == '-')
        directive.left = true;
      else if (*f == '+')
        directive.plus = true;
      else if (*f == ' ')
        directive.space = true;
      else if (*f == '0')
        directive.zero = true;
      else if (*f == '#')
        directive.alt = true;
      else
        break;
    }
    if (*f == '*') {
      directive.width = va_arg(args, int);
      // A negative width from an argument means left alignment: -8 acts like "%-8".
      if (directive.width < 0) {
        directive.left = true;
        directive.width = -directive.width;
      }
      ++f;
    } else {
      while (*f >= '0' && *f <= '9') directive.width = directive.width * 10 + (*f++ - '0');
    }
    if (*f == '.') {
      ++f;
      // A point without digits after it means precision 0.
      directive.precision = 0;
      if (*f == '*') {
        directive.precision = va_arg(args, int);
        // A negative precision from an argument counts as not given.
        if (directive.precision < 0) directive.precision = -1;
        ++f;
      } else {
        while (*f >= '0' && *f <= '9')
          directive.precision = directive.precision * 10 + (*f++ - '0');
      }
    }
    if (*f == 'h') {
      // Doubled letters are folded into one capital, so the length fits in a char: "hh" becomes
      // 'H' and "ll" becomes 'L'.
      directive.length = f[1] == 'h' ? 'H' : 'h';
      f += directive.length == 'H' ? 2 : 1;
    } else if (*f == 'l') {
      directive.length = f[1] == 'l' ? 'L' : 'l';
      f += directive.length == 'L' ? 2 : 1;
    } else if (*f == 'z' || *f == 'j' || *f == 't') {
      directive.length = *f++;
    }
    directive.conv = *f;
    if (directive.conv == '\0') {  // a lone % at the end is written as it stands
      out.append(start);
      break;
    }
    ++f;
    switch (directive.conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        Format_Integer(out, directive, args);
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        Format_Double(out, directive, va_arg(args, double));
        break;
      case 'c':
        // Built with an explicit count, so a zero character is written too.
        Emit(out, directive, "", std::string(1, static_cast<char>(va_arg(args, int))), false);
        break;
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        size_t length = strlen(text);
        // Precision cuts the text by bytes: "folder" with "%.3s" gives "fol".
        if (directive.precision >= 0 && length > static_cast<size_t>(directive.precision)) {
          length = static_cast<size_t>(directive.precision);
        }
        Emit(out, directive, "", std::string(text, length), false);
        break;
      }
      default:  // an unknown conversion is written as it stands
        // No value is taken from the list for it, since its type is unknown.
        out.append(start, f);
        break;
    }
  }
  va_end(args);
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = Format_List(format, args);
  va_end(args);
  return out;
}

namespace {

// Decimal exponent of the first significant digit of an unsigned decimal
// number text, to tell overflow from underflow when from_chars gives up.
long Magnitude_Of(const char* text, const char* end) {
  // Leading zeros before the point do not count. "123.4e5" gives 3 + 5 = 8, and "0.001e-400" gives
  // -2 - 400 = -402.
  long before_point = 0, leading_zeros_after = 0;
  bool seen_digit = false, in_fraction = false;
  const char* p = text;
  for (; p < end; ++p) {
    if (*p == '.') {
      in_fraction = true;
    } else if (*p >= '0' && *p <= '9') {
      if (!in_fraction) {
        if (seen_digit || *p != '0') {
          seen_digit = true;
          ++before_point;
        }
      } else if (!seen_digit) {
        if (*p == '0')
          ++leading_zeros_after;
        else
          seen_digit = true;
      }
    } else {
      break;
    }
  }
  long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    // Parse_Int reads the sign of the exponent as well as its digits.
    exponent = static_cast<long>(Parse_Int(p + 1));
  }
  return (before_point > 0 ? before_point : -leading_zeros_after) + exponent;
}

}  // namespace

double Parse_Double(const char* text, const char** end) {
  // Set first, so each return without a number leaves `end` at the very start, before any white
  // space.
  if (end) *end = text;
  if (text == nullptr) return 0;
  const char* p = text;
  while (Is_Space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // from_chars takes a minus sign itself, so without this test "+-5" would be read as a number.
  if (*p == '+' || *p == '-') return 0;
  const char* stop = p + strlen(p);
  double value = 0;
  const char* last = nullptr;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    // from_chars does not know the "0x" prefix, so it starts behind it.
    auto result = std::from_chars(p + 2, stop, value, std::chars_format::hex);
    if (result.ec == std::errc() || result.ec == std::errc::result_out_of_range) {
      last = result.ptr;
      if (result.ec != std::errc()) value = HUGE_VAL;
    } else {
      value = 0;
      last = p + 1;  // "0x" without hexadecimal digits reads as the 0
    }
  } else {
    auto result = std::from_chars(p, stop, value, std::chars_format::general);
    if (result.ec == std::errc()) {
      last = result.ptr;
    } else if (result.ec == std::errc::result_out_of_range) {
      last = result.ptr;
      // from_chars reports overflow and underflow by the same code and leaves the value alone. The
      // magnitude decides: "1e400" gives 1 + 400 = 401 and so HUGE_VAL, "1e-400" gives 1 - 400 =
      // -399 and so 0.
      value = Magnitude_Of(p, result.ptr) > 0 ? HUGE_VAL : 0.0;
    } else {
      return 0;
    }
  }
  if (end) *end = last;
  // Negating at the end gives "-0" its negative zero and "-1e400" its negative infinity.
  return negative ? -value : value;
}

int Parse_Int(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (Is_Space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    // Stops growing once past INT_MAX + 1, so the value stays below 21474836490 and any number of
    // digits fits in 64 bits. The one extra step lets "-2147483648" come out exact, while
    // "2147483649" is clamped to INT_MAX.
    if (value <= static_cast<int64_t>(INT_MAX) + 1) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace platform
