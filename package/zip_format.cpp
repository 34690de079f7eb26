// The checks of a zip archive's names, extra fields and deflate data that
// the package archive reader uses (package/zip_format.h).
#include "package/zip_format.h"

#include <zlib.h>

#include <algorithm>

#include "platform/format.h"

namespace package {
namespace zip_format {

namespace {

bool Is_Letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Whether a reason may show the name's bytes as they are.
bool Utf8_Name(const Central& e) {
  return ((e.flags & kFlagUtf8) != 0 || e.unicode_path) && Valid_Utf8(e.name);
}

// A name as a reason shows it: control characters, and bytes of a name that
// is no UTF-8, as \xNN.
std::string Shown_Name(const std::string& name, bool utf8) {
  std::string shown;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || (u >= 0x80 && !utf8)) {
      shown += platform::Format("\\x%02X", u);
    } else {
      shown += c;
    }
  }
  return shown;
}

// True for well-formed UTF-8 without C1 control characters: no overlong
// form, no surrogate, nothing beyond U+10FFFF.
bool Valid_Utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    uint32_t code;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, code = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF) || (code >= 0x80 && code <= 0x9F)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Why `name` cannot name an entry of a package; empty when it can. The name
// must stay inside the folder it is unpacked in on every system, and name
// one thing only.
std::string Name_Fault(const std::string& name, bool utf8) {
  if (name.empty()) return "an empty name";
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return "a control character in the name";
  }
  if (name.find('\\') != std::string::npos) {
    return "a backslash in the name (a zip separates folders with '/' only)";
  }
  if (name[0] == '/') return "an absolute name";
  if (name.size() >= 2 && Is_Letter(name[0]) && name[1] == ':') return "a drive letter";
  if (name.find(':') != std::string::npos) {
    return "a colon in the name (on Windows it names a stream of another file)";
  }
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && !utf8) return "a name outside ASCII that the archive does not mark as UTF-8";
  if (!ascii && !Valid_Utf8(name))
    return "a name that is not valid UTF-8, or has a control character";
  const bool folder = name.back() == '/';
  const std::string path = folder ? name.substr(0, name.size() - 1) : name;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part.empty()) return "an empty folder name (\"//\") in the name";
    if (part == "..") return "a \"..\" component, which leads out of the folder";
    if (part == ".") return "a \".\" component";
    if (part.back() == '.' || part.back() == ' ') {
      return "a component that ends with a dot or a blank, which Windows drops";
    }
    if (end == path.size()) break;
    start = end + 1;
  }
  return std::string();
}

// Reads the extra field's blocks: each an ID and a length, filling the
// field exactly. False for a field that does not; `zip64` tells whether a
// zip64 block is among them, `unicode` gives the name of a Unicode path
// block (empty when none).
bool Read_Extra(const std::string& extra, bool& zip64, std::string& unicode,
                uint32_t& unicode_crc) {
  zip64 = false;
  unicode.clear();
  Cursor c(extra, 0, extra.size());
  while (c.Ok() && c.Left() > 0) {
    const uint16_t id = c.U16();
    const uint16_t length = c.U16();
    Cursor block(extra, c.Offset(), c.Offset() + length);
    if (!c.Take(length)) return false;
    if (id == kExtraZip64) zip64 = true;
    if (id == kExtraUnicodePath && length >= 5) {
      const unsigned char* version = block.Take(1);
      unicode_crc = block.U32();
      if (version != nullptr && *version == 1) unicode = block.Text(block.Left());
    }
  }
  return c.Ok();
}

// Unpacks `packed` (raw deflate) into exactly `size` bytes: the stream must
// end there and use up every packed byte.
bool Inflate(const unsigned char* packed, size_t packed_size, size_t size, std::string& out,
             std::string& why) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    why = "zlib cannot start inflating";
    return false;
  }
  out.assign(size, '\0');
  unsigned char spare = 0;
  z.next_in = const_cast<unsigned char*>(packed);
  z.avail_in = static_cast<uInt>(packed_size);
  z.next_out = size > 0 ? reinterpret_cast<unsigned char*>(&out[0]) : &spare;
  z.avail_out = static_cast<uInt>(size);
  int result = inflate(&z, Z_FINISH);
  const size_t produced = size - z.avail_out;
  bool more = false;
  if (result != Z_STREAM_END && produced == size && (result == Z_OK || result == Z_BUF_ERROR)) {
    // The stated size is filled: only the end of the stream may follow.
    z.next_out = &spare;
    z.avail_out = 1;
    result = inflate(&z, Z_FINISH);
    more = z.avail_out == 0;
  }
  bool ok = false;
  if (more) {
    why = platform::Format("it unpacks to more than its stated %zu bytes", size);
  } else if (result == Z_STREAM_END) {
    if (produced != size) {
      why = platform::Format("it unpacks to %zu bytes, not its stated %zu", produced, size);
    } else if (z.avail_in > 0) {
      why = platform::Format("%u packed bytes follow the end of its deflate stream",
                             static_cast<unsigned>(z.avail_in));
    } else {
      ok = true;
    }
  } else if (result == Z_DATA_ERROR) {
    why = std::string("its deflate data is damaged (") + (z.msg != nullptr ? z.msg : "no reason") +
          ")";
  } else if (result == Z_MEM_ERROR) {
    why = "zlib has no memory to inflate it";
  } else {
    why = "its deflate stream is cut short";
  }
  inflateEnd(&z);
  if (!ok) out.clear();
  return ok;
}

}  // namespace zip_format
}  // namespace package
