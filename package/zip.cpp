/*
 * Reads a zip archive held in memory into a list of entries, and refuses one that could be read in
 * two ways or that is no plain archive of files and folders. Reader makes five passes in a fixed
 * order: find the end record, read and check the central directory, look for clashing names, match
 * the local headers, then unpack. The later passes build on what the earlier ones stored and
 * checked. The first failure ends the reading with one reason, and the entries are handed over
 * only when all passes succeed.
 */
#include "package/zip.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/format.h"

namespace package {

namespace {

// As U32 reads them, low byte first: the bytes 'P' 'K' 3 4 give 0x04034b50.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
// The fixed parts of the records, without the names, extra fields and comments that may follow
// them.
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocatorSize = 20;
// The comment's length has 16 bits, which limits how far back End must look for the end record.
constexpr size_t kMaxComment = 0xFFFF;

// A flag that is not in kFlagsRead is refused; the encryption flags are named so that they get a
// reason of their own. To read a further flag, it has to be added to kFlagsRead.
constexpr uint16_t kFlagEncrypted = 1 << 0;
constexpr uint16_t kFlagDescriptor = 1 << 3;
constexpr uint16_t kFlagStrongEncryption = 1 << 6;
constexpr uint16_t kFlagUtf8 = 1 << 11;
constexpr uint16_t kFlagMaskedHeaders = 1 << 13;
// Bits 1 and 2 tell how hard deflate worked; they change nothing in reading.
constexpr uint16_t kFlagsRead = (1 << 1) | (1 << 2) | kFlagDescriptor | kFlagUtf8;

// Only methods 0 and 8 are read; 99 is known so that it is reported as encryption.
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kAesMethod = 99;

constexpr uint16_t kExtraZip64 = 0x0001;
constexpr uint16_t kExtraUnicodePath = 0x7075;

// The systems whose file attributes this reader knows: the DOS attributes in
// the low byte, and for the Unix family the mode in the high 16 bits.
constexpr unsigned kHostDos = 0, kHostUnix = 3, kHostOs2 = 6, kHostNtfs = 10, kHostVfat = 14,
                   kHostMac = 19;
constexpr uint32_t kDosFolder = 0x10, kDosVolumeLabel = 0x08, kDosReparsePoint = 0x400;
// The mode's type bits, in octal. External attributes of 0x81A40000 have the mode 0x81A4, which is
// 0100644, and the mask leaves 0100000, a plain file.
constexpr uint32_t kModeType = 0170000, kModeFile = 0100000, kModeFolder = 0040000,
                   kModeLink = 0120000;

// Every length and offset of the archive is read through a cursor over a
// range of it: a read past the range's end fails, and the failure sticks, so
// a record is read whole and its cursor tested once.
class Cursor {
 public:
  // The end is cut to the size of the bytes, and a start beyond the end makes the cursor fail at
  // once. That keeps at_ <= end_ while ok_ holds, so the subtractions below cannot wrap.
  Cursor(const std::string& bytes, size_t begin, size_t end)
      : data_(bytes.data()), at_(begin), end_(std::min(end, bytes.size())) {
    ok_ = at_ <= end_;
  }
  bool Ok() const { return ok_; }
  size_t Offset() const { return at_; }
  size_t Left() const { return ok_ ? end_ - at_ : 0; }
  // Compares n with what is left rather than adding it to at_, which could overflow. Null means
  // failure only: taking 0 bytes from a good cursor gives a pointer, and callers that test the
  // result rely on this for empty fields and empty data.
  const unsigned char* Take(size_t n) {
    if (!ok_ || n > end_ - at_) {
      ok_ = false;
      return nullptr;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_) + at_;
    at_ += n;
    return p;
  }
  // Low byte first: the bytes 34 12 give 0x1234. A failed read gives 0, which can also be a real
  // value, so the caller has to ask Ok before using it.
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

// One entry as the central directory states it. Directory fills it, Check_Entry sets unicode_path
// and Local_Header sets data; the order in the list stays that of the directory.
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

bool Valid_Utf8(const std::string& s);

// Whether a reason may show the name's bytes as they are.
bool Utf8_Name(const Central& e) {
  // The mark alone is not enough: reasons are also given for names that were just refused, and
  // their bytes may be no UTF-8 at all.
  return ((e.flags & kFlagUtf8) != 0 || e.unicode_path) && Valid_Utf8(e.name);
}

// A name as a reason shows it: control characters, and bytes of a name that
// is no UTF-8, as \xNN.
std::string Shown_Name(const std::string& name, bool utf8) {
  std::string shown;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    // A line feed in a name is shown as \x0A, so that a name cannot break a message into lines.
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
    // The first byte gives the length and the top bits of the code. C0 and C1 could only begin
    // overlong forms, 80 to BF only continue a character, and F5 and above lead beyond U+10FFFF,
    // so all of these fall to the last branch.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, code = c & 0x07;
    } else {
      return false;
    }
    // Tested before the loop reads the bytes that follow.
    if (s.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each further byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
      code = code << 6 | (next & 0x3F);
    }
    // Catches what the first byte cannot rule out: E0 9F BF would be 0x7FF, which belongs in two
    // bytes, and C2 85 is the control character 0x85.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF) || (code >= 0x80 && code <= 0x9F)) {
      return false;
    }
    i += length;
  }
  return true;
}

bool Is_Letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Why `name` cannot name an entry of a package; empty when it can. The name
// must stay inside the folder it is unpacked in on every system, and name
// one thing only.
std::string Name_Fault(const std::string& name, bool utf8) {
  // Tested first, as the checks below read name[0] and name.back().
  if (name.empty()) return "an empty name";
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return "a control character in the name";
  }
  if (name.find('\\') != std::string::npos) {
    return "a backslash in the name (a zip separates folders with '/' only)";
  }
  if (name[0] == '/') return "an absolute name";
  // Comes before the general test for a colon, so that "C:x" gets the more exact reason.
  if (name.size() >= 2 && Is_Letter(name[0]) && name[1] == ':') return "a drive letter";
  if (name.find(':') != std::string::npos) {
    return "a colon in the name (on Windows it names a stream of another file)";
  }
  // A pure ASCII name needs no mark, as it reads the same with or without the UTF-8 flag.
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && !utf8) return "a name outside ASCII that the archive does not mark as UTF-8";
  if (!ascii && !Valid_Utf8(name))
    return "a name that is not valid UTF-8, or has a control character";
  const bool folder = name.back() == '/';
  // One '/' at the end marks a folder and is dropped before the split. "a/" leaves the part "a",
  // while "a//" leaves "a/", whose last part is empty and is refused.
  const std::string path = folder ? name.substr(0, name.size() - 1) : name;
  size_t start = 0;
  for (;;) {
    // For the last part, find gives npos and the minimum turns it into the end of the path.
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part.empty()) return "an empty folder name (\"//\") in the name";
    if (part == "..") return "a \"..\" component, which leads out of the folder";
    if (part == ".") return "a \".\" component";
    // Windows would open "a." as "a", so two different names could end up as one file.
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
    // The block's range is fixed before the Take below moves the main cursor past it; that Take
    // also checks that the stated length fits the field.
    Cursor block(extra, c.Offset(), c.Offset() + length);
    if (!c.Take(length)) return false;
    if (id == kExtraZip64) zip64 = true;
    // A Unicode path block has one version byte, four bytes of CRC and then the name: a length of
    // 12 leaves a name of 7 bytes. `unicode_crc` is set only by such a block, so it has a meaning
    // only when `unicode` is not empty.
    if (id == kExtraUnicodePath && length >= 5) {
      const unsigned char* version = block.Take(1);
      unicode_crc = block.U32();
      if (version != nullptr && *version == 1) unicode = block.Text(block.Left());
    }
  }
  // False when a stray byte or a cut-off block header is left at the end.
  return c.Ok();
}

// Unpacks `packed` (raw deflate) into exactly `size` bytes: the stream must
// end there and use up every packed byte.
bool Inflate(const unsigned char* packed, size_t packed_size, size_t size, std::string& out,
             std::string& why) {
  z_stream z{};
  // A negative window size tells zlib that the data is raw deflate, without the zlib header and
  // checksum, as a zip holds it.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    why = "zlib cannot start inflating";
    return false;
  }
  // The whole output is set aside at once, so `size` must have been held against the limits
  // before; Check_Entry does that.
  out.assign(size, '\0');
  unsigned char spare = 0;
  z.next_in = const_cast<unsigned char*>(packed);
  z.avail_in = static_cast<uInt>(packed_size);
  // zlib wants a real output address even when there is no room to write, so an entry of size 0
  // gets the spare byte.
  z.next_out = size > 0 ? reinterpret_cast<unsigned char*>(&out[0]) : &spare;
  z.avail_out = static_cast<uInt>(size);
  int result = inflate(&z, Z_FINISH);
  const size_t produced = size - z.avail_out;
  bool more = false;
  // The output can be full before zlib has read the mark that ends the stream. A second call with
  // room for one byte settles it: with a stated size of 10, an eleventh byte fills the spare one
  // and `more` is set, while a stream that ends there leaves it empty. `produced` was taken
  // before, so this call does not disturb it.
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
  // Reached on every path after inflateInit2 succeeded, so zlib's memory is always given back; the
  // output of a failed attempt is dropped.
  inflateEnd(&z);
  if (!ok) out.clear();
  return ok;
}

// Holds the archive by reference, so its bytes must outlive the Reader. The passes share end_,
// directory_, count_ and central_, and since nothing empties central_ again, a Reader is good for
// one Read.
class Reader {
 public:
  Reader(const std::string& bytes, const std::string& shown, const Zip_Limits& limits)
      : bytes_(bytes), shown_(platform::Quoted(shown)), limits_(limits) {}

  bool Read(std::vector<Zip_Entry>& entries, std::string& error) {
    entries.clear();
    std::vector<Zip_Entry> read;
    // The order is needed: Directory uses the bounds that End found, Local_Headers uses the
    // offsets that Directory read, and Unpack uses the data positions that Local_Headers set. No
    // entry is inflated before all headers have been checked.
    const bool ok = End() && Directory() && Names() && Local_Headers() && Unpack(read);
    if (!ok) {
      error = error_;
      return false;
    }
    entries = std::move(read);
    return true;
  }

 private:
  bool Fail(const std::string& reason) {
    error_ = shown_ + ": " + reason;
    return false;
  }
  bool Fail(const Central& e, const std::string& reason) {
    error_ = shown_ + ": entry \"" + Shown_Name(e.name, Utf8_Name(e)) + "\": " + reason;
    return false;
  }

  // The end record: the last 22 bytes and the archive's comment after them.
  // Exactly one place may hold one; several would be read differently by
  // different tools.
  bool End() {
    if (bytes_.size() > limits_.archive) {
      return Fail(platform::Format("%zu bytes, more than the %llu a package archive may have",
                                   bytes_.size(),
                                   static_cast<unsigned long long>(limits_.archive)));
    }
    if (bytes_.size() < kEndSize) return Fail("too short to be a zip archive");
    // The last place where an end record still fits, and the first one that a comment of the
    // greatest length can reach back to.
    const size_t last = bytes_.size() - kEndSize;
    const size_t first = last > kMaxComment ? last - kMaxComment : 0;
    size_t found = 0, count = 0;
    // The nearest end signature to the end whose comment does not fit, for
    // the reason when none does.
    const char* misfit = nullptr;
    // Runs from last down to first, both included, and compares before it counts down, so it ends
    // properly when first is 0. An archive of 22 bytes has last and first at 0 and tries offset 0
    // once.
    for (size_t at = last + 1; at-- > first;) {
      Cursor c(bytes_, at, bytes_.size());
      if (c.U32() != kEndSignature) continue;
      // Steps over the fields between signature and comment length: 4 + 16 + 2 make the 22 bytes
      // of the record.
      c.Take(16);
      const uint16_t comment = c.U16();
      // Only a record whose comment ends exactly at the archive's end counts, so a signature that
      // merely occurs in other bytes is normally passed over.
      if (at + kEndSize + comment == bytes_.size()) {
        found = at;
        ++count;
      } else if (misfit == nullptr) {
        misfit = at + kEndSize + comment > bytes_.size()
                     ? "its end record's comment is cut short"
                     : "bytes follow its end record, which no zip archive has";
      }
    }
    if (count == 0) {
      return Fail(misfit != nullptr ? misfit
                                    : "no end record: it is not a zip archive, or it is cut short");
    }
    if (count > 1) return Fail("it has more than one end record; tools would read it differently");
    end_ = found;
    Cursor c(bytes_, found + 4, bytes_.size());
    const uint16_t disk = c.U16();
    const uint16_t directory_disk = c.U16();
    const uint16_t here = c.U16();
    const uint16_t total = c.U16();
    const uint32_t size = c.U32();
    const uint32_t offset = c.U32();
    if (!c.Ok()) return Fail("its end record is cut short");
    // The zip64 locator stands right before the end record. Without room for it the range is empty
    // and is not read.
    Cursor locator(bytes_, found >= kLocatorSize ? found - kLocatorSize : found, found);
    // A field with all its bits set says that the real value is in a zip64 record, so it must not
    // be used as a number.
    if (here == 0xFFFF || total == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF ||
        (found >= kLocatorSize && locator.U32() == kZip64LocatorSignature)) {
      return Fail("a zip64 archive; a package is a plain zip archive");
    }
    if (disk != 0 || directory_disk != 0 || here != total) {
      return Fail("an archive that spans several disks");
    }
    // Added in 64 bits, as two 32-bit values could wrap. Together with the next test, this leaves
    // only a directory that ends exactly where the end record begins.
    if (static_cast<uint64_t>(offset) + size > found) {
      return Fail("its central directory runs past its end record");
    }
    if (static_cast<uint64_t>(offset) + size < found) {
      return Fail(platform::Format("%llu bytes between its central directory and its end record",
                                   static_cast<unsigned long long>(found - offset - size)));
    }
    // An entry takes at least 46 bytes, so 3 entries need 138. This holds the count against real
    // bytes before Directory reserves room for it.
    if (static_cast<uint64_t>(total) * kCentralSize > size) {
      return Fail(platform::Format("its central directory is too short for its %u entries", total));
    }
    directory_ = offset;
    count_ = total;
    return true;
  }

  bool Directory() {
    // The reads follow the layout of the record, so fields that are not used must still be read to
    // keep the later ones in place.
    Cursor c(bytes_, directory_, end_);
    central_.reserve(count_);
    uint64_t total = 0;
    for (size_t i = 0; i < count_; ++i) {
      Central e;
      const uint32_t signature = c.U32();
      e.made_by = c.U16();
      c.U16();  // the version needed to extract
      e.flags = c.U16();
      e.method = c.U16();
      c.U32();  // time and date
      e.crc = c.U32();
      e.packed = c.U32();
      e.size = c.U32();
      const uint16_t name_length = c.U16();
      const uint16_t extra_length = c.U16();
      const uint16_t comment_length = c.U16();
      e.disk = c.U16();
      c.U16();  // internal attributes
      e.external = c.U32();
      e.offset = c.U32();
      e.name = c.Text(name_length);
      e.extra = c.Text(extra_length);
      c.Take(comment_length);
      // Tested before the signature, as a read past the end gives zeros that would look like a
      // damaged entry.
      if (!c.Ok()) {
        return Fail(platform::Format("its central directory is cut short at entry %zu", i + 1));
      }
      if (signature != kCentralSignature) {
        return Fail(platform::Format("entry %zu of its central directory is damaged", i + 1));
      }
      // The name alone decides whether an entry is a folder; Check_Type then refuses attributes
      // that contradict it.
      e.folder = !e.name.empty() && e.name.back() == '/';
      if (!Check_Entry(e, total)) return false;
      central_.push_back(std::move(e));
    }
    // Bytes left over would mean that the count and the directory's size disagree.
    if (c.Left() > 0) {
      return Fail(platform::Format("its central directory holds %zu bytes beyond its %zu entries",
                                   c.Left(), count_));
    }
    return true;
  }

  // What the central directory says of one entry, checked before anything
  // is unpacked. `total` adds up the entries' unpacked sizes.
  bool Check_Entry(Central& e, uint64_t& total) {
    bool zip64 = false;
    std::string unicode;
    uint32_t unicode_crc = 0;
    if (!Read_Extra(e.extra, zip64, unicode, unicode_crc)) {
      return Fail(e, "its extra field in the central directory is damaged");
    }
    const bool utf8 = (e.flags & kFlagUtf8) != 0;
    std::string fault = Name_Fault(e.name, utf8);
    // A name outside ASCII is taken without the UTF-8 flag when a Unicode
    // path block gives the very same bytes as UTF-8, as Info-ZIP writes it.
    if (!fault.empty() && !utf8 && !unicode.empty() && unicode == e.name &&
        unicode_crc == crc32(0, reinterpret_cast<const Bytef*>(e.name.data()),
                             static_cast<uInt>(e.name.size()))) {
      // The name is tested again as UTF-8, so any other fault it has is still found, and
      // unicode_path is set only when none is left.
      fault = Name_Fault(e.name, true);
      e.unicode_path = fault.empty();
    }
    if (!fault.empty()) return Fail(e, fault);
    if ((e.flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagMaskedHeaders)) != 0 ||
        e.method == kAesMethod) {
      return Fail(e, "encrypted; a package is not");
    }
    if ((e.flags & ~kFlagsRead) != 0) {
      return Fail(e, platform::Format("flags 0x%04X that this reader does not know", e.flags));
    }
    // As in the end record, fields with all their bits set send the reader to a zip64 block.
    if (zip64 || e.packed == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.offset == 0xFFFFFFFF ||
        e.disk == 0xFFFF) {
      return Fail(e, "a zip64 entry; a package is a plain zip archive");
    }
    if (e.disk != 0) return Fail(e, "on another disk; a package is one archive");
    if (e.method != kStored && e.method != kDeflated) {
      return Fail(e, platform::Format("compressed with method %u; only stored (0) and deflated (8) "
                                      "entries are read",
                                      e.method));
    }
    if (!Check_Type(e)) return false;
    // A deflated folder may have packed bytes, since even an empty deflate stream takes some; a
    // stored one may not.
    if (e.folder && (e.size != 0 || (e.method == kStored && e.packed != 0))) {
      return Fail(e, "a folder entry with contents");
    }
    if (e.method == kStored && e.packed != e.size) {
      return Fail(e, platform::Format("stored, but its packed size %u is not its size %u", e.packed,
                                      e.size));
    }
    // Has to come before unpacking, which sets aside the stated size in memory.
    if (e.size > limits_.file) {
      return Fail(e, platform::Format("it unpacks to %u bytes, more than the %llu a package file "
                                      "may have",
                                      e.size, static_cast<unsigned long long>(limits_.file)));
    }
    // Sizes up to the floor are exempt from the ratio. Above it, a ratio limit of 100 would let
    // 1000 packed bytes state at most 100000, and an entry with no packed bytes is refused. The
    // product is made in 64 bits.
    if (e.size > limits_.ratio_floor &&
        static_cast<uint64_t>(e.size) > limits_.ratio * static_cast<uint64_t>(e.packed)) {
      return Fail(
          e, platform::Format("%u bytes packed into %u, more than %llu to 1; no package "
                              "file packs that tight",
                              e.size, e.packed, static_cast<unsigned long long>(limits_.ratio)));
    }
    // The sum cannot overflow: at most 65535 entries add 32-bit sizes to a 64-bit total.
    total += e.size;
    if (total > limits_.total) {
      return Fail(e, platform::Format("with it the entries unpack to more than the %llu bytes a "
                                      "package may have",
                                      static_cast<unsigned long long>(limits_.total)));
    }
    return true;
  }

  // Plain files and folders only, by what the system that made the archive
  // records of them.
  bool Check_Type(const Central& e) {
    // The high byte names the system and the low one a version: 0x031E gives 3, the Unix family.
    const unsigned host = e.made_by >> 8;
    if (host != kHostDos && host != kHostUnix && host != kHostOs2 && host != kHostNtfs &&
        host != kHostVfat && host != kHostMac) {
      return Fail(e, platform::Format("made on a system (%u) whose file types this reader does "
                                      "not know",
                                      host));
    }
    // These DOS attributes are tested whatever the system, before the mode is looked at for those
    // that have one.
    if ((e.external & kDosReparsePoint) != 0) return Fail(e, "a link (a reparse point)");
    if ((e.external & kDosVolumeLabel) != 0) return Fail(e, "a volume label, not a file");
    if ((e.external & kDosFolder) != 0 && !e.folder) {
      return Fail(e, "a folder whose name does not end with '/'");
    }
    if (host == kHostUnix || host == kHostMac) {
      const uint32_t type = (e.external >> 16) & kModeType;
      if (type == kModeLink) return Fail(e, "a symbolic link; a package holds plain files only");
      // A type of 0 means that no type was recorded; the name then decides alone.
      if (type != 0 && type != kModeFile && type != kModeFolder) {
        return Fail(e, "a device, FIFO or socket; a package holds plain files only");
      }
      if (type == kModeFolder && !e.folder) {
        return Fail(e, "a folder whose name does not end with '/'");
      }
      if (type == kModeFile && e.folder) return Fail(e, "a file whose name ends with '/'");
    }
    return true;
  }

  // Every name once, also without regard to case, and no name both a file
  // and a folder (given as an entry, or as the folder of another entry).
  bool Names() {
    // Sorted by folded name (then by entry), so that names given twice lie
    // side by side and the names inside a folder follow its name: nothing is
    // kept per folder, whatever the names.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(central_.size());
    for (size_t i = 0; i < central_.size(); ++i)
      keys.emplace_back(platform::Ascii_Lower(central_[i].name), i);
    std::sort(keys.begin(), keys.end());
    // The first entry in the directory's order that repeats an earlier name.
    size_t twice = central_.size(), first = 0;
    for (size_t k = 1; k < keys.size(); ++k) {
      // Equal names stand in the order of their entries, so keys[k] is the later one of the pair.
      // Keeping the smallest such index reports the first repeat in the archive, whatever the sort
      // did.
      if (keys[k].first == keys[k - 1].first && keys[k].second < twice) {
        twice = keys[k].second;
        first = keys[k - 1].second;
      }
    }
    if (twice < central_.size()) {
      const Central& e = central_[twice];
      const Central& earlier = central_[first];
      return Fail(e, earlier.name == e.name
                         ? std::string("given twice")
                         : "the same name as \"" + Shown_Name(earlier.name, Utf8_Name(earlier)) +
                               "\" but for case");
    }
    for (const Central& e : central_) {
      if (e.folder) continue;
      // Looks for the first key not below the file's name with '/' added: for the files "a" and
      // "a/b" it finds "a/b". The key after the file's own would not do, as "a-b" sorts between
      // "a" and "a/b". The index 0 in the pair makes an entry named just "a/" found as well.
      const std::string inside = platform::Ascii_Lower(e.name) + "/";
      const auto next =
          std::lower_bound(keys.begin(), keys.end(), std::make_pair(inside, size_t{0}));
      if (next != keys.end() && next->first.compare(0, inside.size(), inside) == 0) {
        return Fail(e, "a file and a folder of the same name");
      }
    }
    return true;
  }

  // Each local header agrees with the central directory, and the entries
  // fill the archive up to the central directory one after the other.
  bool Local_Headers() {
    // Indices are sorted rather than the entries, so the result keeps the directory's order. Of
    // two entries with the same offset, the later one in the directory is reported as overlapping.
    std::vector<size_t> order(central_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return central_[a].offset < central_[b].offset; });
    // Starting at 0 means that nothing may precede the first entry. If that one takes 100 bytes,
    // the second must begin at 100 exactly.
    size_t expected = 0;
    for (const size_t i : order) {
      Central& e = central_[i];
      if (e.offset < expected) return Fail(e, "its bytes overlap those of another entry");
      if (e.offset > expected) {
        return Fail(
            e, platform::Format("%zu bytes before it belong to no entry", e.offset - expected));
      }
      size_t next = 0;
      if (!Local_Header(e, next)) return false;
      expected = next;
    }
    // Local_Header reads no further than directory_, so `expected` is not above it and the
    // difference cannot wrap.
    if (expected != directory_) {
      return Fail(
          platform::Format("%zu bytes between its last entry and its central directory "
                           "belong to no entry",
                           directory_ - expected));
    }
    return true;
  }

  bool Local_Header(Central& e, size_t& next) {
    // The range ends at the central directory, so neither a header nor its data can reach into it.
    Cursor c(bytes_, e.offset, directory_);
    const uint32_t signature = c.U32();
    c.U16();  // the version needed to extract
    const uint16_t flags = c.U16();
    const uint16_t method = c.U16();
    c.U32();  // time and date
    const uint32_t crc = c.U32();
    const uint32_t packed = c.U32();
    const uint32_t size = c.U32();
    const uint16_t name_length = c.U16();
    const uint16_t extra_length = c.U16();
    const std::string name = c.Text(name_length);
    const std::string extra = c.Text(extra_length);
    if (!c.Ok()) return Fail(e, "its local header runs into the central directory");
    if (signature != kLocalSignature) {
      return Fail(e, platform::Format("no local header at offset %u", e.offset));
    }
    if (name != e.name) {
      return Fail(e, "its local header names it \"" +
                         Shown_Name(name, Utf8_Name(e) && Valid_Utf8(name)) + "\"");
    }
    if (flags != e.flags) {
      return Fail(e, platform::Format("its local header has flags 0x%04X, the central directory "
                                      "0x%04X",
                                      flags, e.flags));
    }
    if (method != e.method) {
      return Fail(e, platform::Format("its local header has method %u, the central directory %u",
                                      method, e.method));
    }
    // With a data descriptor the local header may leave CRC and sizes 0.
    const bool later = (flags & kFlagDescriptor) != 0;
    // Zero is excused only when a descriptor follows; any other value must agree with the central
    // directory even then.
    const auto differs = [later](uint32_t local, uint32_t central) {
      return local != central && !(later && local == 0);
    };
    if (differs(crc, e.crc)) {
      return Fail(e, platform::Format("its local header has CRC %08X, the central directory %08X",
                                      crc, e.crc));
    }
    if (differs(packed, e.packed) || differs(size, e.size)) {
      return Fail(e, platform::Format("its local header has sizes %u and %u, the central "
                                      "directory %u and %u",
                                      packed, size, e.packed, e.size));
    }
    bool zip64 = false;
    std::string unicode;
    uint32_t unicode_crc = 0;
    // The two extra fields of an entry may differ; the local one is checked only for its form and
    // for a zip64 block.
    if (!Read_Extra(extra, zip64, unicode, unicode_crc)) {
      return Fail(e, "its extra field in the local header is damaged");
    }
    if (zip64) return Fail(e, "a zip64 entry; a package is a plain zip archive");
    e.data = c.Offset();
    // The 0 bytes of an empty entry pass, as Take then still gives a pointer.
    if (!c.Take(e.packed)) return Fail(e, "its data runs into the central directory");
    if (later) {
      // The descriptor: CRC and sizes, with or without its signature.
      Cursor signed_form(bytes_, c.Offset(), directory_);
      // The signature is optional, so both forms are tried: 16 bytes with it, 12 without. A CRC
      // that happens to equal the signature fails the first form and can still match the second.
      // Whichever form matches tells where the next entry must begin.
      const bool has_signature = signed_form.U32() == kDescriptorSignature;
      const bool matches_signed = has_signature && signed_form.U32() == e.crc &&
                                  signed_form.U32() == e.packed && signed_form.U32() == e.size &&
                                  signed_form.Ok();
      Cursor plain(bytes_, c.Offset(), directory_);
      const bool matches_plain =
          plain.U32() == e.crc && plain.U32() == e.packed && plain.U32() == e.size && plain.Ok();
      if (matches_signed) {
        next = signed_form.Offset();
      } else if (matches_plain) {
        next = plain.Offset();
      } else {
        return Fail(e, "its data descriptor is missing or disagrees with the central directory");
      }
    } else {
      next = c.Offset();
    }
    return true;
  }

  bool Unpack(std::vector<Zip_Entry>& entries) {
    entries.reserve(central_.size());
    for (const Central& e : central_) {
      Zip_Entry entry;
      entry.name = e.name;
      entry.folder = e.folder;
      // Local_Header has already checked this range, so the Take serves to get the pointer.
      Cursor c(bytes_, e.data, directory_);
      const unsigned char* packed = c.Take(e.packed);
      if (packed == nullptr) return Fail(e, "its data runs into the central directory");
      if (e.method == kStored) {
        entry.bytes.assign(reinterpret_cast<const char*>(packed), e.packed);
      } else {
        std::string why;
        // On success the output has exactly the stated size, which is what the limits were checked
        // against.
        if (!Inflate(packed, e.packed, e.size, entry.bytes, why)) return Fail(e, why);
      }
      // Taken over the unpacked bytes for stored and deflated entries alike; for an empty one it
      // is 0.
      const uint32_t crc =
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()),
                                      static_cast<uInt>(entry.bytes.size())));
      if (crc != e.crc) {
        return Fail(
            e, platform::Format("its CRC is %08X, not the %08X the archive states", crc, e.crc));
      }
      if (e.folder) entry.bytes.clear();
      entries.push_back(std::move(entry));
    }
    return true;
  }

  // Only referred to, while the limits and the quoted name are copied.
  const std::string& bytes_;
  const std::string shown_;
  const Zip_Limits limits_;
  std::string error_;
  // end_ is where the end record begins and bounds the central directory; directory_ is where that
  // begins and bounds the entries' data. All three are set by End.
  size_t end_ = 0, directory_ = 0, count_ = 0;
  std::vector<Central> central_;
};

}  // namespace

// `shown` appears only in messages. Each call has its own Reader, so nothing carries over from one
// archive to the next.
bool Read_Zip(const std::string& bytes, const std::string& shown, const Zip_Limits& limits,
              std::vector<Zip_Entry>& entries, std::string& error) {
  return Reader(bytes, shown, limits).Read(entries, error);
}

bool Read_Zip_File(const std::string& path, const Zip_Limits& limits,
                   std::vector<Zip_Entry>& entries, std::string& error) {
  // Emptied at once, so that a file that cannot be opened or read leaves no entries of an earlier
  // call.
  entries.clear();
  platform::File file = platform::File::Open_Read(path);
  if (!file.Is_Open()) {
    error = platform::Error();
    return false;
  }
  const int64_t size = file.Size();
  if (size < 0) {
    error = platform::Quoted(path) + ": cannot tell its size: " + platform::Error();
    return false;
  }
  // Tested before the buffer is made, so an oversized file costs no memory.
  if (static_cast<uint64_t>(size) > limits.archive) {
    error = platform::Format("\"%s\": %lld bytes, more than the %llu a package archive may have",
                             path.c_str(), static_cast<long long>(size),
                             static_cast<unsigned long long>(limits.archive));
    return false;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t got = 0;
  // A read may give fewer bytes than asked for, so it is repeated from where it stopped. A read of
  // 0 bytes ends the loop, and the comparison below then reports the file as not read whole.
  while (got < bytes.size()) {
    const size_t n = file.Read_At(static_cast<int64_t>(got), &bytes[got], bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  if (got != bytes.size()) {
    error = platform::Quoted(path) + ": cannot be read whole: " + platform::Error();
    return false;
  }
  return Read_Zip(bytes, path, limits, entries, error);
}

// Looks at the first four bytes only: 'P' 'K' 3 4 begins an entry, and 'P' 'K' 5 6 the end record
// of an archive without entries. True tells what the file claims to be, not that Read_Zip_File
// will accept it. A file that is shorter or cannot be opened gives false.
bool Is_Zip_File(const std::string& path) {
  const platform::File file = platform::File::Open_Read(path);
  unsigned char start[4] = {};
  if (!file.Is_Open() || file.Read_At(0, start, sizeof start) != sizeof start) return false;
  return start[0] == 'P' && start[1] == 'K' &&
         ((start[2] == 3 && start[3] == 4) || (start[2] == 5 && start[3] == 6));
}

}  // namespace package
