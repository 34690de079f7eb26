// Facility lookup: a byte search of the scenery library for the ID and a
// backward read of the name in front of it.
#include "gsl/toolkit/lookup.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/toolkit/container.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"

namespace gsl {

namespace {
constexpr int64_t kSearchStart = 64;  // bytes before the data area are never examined
constexpr size_t kBlock = 1 << 18;

// The first occurrence of `needle` (`m` bytes) in `hay` from `i` on, one
// position at a time: for the last few bytes of a block.
const char* Plain_Search(const char* hay, size_t n, size_t i, const char* needle, size_t m) {
  for (; i + m <= n; ++i) {
    if (hay[i] == needle[0] && memcmp(hay + i + 1, needle + 1, m - 1) == 0) return hay + i;
  }
  return nullptr;
}

// The first occurrence of `needle` in `hay`, a vector of positions at a
// time: the positions where the needle's first, next to last and last bytes
// match are kept, and those are checked against every other byte of the
// needle the same way, so that the work per byte stays the same whatever the
// data and the needle share. `m` >= 3. The body serves each vector width:
// LOAD, SPLAT and EQUAL (a bit mask of the bytes that are equal) are its.
#define GSL_VECTOR_SEARCH(WIDTH, LOAD, SPLAT, EQUAL)                     \
  size_t i = 0;                                                          \
  for (; i + m - 1 + (WIDTH) <= n; i += (WIDTH)) {                       \
    uint32_t mask = EQUAL(LOAD(hay + i), SPLAT(needle[0])) &             \
                    EQUAL(LOAD(hay + i + m - 2), SPLAT(needle[m - 2])) & \
                    EQUAL(LOAD(hay + i + m - 1), SPLAT(needle[m - 1]));  \
    for (size_t j = 1; mask != 0 && j + 2 < m; ++j) {                    \
      mask &= EQUAL(LOAD(hay + i + j), SPLAT(needle[j]));                \
    }                                                                    \
    if (mask != 0) return hay + i + __builtin_ctz(mask);                 \
  }                                                                      \
  return Plain_Search(hay, n, i, needle, m);

#if defined(__SSE2__)
#define GSL_LOAD_128(p) _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
#define GSL_SPLAT_128(c) _mm_set1_epi8(c)
#define GSL_EQUAL_128(a, b) static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))
const char* Sse2_Search(const char* hay, size_t n, const char* needle, size_t m) {
  GSL_VECTOR_SEARCH(16, GSL_LOAD_128, GSL_SPLAT_128, GSL_EQUAL_128)
}

#if defined(__GNUC__) && defined(__x86_64__)
#define GSL_HAVE_AVX2 1
#define GSL_LOAD_256(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
#define GSL_SPLAT_256(c) _mm256_set1_epi8(c)
#define GSL_EQUAL_256(a, b) static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)))
__attribute__((target("avx2"))) const char* Avx2_Search(const char* hay, size_t n,
                                                        const char* needle, size_t m) {
  GSL_VECTOR_SEARCH(32, GSL_LOAD_256, GSL_SPLAT_256, GSL_EQUAL_256)
}

bool Has_Avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif
#endif

// The first occurrence of `needle` in `hay`; null when there is none.
const char* Search(const char* hay, size_t n, const std::string& needle) {
  const size_t m = needle.size();
  if (n < m) return nullptr;
#if defined(__SSE2__)
  if (m >= 3) {
#if defined(GSL_HAVE_AVX2)
    if (Has_Avx2()) return Avx2_Search(hay, n, needle.data(), m);
#endif
    return Sse2_Search(hay, n, needle.data(), m);
  }
#endif
  return Plain_Search(hay, n, 0, needle.data(), m);
}
}  // namespace

int64_t Find_Facility_ID(const std::string& library, const std::string& id) {
  if (id.empty()) return kNotFound;
  return Find_Facility_ID(platform::File::Open_Read(library), id);
}

int64_t Find_Facility_ID(const platform::File& file, const std::string& id) {
  if (id.empty() || !file.Is_Open()) return kNotFound;
  const std::string needle = id + '\0';
  // Each block is read straight into the buffer behind the last
  // needle.size() - 1 bytes of the one before, so that an occurrence across
  // two blocks is found.
  const size_t keep = needle.size() - 1;
  std::vector<char> buffer(keep + kBlock);
  size_t held = 0;                // bytes of the previous block kept at the front
  int64_t offset = kSearchStart;  // file offset of the next block
  for (;;) {
    const size_t got = file.Read_At(offset, buffer.data() + held, kBlock);
    if (got == 0) return kNotFound;
    const size_t n = held + got;
    const char* at = Search(buffer.data(), n, needle);
    const int64_t buffer_start = offset - static_cast<int64_t>(held);
    if (at != nullptr) return buffer_start + (at - buffer.data());
    offset += static_cast<int64_t>(got);
    held = n < keep ? n : keep;
    memmove(buffer.data(), buffer.data() + n - held, held);
  }
}

namespace {
// The last min(k, 8) bytes before `end` as a number, the first of them in
// its lowest byte.
uint64_t Tail_Bytes(const char* end, size_t k) {
  uint64_t value = 0;
  for (size_t i = 1; i <= std::min<size_t>(k, 8); ++i) {
    value = value << 8 | static_cast<unsigned char>(end[-static_cast<ptrdiff_t>(i)]);
  }
  return value;
}
// The eight bytes at `p`, the first in the lowest byte.
uint64_t Load_U64_LE(const char* p) {
  uint64_t value = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(&value, p, 8);
#else
  for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(p[i]);
#endif
  return value;
}
// A filter of what the IDs end with: a bit per hash of an ID's length and
// its last eight bytes (or fewer).
constexpr int kFilterBits = 18;
size_t Filter_Bit(uint64_t tail, size_t length) {
  const uint64_t h = (tail ^ (uint64_t{length} << 56)) * 0x9E3779B97F4A7C15u;
  return static_cast<size_t>(h >> (64 - kFilterBits));
}
}  // namespace

std::vector<bool> Find_Facility_IDs(const platform::File& file,
                                    const std::vector<std::string>& ids) {
  std::vector<bool> found(ids.size(), false);
  // The IDs by their text, the lengths there are, and the filter of their
  // ends: a run of bytes that ends in no ID's last bytes is passed over
  // after a look at the filter, so that the search keeps pace with the read
  // whatever the IDs share.
  std::unordered_map<std::string, std::vector<size_t>> wanted;
  std::vector<size_t> lengths;
  std::vector<uint64_t> filter((size_t{1} << kFilterBits) / 64, 0);
  size_t longest = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    if (id.empty() || id.find('\0') != std::string::npos) continue;
    wanted[id].push_back(i);
    if (std::find(lengths.begin(), lengths.end(), id.size()) == lengths.end()) {
      lengths.push_back(id.size());
    }
    longest = std::max(longest, id.size());
    const size_t bit = Filter_Bit(Tail_Bytes(id.data() + id.size(), id.size()), id.size());
    filter[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  std::sort(lengths.begin(), lengths.end());
  size_t left = wanted.size();
  if (left == 0 || !file.Is_Open()) return found;
  // An ID followed by its zero ends at a zero byte whose byte before is
  // not zero. Each block is read behind the last bytes of the one before,
  // so that an ID across two blocks is found; `held` bytes of them.
  std::vector<char> buffer(longest + 1 + kBlock);
  size_t held = 0;
  int64_t offset = kSearchStart;
  // For each length, how far its last bytes lie from the top of a word of
  // the last eight.
  std::vector<unsigned> shifts;
  for (const size_t m : lengths) shifts.push_back(m >= 8 ? 0 : static_cast<unsigned>(8 * (8 - m)));
  const uint64_t* const bits = filter.data();
  const size_t kinds = lengths.size();
  // Whether the run that ends at hay[z] ends in the ID of length lengths[k].
  const auto confirm = [&](const char* hay, size_t z, size_t m) {
    const auto it = wanted.find(std::string(hay + z - m, m));
    if (it == wanted.end() || found[it->second.front()]) return;
    for (const size_t i : it->second) found[i] = true;
    --left;
  };
  const auto passes = [&](uint64_t tail, size_t m) {
    const size_t bit = Filter_Bit(tail, m);
    return (bits[bit / 64] >> (bit % 64) & 1) != 0;
  };
  const auto check = [&](const char* hay, size_t z) {  // hay[z] is a zero that ends a run
    if (z >= 8) {
      const uint64_t last8 = Load_U64_LE(hay + z - 8);
      for (size_t k = 0; k < kinds && lengths[k] <= z; ++k) {
        if (passes(last8 >> shifts[k], lengths[k])) confirm(hay, z, lengths[k]);
      }
      return;
    }
    for (size_t k = 0; k < kinds && lengths[k] <= z; ++k) {
      if (passes(Tail_Bytes(hay + z, lengths[k]), lengths[k])) confirm(hay, z, lengths[k]);
    }
  };
  for (;;) {
    const size_t got = file.Read_At(offset, buffer.data() + held, kBlock);
    if (got == 0) break;
    const char* hay = buffer.data();
    const size_t n = held + got;
    size_t z = held > 0 ? held : 1;  // the bytes before a zero must be there
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; z + 16 <= n; z += 16) {
      const uint32_t zeros = GSL_EQUAL_128(GSL_LOAD_128(hay + z), zero);
      const uint32_t before = GSL_EQUAL_128(GSL_LOAD_128(hay + z - 1), zero);
      for (uint32_t ends = zeros & ~before; ends != 0; ends &= ends - 1) {
        check(hay, z + static_cast<size_t>(__builtin_ctz(ends)));
      }
      if (left == 0) return found;
    }
#endif
    for (; z < n; ++z) {
      if (hay[z] == '\0' && hay[z - 1] != '\0') check(hay, z);
    }
    if (left == 0) return found;
    offset += static_cast<int64_t>(got);
    held = std::min(n, longest + 1);
    memmove(buffer.data(), buffer.data() + n - held, held);
  }
  return found;
}

bool Read_Facility_Name(const std::string& library, int64_t id_offset, std::string& name) {
  return Read_Facility_Name(platform::File::Open_Read(library), id_offset, name);
}

bool Read_Facility_Name(const platform::File& file, int64_t id_offset, std::string& name) {
  const int64_t last = id_offset - 3;  // the name's last character, before the ID length
  if (last < 0 || !file.Is_Open()) return false;
  const int64_t first = last - (kMaxNameRead - 1) < 0 ? 0 : last - (kMaxNameRead - 1);
  char bytes[kMaxNameRead];
  const size_t n = static_cast<size_t>(last - first + 1);
  if (file.Read_At(first, bytes, n) != n) return false;
  for (size_t i = n; i-- > 0;) {
    if (bytes[i] == '\0') {
      name.assign(bytes + i + 1, n - i - 1);
      return true;
    }
  }
  return false;
}

std::string Facility_Library_Path(const std::string& game_folder) {
  return platform::With_Trailing_Separator(game_folder) + "Global_Layer\\gsl.lib";
}

}  // namespace gsl

extern "C" {

GSL_API int GSL_Get_Facility_Name(const char* game_folder, const char* id, char* name) {
  if (!gsl::All_Given(game_folder, id, name)) return gsl::Null_Argument("GSL_Get_Facility_Name");
  return gsl::Exported("GSL_Get_Facility_Name", [&]() -> int {
    const std::string path = gsl::Facility_Library_Path(gsl::Caller_Path(game_folder));
    if (!gsl::Check_Container(path)) return 0;
    // One open: the ID and the name are read from one version of the file.
    const platform::File library = platform::File::Open_Read(path);
    if (!library.Is_Open()) return 0;
    const int64_t at = gsl::Find_Facility_ID(library, id);
    if (at == gsl::kNotFound) {
      return platform::Fail(
          platform::Error_Kind::Not_Found,
          platform::Quoted(path) + " holds no facility with the ID " + platform::Quoted(id));
    }
    std::string found;
    if (!gsl::Read_Facility_Name(library, at, found)) {
      return platform::Fail(platform::Quoted(path) + ": the facility name before the ID " +
                            platform::Quoted(id) + " has no zero byte in front of it within " +
                            std::to_string(gsl::kMaxNameRead) + " bytes");
    }
    memcpy(name, found.c_str(), found.size() + 1);
    return static_cast<int>(found.size());
  });
}

}  // extern "C"
