#include "platform/encoding.h"

#include <climits>
#include <cstdint>

#include "platform/error.h"
#include "platform/path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the UTF-8 sequence at `i` and its code point in `point`; 0
// when no valid sequence starts there. Encoded surrogates count as valid, so
// that lone surrogates of Windows names come back unchanged.
size_t Sequence_At(const std::string& text, size_t i, uint32_t& point) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t minimum;
  if (lead < 0x80) {
    point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, point = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, point = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, point = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i + k) & 0x3Fu);
  }
  if (point < minimum || point > 0x10FFFF) return 0;  // overlong, or beyond Unicode
  return length;
}

void Append_Utf8(std::string& out, uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

bool High_Surrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool Low_Surrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::u16string Utf16_Of(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t point = 0;
    const size_t length = Sequence_At(utf8, i, point);
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (point >= 0x10000) {
      point -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (point >> 10));
      out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    } else {
      out += static_cast<char16_t>(point);
    }
    i += length;
  }
  return out;
}

std::string Utf8_Of(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (High_Surrogate(c) && i + 1 < utf16.size() && Low_Surrogate(utf16[i + 1])) {
      Append_Utf8(out, 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) +
                           (static_cast<uint32_t>(utf16[i + 1]) - 0xDC00));
      ++i;
    } else {
      Append_Utf8(out, c);  // a lone surrogate as it stands
    }
  }
  return out;
}

#ifdef _WIN32

std::wstring Wide(const std::string& utf8) {
  const std::u16string utf16 = Utf16_Of(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string Utf8(const std::wstring& wide) {
  return Utf8_Of(std::u16string(wide.begin(), wide.end()));
}

std::string Utf8(const wchar_t* wide) {
  return wide == nullptr ? std::string() : Utf8(std::wstring(wide));
}

namespace {

// Longest path, in UTF-16 units with its terminator, that the classic calls
// take; folders must leave room for an 8.3 file name below them.
constexpr size_t kClassicLimit = MAX_PATH - 12;
// Longest path the system takes at all, in the \\?\ form.
constexpr size_t kLongLimit = 32767;

const std::wstring kLongPrefix = L"\\\\?\\";

bool Is_Wide_Separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool Is_Absolute(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && Is_Wide_Separator(path[2])) return true;
  return path.size() >= 2 && Is_Wide_Separator(path[0]) && Is_Wide_Separator(path[1]);
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

// The path without the \\?\ prefix (\\?\UNC\ becomes \\).
std::wstring Without_Long_Prefix(const std::wstring& path) {
  if (path.rfind(kLongPrefix + L"UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(kLongPrefix, 0) == 0) return path.substr(4);
  return path;
}

// The short form of an existing file or folder; false when the system has
// none to give.
bool Short_Form(const std::string& path, std::string& result) {
  const std::wstring wide = Wide_Path(path);
  DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (size == 0) return false;
  std::wstring buffer(size, L'\0');
  const DWORD length = GetShortPathNameW(wide.c_str(), buffer.data(), size);
  if (length == 0 || length >= size) return false;
  buffer.resize(length);
  result = Utf8(Without_Long_Prefix(buffer));
  return true;
}

}  // namespace

std::wstring Wide_Path(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  if (wide.empty() || (wide.size() < kClassicLimit && Is_Absolute(wide))) return wide;
  // A relative path counts with the current folder in front of it.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return wide;
  full.resize(length);
  if (full.size() < kClassicLimit) return wide;
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return kLongPrefix + full;
  if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') {
    return kLongPrefix + L"UNC\\" + full.substr(2);
  }
  return wide;
}

std::string From_Ansi(const std::string& ansi) {
  if (ansi.empty()) return std::string();
  const int size = static_cast<int>(ansi.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  if (length <= 0) return ansi;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), length);
  return Utf8(wide);
}

bool To_Ansi(const std::string& text, std::string& ansi) {
  ansi = Narrow(Wide(text));
  // Exact only when it reads back as the same text: no character was
  // replaced or approximated.
  return From_Ansi(ansi) == text;
}

std::string To_Ansi_Lossy(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    uint32_t point = 0;
    for (size_t length; end < text.size() && (length = Sequence_At(text, end, point)) != 0;) {
      end += length;
    }
    out += Narrow(Wide(text.substr(i, end - i)));
    if (end < text.size()) out += text[end++];  // not UTF-8: kept as it stands
    i = end;
  }
  return out;
}

bool Ansi_Path(const std::string& path, std::string& ansi) {
  if (To_Ansi(path, ansi)) return true;
  // The longest leading part that exists, in its short form, and the rest as
  // it stands (which must fit by itself).
  size_t end = path.size();
  while (end > 0 && Is_Separator(path[end - 1])) --end;
  while (end > 0 && !(end == 2 && path[1] == ':')) {
    std::string shortened;
    if (Short_Form(path.substr(0, end), shortened)) {
      if (To_Ansi(shortened + path.substr(end), ansi)) return true;
      break;  // a name inside the existing part has no short form that fits
    }
    while (end > 0 && !Is_Separator(path[end - 1])) --end;
    while (end > 0 && Is_Separator(path[end - 1])) --end;
  }
  ansi.clear();
  const bool exists = GetFileAttributesW(Wide_Path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  return Fail(Error_Kind::Invalid_Value,
              "cannot pass " + Quoted(path) +
                  " to the library: it does not fit the system's code page (ANSI code page " +
                  std::to_string(GetACP()) + ")" +
                  (exists ? " and the file system gives it no short name that does"
                          : ", and the part that does not fit does not exist (only what exists has "
                            "a short name)"));
}

bool Path_Fits(const std::string& path) {
  return Wide_Path(path).size() < kLongLimit;
}

#else

std::string From_Ansi(const std::string& ansi) {
  return ansi;
}

bool To_Ansi(const std::string& text, std::string& ansi) {
  ansi = text;
  return true;
}

std::string To_Ansi_Lossy(const std::string& text) {
  return text;
}

bool Ansi_Path(const std::string& path, std::string& ansi) {
  ansi = path;
  return true;
}

bool Path_Fits(const std::string& path) {
  return path.size() < PATH_MAX;
}

#endif

}  // namespace platform
