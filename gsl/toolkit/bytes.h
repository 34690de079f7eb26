// Little-endian integers, on byte streams (as the game's readers take them,
// one byte at a time) and on byte buffers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/stream.h"

namespace gsl {

// b0 + 256 * b1; a byte missing at the end of the stream counts as -1.
int32_t Read_U16_LE(platform::InStream& in);
// b0 + 2^8 b1 + 2^16 b2 + 2^24 b3, wrapped to 32 bits; missing bytes count as -1.
int32_t Read_U32_LE(platform::InStream& in);

inline uint32_t Load_U32(const void* bytes) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}
inline uint16_t Load_U16(const void* bytes) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline void Store_U32(void* bytes, uint32_t value) {
  unsigned char* b = static_cast<unsigned char*>(bytes);
  b[0] = static_cast<unsigned char>(value);
  b[1] = static_cast<unsigned char>(value >> 8);
  b[2] = static_cast<unsigned char>(value >> 16);
  b[3] = static_cast<unsigned char>(value >> 24);
}
inline void Append_U16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
inline void Append_U32(std::string& out, uint32_t value) {
  Append_U16(out, value & 0xFFFF);
  Append_U16(out, value >> 16);
}

}  // namespace gsl
