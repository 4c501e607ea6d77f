// Numbers stored least significant byte first, as disks of the PC keep them.
#pragma once

#include <cstdint>

namespace pwk {

inline uint32_t little_16(const uint8_t* at) {
  return at[0] | at[1] << 8;
}
inline uint32_t little_32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace pwk
