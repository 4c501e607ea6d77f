// An image file in memory for the fuzz targets that read disk images, made from the runs of its
// bytes that are not zero: each run a four-byte offset, a two-byte length (both least
// significant byte first) and that many bytes, one run after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pwk::fuzz {

// The number of `count` bytes at `at`, least significant first.
uint32_t little(const uint8_t* at, int count);

// A file in memory of `image_bytes` bytes that holds the runs of `runs`, `size` bytes long, open
// for reading and writing; `copy`, where not null, receives its bytes too. A run that starts
// past the image is left out, and one that runs past its end is cut there.
int image_from_runs(const uint8_t* runs, std::size_t size, uint64_t image_bytes,
                    std::vector<uint8_t>* copy = nullptr);

}  // namespace pwk::fuzz
