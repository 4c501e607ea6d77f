// The buffer a file is scanned in, one for each scanner: the main flow, or a reading thread.
#pragma once

#include <cstdint>

namespace pwk {

constexpr uint32_t kBlockSize = 32768;
// Every block is read to a page boundary, where the kernel copies fastest; the at most 14 bytes
// carried from the block before stand just in front of it.
constexpr uint32_t kPage = 4096;
constexpr uint32_t kScanBufferSize = kPage + kBlockSize;

// Blocks go to bytes + kPage, behind the bytes carried from the block before.
struct alignas(kPage) ScanBuffer {
  uint8_t bytes[kScanBufferSize];
};

}  // namespace pwk
