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
  return static_cast<int32_t>(static_cast<uint32_t>(sum));
}

void Write_U16_LE(platform::OutStream& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  out.Put(static_cast<int>(v & 0xFF));
  out.Put(static_cast<int>((v >> 8) & 0xFF));
}

void Write_U32_LE(platform::OutStream& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  Write_U16_LE(out, static_cast<int32_t>(v & 0xFFFF));
  Write_U16_LE(out, static_cast<int32_t>(v >> 16));
}

}  // namespace gsl
