// Package archives: the input is read as a zip archive. An accepted archive
// gives what a plain walk of its bytes finds: each entry's name, its bytes
// as stored or as zlib inflates them on its own, its CRC recomputed, and its
// name passing the name rules, given once without regard to case and never
// both a file and a folder; sizes within the bounds. A refused one gives its
// reason and no entry. The reader allocates no more than the archive, its
// bounds and its names call for, and loading the archive as a package
// leaves nothing in the temporary folder. Each input is also read once
// repaired: every local header given its central record's name, flags,
// method, CRC and sizes, and each CRC made that of the entry's data, so that
// a change of a name or of the data reaches the checks behind those.
#include <sanitizer/allocator_interface.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "fuzz/support.h"
#include "package/package.h"
#include "package/zip.h"
#include "platform/ascii.h"

namespace {

// Live bytes allocated while a call is watched, and their peak.
bool watching = false;
int64_t live = 0, peak = 0;

void On_Malloc(const volatile void*, size_t size) {
  if (!watching) return;
  live += static_cast<int64_t>(size);
  peak = std::max(peak, live);
}

void On_Free(const volatile void* p) {
  if (watching && p != nullptr) live -= static_cast<int64_t>(__sanitizer_get_allocated_size(p));
}

// Small bounds, so that a run stays fast; the package's own are larger.
package::Zip_Limits Limits() {
  package::Zip_Limits limits;
  limits.archive = 1 << 20;
  limits.file = 64 << 10;
  limits.total = 256 << 10;
  limits.ratio = 100;
  limits.ratio_floor = 4 << 10;
  return limits;
}

// Little-endian fields of the input; an accepted archive has every field it
// names inside it.
struct Bytes {
  const std::string& s;
  uint32_t U16(size_t at) const {
    fuzz::Check(at + 2 <= s.size(), "an accepted archive whose fields lie outside it");
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
  }
  uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  std::string Text(size_t at, size_t n) const {
    fuzz::Check(at + n <= s.size(), "an accepted archive whose data lies outside it");
    return s.substr(at, n);
  }
};

// The name rules, written out once more: a relative name of plain
// components, no backslash, colon or control character.
bool Name_Ok(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\' || c == ':') return false;
  }
  const std::string path = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == ".." || part.back() == '.' || part.back() == ' ') {
      return false;
    }
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string Inflated(const std::string& packed, size_t size) {
  std::string out(size + 1, '\0');
  z_stream z{};
  fuzz::Check(inflateInit2(&z, -MAX_WBITS) == Z_OK, "zlib does not start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  fuzz::Check(result == Z_STREAM_END && z.avail_in == 0,
              "an accepted deflated entry that zlib alone does not inflate whole");
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

void Check_Accepted(const std::string& input, const std::vector<package::Zip_Entry>& entries,
                    const package::Zip_Limits& limits) {
  const Bytes b{input};
  // The end record: the one whose comment reaches the end of the input.
  size_t end = std::string::npos;
  for (size_t comment = 0; comment <= 0xFFFF && comment + 22 <= input.size(); ++comment) {
    const size_t at = input.size() - 22 - comment;
    if (b.U32(at) == 0x06054b50 && b.U16(at + 20) == comment) {
      fuzz::Check(end == std::string::npos, "an accepted archive with two end records");
      end = at;
    }
  }
  fuzz::Check(end != std::string::npos, "an accepted archive without an end record");
  fuzz::Check(entries.size() == b.U16(end + 10), "an entry count other than the end record's");
  size_t at = b.U32(end + 16);
  uint64_t total = 0;
  std::set<std::string> folded;
  for (const package::Zip_Entry& entry : entries) {
    fuzz::Check(b.U32(at) == 0x02014b50, "an accepted entry without its directory record");
    const uint32_t method = b.U16(at + 10), crc = b.U32(at + 16), packed = b.U32(at + 20),
                   size = b.U32(at + 24), name_length = b.U16(at + 28),
                   extra_length = b.U16(at + 30), comment_length = b.U16(at + 32),
                   local = b.U32(at + 42);
    const std::string name = b.Text(at + 46, name_length);
    at += 46 + name_length + extra_length + comment_length;
    fuzz::Check(entry.name == name, "an entry named otherwise than in the directory");
    fuzz::Check(Name_Ok(name), "an accepted name that breaks the name rules");
    fuzz::Check(entry.folder == (name.back() == '/'), "a folder that the name does not end so");
    fuzz::Check(folded.insert(platform::Ascii_Lower(name)).second,
                "a name accepted twice, also in another case");
    fuzz::Check(b.U32(local) == 0x04034b50, "an accepted entry without its local header");
    const std::string raw = b.Text(local + 30 + b.U16(local + 26) + b.U16(local + 28), packed);
    const std::string data = method == 0 ? raw : Inflated(raw, size);
    fuzz::Check(method == 0 || method == 8, "an entry of another method accepted");
    fuzz::Check(data.size() == size && size <= limits.file, "an entry of another size accepted");
    fuzz::Check(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                            static_cast<uInt>(data.size()))) == crc,
                "an entry accepted with a CRC that is not its own");
    fuzz::Check(entry.bytes == (entry.folder ? std::string() : data),
                "an entry whose bytes are not its data");
    total += size;
  }
  fuzz::Check(total <= limits.total, "entries accepted beyond the total bound");
  for (const package::Zip_Entry& entry : entries) {
    if (entry.folder) continue;
    const std::string inside = platform::Ascii_Lower(entry.name) + "/";
    const auto next = folded.lower_bound(inside);
    fuzz::Check(next == folded.end() || next->compare(0, inside.size(), inside) != 0,
                "a name accepted as a file and a folder");
  }
}

void Put_U32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// The input with its local headers made to agree with the central directory
// and its CRCs made right, where its records can be found; else as it is.
std::string Repaired(const std::string& input) {
  std::string out = input;
  const auto u16 = [&](size_t at) -> uint32_t {
    return at + 2 <= out.size()
               ? static_cast<unsigned char>(out[at]) | static_cast<unsigned char>(out[at + 1]) << 8
               : 0;
  };
  const auto u32 = [&](size_t at) -> uint32_t { return u16(at) | u16(at + 2) << 16; };
  if (out.size() < 22) return out;
  size_t end = out.size() - 22;
  while (end > 0 && u32(end) != 0x06054b50) --end;
  if (u32(end) != 0x06054b50) return out;
  size_t at = u32(end + 16);
  for (uint32_t i = 0; i < u16(end + 10) && u32(at) == 0x02014b50 && at + 46 <= out.size(); ++i) {
    const uint32_t name_length = u16(at + 28), method = u16(at + 10), packed = u32(at + 20);
    const size_t local = u32(at + 42), next = at + 46 + name_length + u16(at + 30) + u16(at + 32);
    if (next > out.size()) break;
    if (local + 30 <= out.size() && u32(local) == 0x04034b50 && u16(local + 26) == name_length &&
        local + 30 + name_length <= out.size()) {
      const size_t data = local + 30 + name_length + u16(local + 28);
      if (data + packed <= out.size()) {
        const std::string raw = out.substr(data, packed);
        std::string bytes = raw;
        if (method == 8) {
          bytes.assign(u32(at + 24) <= (1u << 20) ? u32(at + 24) : 0, '\0');
          z_stream z{};
          inflateInit2(&z, -MAX_WBITS);
          z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
          z.avail_in = static_cast<uInt>(raw.size());
          z.next_out = reinterpret_cast<Bytef*>(&bytes[0]);
          z.avail_out = static_cast<uInt>(bytes.size());
          inflate(&z, Z_FINISH);
          bytes.resize(z.total_out);
          inflateEnd(&z);
        }
        Put_U32(out, at + 16,
                static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                            static_cast<uInt>(bytes.size()))));
      }
      out.replace(local + 6, 20, out, at + 8, 20);  // flags, method, time, CRC, sizes
      out.replace(local + 30, name_length, out, at + 46, name_length);
    }
    at = next;
  }
  return out;
}

bool Empty_Folder(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_empty(path, ignored);
}

void Check_Archive(const std::string& input) {
  const size_t size = input.size();
  const package::Zip_Limits limits = Limits();
  std::vector<package::Zip_Entry> entries;
  std::string error;
  live = peak = 0;
  watching = true;
  const bool accepted = package::Read_Zip(input, "fuzz.zip", limits, entries, error);
  watching = false;
  fuzz::Check(static_cast<uint64_t>(peak) <= 16 * size + limits.total + (1 << 20),
              "the reader allocates beyond its bound");
  if (accepted) {
    Check_Accepted(input, entries, limits);
  } else {
    fuzz::Check(entries.empty(), "a refused archive gives entries");
    fuzz::Check(error.rfind("\"fuzz.zip\": ", 0) == 0 && error.size() > 12,
                "a refusal that does not name the archive");
  }

  // As a package: what the reader took under these bounds it takes under the
  // package's, and nothing is left in the temporary folder either way.
  const std::string path = fuzz::Path("package.zip");
  fuzz::Write(path, input);
  package::Package loaded;
  std::string why;
  const bool loads = package::Load_Package(path, loaded, why);
  fuzz::Check(loads || !why.empty(), "a package refused without a reason");
  fuzz::Check(!accepted || why.rfind("\"" + path + "\": ", 0) != 0,
              "the package's bounds refuse an archive that tighter ones take");
  fuzz::Check(Empty_Folder(fuzz::Path("temp")), "loading a package leaves files in TEMP");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(On_Malloc, On_Free) != 0;
  fuzz::Check(hooked, "the allocation hooks are not installed");
  const std::string input(reinterpret_cast<const char*>(data), size);
  Check_Archive(input);
  const std::string repaired = Repaired(input);
  if (repaired != input) Check_Archive(repaired);
  return 0;
}
