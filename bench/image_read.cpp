// The disk image reader alone, on a whole image: every directory listed from the root down
// (walk), and with `read` then every file read to its end in 32 KiB blocks by THREADS threads
// that take the files in turn. Prints the files and the bytes read.
//   pwk_image_read walk|read IMAGE [THREADS]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/image/fat_file.h"
#include "platform/dos/image/fat_image.h"

namespace {

using namespace pwk;

std::atomic<long> errors{0};

void walk(const FatImage& image, const FatDirectory& directory, std::vector<FatEntry>& files) {
  std::vector<FatEntry> entries;
  if (image.list(directory, entries) != FatError::kNone) ++errors;
  for (FatEntry& entry : entries) {
    if (entry.attribute & 0x08) continue;
    if (!(entry.attribute & kDirectory)) {
      files.push_back(std::move(entry));
    } else if (entry.name != "." && entry.name != "..") {
      FatDirectory child;
      if (image.enter(directory, entry, child) == FatError::kNone) walk(image, child, files);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool read = argc >= 3 && std::strcmp(argv[1], "read") == 0;
  if (argc < 3 || (!read && std::strcmp(argv[1], "walk") != 0)) {
    std::fprintf(stderr, "usage: pwk_image_read walk|read IMAGE [THREADS]\n");
    return 2;
  }
  std::string reason;
  const std::unique_ptr<FatImage> image = open_fat_image(argv[2], reason);
  if (!image) {
    std::fprintf(stderr, "pwk_image_read: %s: %s\n", argv[2], reason.c_str());
    return 1;
  }
  std::vector<FatEntry> files;
  walk(*image, image->root(), files);
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  std::atomic<std::size_t> next{0};
  std::vector<long long> bytes(threads, 0);
  std::vector<std::thread> readers;
  for (int t = 0; read && t < threads; ++t) {
    readers.emplace_back([&, t] {
      std::vector<uint8_t> block(32768);
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();) {
        FatFile file(*image, files[i]);
        FatError error;
        for (uint32_t n; (n = file.read(block.data(), block.size(), error)) > 0;) bytes[t] += n;
        if (error != FatError::kNone) ++errors;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  long long total = 0;
  for (long long b : bytes) total += b;
  std::printf("%zu files, %lld bytes read, %ld errors\n", files.size(), total, errors.load());
  return 0;
}
