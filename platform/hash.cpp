/*
 * Hashes strings and whole files with XXH3 and turns a 64-bit hash into hex text and back. A file
 * goes through one XXH3 state block by block, and Update hands each block to the AVX2 routine or
 * the plain one. Both work on the same state, which must be reset before the first block and
 * digested after the last.
 */
#include "platform/hash.h"

#include <vector>

#include "platform/error.h"
#include "platform/file.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace platform {

#if defined(GSL_HASH_AVX2)
void Xxh3_Update_Avx2(void* state, const void* data, size_t n);
#endif

namespace {

void Update(XXH3_state_t& state, const void* data, size_t n) {
#if defined(GSL_HASH_AVX2)
  // The processor is asked on the first call only; later calls reuse the answer.
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (avx2) {
    Xxh3_Update_Avx2(&state, data, n);
    return;
  }
#endif
  XXH3_64bits_update(&state, data, n);
}

}  // namespace

uint64_t Hash_Bytes(const std::string& bytes) {
  return XXH3_64bits(bytes.data(), bytes.size());
}

bool Hash_File(const std::string& path, Content_Hash& out) {
  File file = File::Open_Read(path);
  if (!file.Is_Open()) return false;
  const int64_t size = file.Size();
  if (size < 0) return Fail_System("cannot read the size of", path);
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  std::vector<char> block(1 << 17);  // as cat reads: the block stays in the cache for the hash
  int64_t offset = 0;
  for (;;) {
    const size_t got = file.Read_At(offset, block.data(), block.size());
    if (got == 0) break;
    Update(state, block.data(), got);
    offset += static_cast<int64_t>(got);
  }
  // A file that grew or shrank during the reading ends at another offset than the size taken at
  // the start. `out` is then left as it was.
  if (offset != size) return Fail(Error_Kind::Io, "cannot read " + Quoted(path) + " to its end");
  out.size = static_cast<uint64_t>(size);
  out.hash = XXH3_64bits_digest(&state);
  return true;
}

std::string Hex64(uint64_t value) {
  std::string hex(16, '0');
  // Fills from the last digit back, low four bits first: 0x1f gives fourteen zeros, then "1f".
  for (int i = 15; i >= 0; --i, value >>= 4) hex[i] = "0123456789abcdef"[value & 15];
  return hex;
}

bool Parse_Hex64(const std::string& text, uint64_t& value) {
  if (text.size() != 16) return false;
  uint64_t v = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    // Exactly 16 digits of 4 bits reach this shift, so no bit is lost.
    v = (v << 4) | static_cast<uint64_t>(digit);
  }
  value = v;
  return true;
}

}  // namespace platform
