// Numbers stored most significant byte first, as the VHD and qcow formats keep them.
#pragma once

#include <cstdint>

namespace pwk {

inline uint64_t big_endian(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
  return value;
}
inline uint32_t big_32(const uint8_t* at) {
  return static_cast<uint32_t>(big_endian(at, 4));
}
inline uint64_t big_64(const uint8_t* at) {
  return big_endian(at, 8);
}

}  // namespace pwk
