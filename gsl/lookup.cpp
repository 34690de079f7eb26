// Facility lookup: a byte search of the scenery library for the ID and a
// backward read of the name in front of it.
#include "gsl/internal/lookup.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gsl/gsl.h"
#include "gsl/internal/api.h"
#include "gsl/internal/container.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"

namespace gsl {

namespace {
constexpr int64_t kSearchStart = 64;  // bytes before the data area are never examined
constexpr size_t kBlock = 1 << 18;

// The first occurrence of `needle` in `hay`, by a search in linear time.
const char* Linear_Search(const char* hay, size_t n, const std::string& needle) {
#if defined(__GLIBC__)
  return static_cast<const char*>(memmem(hay, n, needle.data(), needle.size()));
#else
  const char* end = hay + n;
  const char* at =
      std::search(hay, end, std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  return at == end ? nullptr : at;
#endif
}

// The first occurrence of `needle` in `hay`; null when there is none.
// Sixteen positions at a time are kept as candidates when they hold the
// needle's first byte and its byte before the last (an ID's last character
// varies more than the zero after it), and only those are compared. Where
// the data makes too many candidates, the rest goes to the linear search.
const char* Search(const char* hay, size_t n, const std::string& needle) {
  const size_t m = needle.size();
  if (n < m) return nullptr;
  size_t i = 0;
#if defined(__SSE2__)
  const size_t k = m >= 3 ? m - 2 : m - 1;
  if (m > 1) {
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i other = _mm_set1_epi8(needle[k]);
    size_t compared = 0;
    for (; i + k + 16 <= n; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + k));
      unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, other))));
      if (mask == 0) continue;
      if ((compared += static_cast<size_t>(__builtin_popcount(mask))) > i / 8 + 256) break;
      for (; mask != 0; mask &= mask - 1) {
        const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
        if (at + m <= n && memcmp(hay + at, needle.data(), m) == 0) return hay + at;
      }
    }
  }
#endif
  return Linear_Search(hay + i, n - i, needle);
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
