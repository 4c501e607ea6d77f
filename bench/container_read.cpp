// The disk inside a container read whole through the container readers: in blocks of 32 KiB,
// by THREADS threads that take stripes of 1 MiB in turn (one thread reads the disk in order),
// through at most HANDLES library handles (default: one for each thread, as a drive asks; a VMDK
// takes two at most). An image that is no
// container is read the same way as it stands, the floor the containers are measured against.
// Prints what the image holds, the bytes read, the seconds, the handles opened and the peak
// resident memory; with `sum`, also a sum of the bytes read (the same for a container and the
// raw disk inside it, read in any order), to check that they are its bytes.
//   pwk_container_read IMAGE [THREADS] [HANDLES] [sum]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/disk/container/container_disk.h"
#include "platform/dos/disk/file_blocks.h"

int main(int argc, char** argv) {
  using namespace pwk;
  if (argc < 2) {
    std::fprintf(stderr, "usage: pwk_container_read IMAGE [THREADS] [HANDLES] [sum]\n");
    return 2;
  }
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const int handles = argc > 3 ? std::max(1, std::atoi(argv[3])) : threads;
  const bool sum = argc > 4 && std::string(argv[4]) == "sum";
  std::string reason;
  uint64_t bytes = 0;
  const int fd = open_image_file(argv[1], bytes, reason);
  if (fd < 0) {
    std::fprintf(stderr, "pwk_container_read: %s: %s\n", argv[1], reason.c_str());
    return 1;
  }
  const FileBlocks file(fd, bytes);
  const DiskContent content = identify_disk_content(file);
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<ContainerDisk> container;
  if (is_container(content)) {
    container = open_container_disk(argv[1], content, reason, handles);
    if (!container) {
      std::fprintf(stderr, "pwk_container_read: %s: %s\n", argv[1], reason.c_str());
      return 1;
    }
  }
  const BlockSource* disk = container ? static_cast<const BlockSource*>(container.get()) : &file;
  constexpr uint64_t kStripe = 1 << 20;
  std::atomic<uint64_t> next{0};
  std::atomic<long> failed{0};
  std::atomic<uint64_t> total{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < threads; ++t) {
    readers.emplace_back([&] {
      std::vector<uint8_t> block(32768);
      for (uint64_t stripe; (stripe = next.fetch_add(kStripe)) < disk->size();) {
        const uint64_t end = std::min(stripe + kStripe, disk->size());
        for (uint64_t at = stripe; at < end; at += block.size()) {
          const std::size_t count = std::min<uint64_t>(block.size(), end - at);
          if (disk->read(at, block.data(), count) != BlockRead::kDone) ++failed;
          // Each 8 bytes weighed by their place on the disk: a byte in the wrong place counts.
          for (std::size_t i = 0; sum && i + 8 <= count; i += 8) {
            uint64_t word;
            std::memcpy(&word, &block[i], 8);
            total.fetch_add(word * ((at + i) | 1), std::memory_order_relaxed);
          }
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (sum) std::printf("sum %016llx\n", static_cast<unsigned long long>(total.load()));
  std::printf(
      "%s: %llu bytes in %.3f s (%.0f MiB/s), %d threads, %d handles, %ld failed reads, "
      "peak %.1f MiB\n",
      describe(content), static_cast<unsigned long long>(disk->size()), seconds,
      static_cast<double>(disk->size()) / seconds / (1 << 20), threads,
      container ? container->handles() : 0, failed.load(),
      static_cast<double>(usage.ru_maxrss) / 1024);
  return failed == 0 ? 0 : 1;
}
