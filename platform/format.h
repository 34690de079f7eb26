// Number formatting and parsing that never depend on the C locale, so that a
// host program with a decimal-comma locale changes no byte of a game file.
#pragma once

#include <cstdarg>
#include <string>

// GCC names the C99 printf conversions gnu_printf (MinGW's printf means the
// Microsoft one); clang knows only printf, which checks the same.
#if defined(__clang__)
#define PLATFORM_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#elif defined(__GNUC__)
#define PLATFORM_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define PLATFORM_PRINTF(fmt, args)
#endif

namespace platform {

// printf-style formatting for the conversions the game's formats use:
// %d %i %u %x %X %c %s %f %F %e %g and %%, with the flags - + blank 0 #,
// width and precision (also given as *), and the length modifiers h l ll z.
std::string Format(const char* format, ...) PLATFORM_PRINTF(1, 2);
std::string Format_List(const char* format, va_list args);

// strtod semantics in the "C" locale: leading white space, an optional sign,
// then the longest decimal (or 0x hexadecimal) number, "inf" or "nan"; 0 when
// there is no number. `end`, when given, receives the first unread character.
double Parse_Double(const char* text, const char** end = nullptr);

// atoi semantics: leading white space, an optional sign and the digits that
// follow; 0 when there are none. Values beyond the int range are clamped.
int Parse_Int(const char* text);

}  // namespace platform
