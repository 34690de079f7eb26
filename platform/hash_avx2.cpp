// XXH3 with the AVX2 instructions, for processors that have them: the same
// hash as hash.cpp computes without them, twice as fast. Built with -mavx2
// where the compiler targets x86-64; hash.cpp calls it only after asking
// the processor.
#if defined(GSL_HASH_AVX2)
#include <cstddef>

#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_AVX2
#include <xxhash.h>

namespace platform {

void Xxh3_Update_Avx2(void* state, const void* data, size_t n) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state), data, n);
}

}  // namespace platform
#endif
