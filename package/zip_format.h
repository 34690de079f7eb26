// The records and fields of a zip archive as the package archive reader
// (package/zip.cpp) reads them: signatures, flags and methods, a cursor
// that reads lengths and offsets within a range, a central directory entry,
// and the checks of names, extra fields and deflate data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace package {
namespace zip_format {

inline constexpr uint32_t kLocalSignature = 0x04034b50;
inline constexpr uint32_t kCentralSignature = 0x02014b50;
inline constexpr uint32_t kEndSignature = 0x06054b50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr uint32_t kDescriptorSignature = 0x08074b50;
inline constexpr size_t kEndSize = 22;
inline constexpr size_t kCentralSize = 46;
inline constexpr size_t kLocatorSize = 20;
inline constexpr size_t kMaxComment = 0xFFFF;

inline constexpr uint16_t kFlagEncrypted = 1 << 0;
inline constexpr uint16_t kFlagDescriptor = 1 << 3;
inline constexpr uint16_t kFlagStrongEncryption = 1 << 6;
inline constexpr uint16_t kFlagUtf8 = 1 << 11;
inline constexpr uint16_t kFlagMaskedHeaders = 1 << 13;
// Bits 1 and 2 tell how hard deflate worked; they change nothing in reading.
inline constexpr uint16_t kFlagsRead = (1 << 1) | (1 << 2) | kFlagDescriptor | kFlagUtf8;

inline constexpr uint16_t kStored = 0;
inline constexpr uint16_t kDeflated = 8;
inline constexpr uint16_t kAesMethod = 99;

inline constexpr uint16_t kExtraZip64 = 0x0001;
inline constexpr uint16_t kExtraUnicodePath = 0x7075;

// The systems whose file attributes this reader knows: the DOS attributes in
// the low byte, and for the Unix family the mode in the high 16 bits.
inline constexpr unsigned kHostDos = 0, kHostUnix = 3, kHostOs2 = 6, kHostNtfs = 10, kHostVfat = 14,
                          kHostMac = 19;
inline constexpr uint32_t kDosFolder = 0x10, kDosVolumeLabel = 0x08, kDosReparsePoint = 0x400;
inline constexpr uint32_t kModeType = 0170000, kModeFile = 0100000, kModeFolder = 0040000,
                          kModeLink = 0120000;

// Every length and offset of the archive is read through a cursor over a
// range of it: a read past the range's end fails, and the failure sticks, so
// a record is read whole and its cursor tested once.
class Cursor {
 public:
  Cursor(const std::string& bytes, size_t begin, size_t end)
      : data_(bytes.data()), at_(begin), end_(std::min(end, bytes.size())) {
    ok_ = at_ <= end_;
  }
  bool Ok() const { return ok_; }
  size_t Offset() const { return at_; }
  size_t Left() const { return ok_ ? end_ - at_ : 0; }
  const unsigned char* Take(size_t n) {
    if (!ok_ || n > end_ - at_) {
      ok_ = false;
      return nullptr;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_) + at_;
    at_ += n;
    return p;
  }
  uint16_t U16() {
    const unsigned char* p = Take(2);
    return p == nullptr ? 0 : static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  uint32_t U32() {
    const unsigned char* p = Take(4);
    return p == nullptr ? 0
                        : static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  std::string Text(size_t n) {
    const unsigned char* p = Take(n);
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), n);
  }

 private:
  const char* data_;
  size_t at_, end_;
  bool ok_ = true;
};

struct Central {
  std::string name;
  bool folder = false;
  uint16_t made_by = 0, flags = 0, method = 0, disk = 0;
  uint32_t crc = 0, packed = 0, size = 0, external = 0, offset = 0;
  std::string extra;
  // Where its packed data lies, found from its local header.
  size_t data = 0;
  // A name outside ASCII without the UTF-8 flag, vouched for by a Unicode
  // path block.
  bool unicode_path = false;
};

// Whether a reason may show the name's bytes as they are.
bool Utf8_Name(const Central& e);
// A name as a reason shows it: control characters, and bytes of a name that
// is no UTF-8, as \xNN.
std::string Shown_Name(const std::string& name, bool utf8);
// True for well-formed UTF-8 without C1 control characters: no overlong
// form, no surrogate, nothing beyond U+10FFFF.
bool Valid_Utf8(const std::string& s);
// Why `name` cannot name an entry of a package; empty when it can. The name
// must stay inside the folder it is unpacked in on every system, and name
// one thing only.
std::string Name_Fault(const std::string& name, bool utf8);
// Reads the extra field's blocks: each an ID and a length, filling the
// field exactly. False for a field that does not; `zip64` tells whether a
// zip64 block is among them, `unicode` gives the name of a Unicode path
// block (empty when none).
bool Read_Extra(const std::string& extra, bool& zip64, std::string& unicode, uint32_t& unicode_crc);
// Unpacks `packed` (raw deflate) into exactly `size` bytes: the stream must
// end there and use up every packed byte.
bool Inflate(const unsigned char* packed, size_t packed_size, size_t size, std::string& out,
             std::string& why);

}  // namespace zip_format
}  // namespace package
