/*
 * Assembles little-endian integers from successive stream bytes, each read in its own statement to
 * fix the order.
 */
#include "gsl/toolkit/bytes.h"

namespace gsl {

int32_t Read_U16_LE(platform::InStream& in) {
  const int32_t b0 = in.Get();
  const int32_t b1 = in.Get();
  return b0 + 256 * b1;
}

int32_t Read_U32_LE(platform::InStream& in) {
  const int64_t b0 = in.Get();
  const int64_t b1 = in.Get();
  const int64_t b2 = in.Get();
  const int64_t b3 = in.Get();
  const int64_t sum = b0 + b1 * 256 + b2 * 65536 + b3 * 16777216;
  // Four bytes of 255 sum to 4294967295, which becomes -1.
  return static_cast<int32_t>(static_cast<uint32_t>(sum));
}

}  // namespace gsl
