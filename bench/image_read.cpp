// A disk image reader alone, on a whole image: the FAT reader, or the CD image reader when the
// image holds an ISO 9660 volume. Every directory listed from the root down (walk), and with
// `read` then every file read to its end in 32 KiB blocks by THREADS threads that take the
// files in turn. Prints the files and the bytes read.
//   pwk_image_read walk|read IMAGE [THREADS]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/disk/fat/fat_file.h"
#include "platform/dos/disk/fat/fat_image.h"
#include "platform/dos/disk/iso9660/iso_file.h"
#include "platform/dos/disk/iso9660/iso_image.h"
#include "platform/dos/disk/iso9660/iso_image_testing.h"
#include "platform/dos/dos.h"

namespace {

using namespace pwk;

std::atomic<long> errors{0};

template <typename Image, typename Directory, typename Entry>
void walk(const Image& image, const Directory& directory, std::vector<Entry>& files) {
  std::vector<Entry> entries;
  if (image.list(directory, entries) != decltype(image.list(directory, entries))::kNone) ++errors;
  for (Entry& entry : entries) {
    if (entry.attribute & kVolumeLabel) continue;
    if (!(entry.attribute & kDirectory)) {
      files.push_back(std::move(entry));
    } else if (entry.name != "." && entry.name != "..") {
      Directory child;
      if (image.enter(directory, entry, child) ==
          decltype(image.enter(directory, entry, child))::kNone) {
        walk(image, child, files);
      }
    }
  }
}

// Walks `image` and, with `read`, reads its files on `threads` threads; prints what it read.
template <typename Entry, typename File, typename Error, typename Image>
void walk_and_read(const Image& image, bool read, int threads) {
  std::vector<Entry> files;
  walk(image, image.root(), files);
  std::atomic<std::size_t> next{0};
  std::vector<long long> bytes(threads, 0);
  std::vector<std::thread> readers;
  for (int t = 0; read && t < threads; ++t) {
    readers.emplace_back([&, t] {
      std::vector<uint8_t> block(32768);
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();) {
        File file(image, files[i]);
        Error error = Error::kNone;
        for (uint32_t n; (n = file.read(block.data(), block.size(), error)) > 0;) bytes[t] += n;
        if (error != Error::kNone) ++errors;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  long long total = 0;
  for (long long b : bytes) total += b;
  std::printf("%zu files, %lld bytes read, %ld errors\n", files.size(), total, errors.load());
}

}  // namespace

int main(int argc, char** argv) {
  const bool read = argc >= 3 && std::strcmp(argv[1], "read") == 0;
  if (argc < 3 || (!read && std::strcmp(argv[1], "walk") != 0)) {
    std::fprintf(stderr, "usage: pwk_image_read walk|read IMAGE [THREADS]\n");
    return 2;
  }
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  std::string reason;
  const auto source = std::make_shared<FileBlockSource>(argv[2]);
  if (holds_iso9660(*source)) {
    const std::unique_ptr<IsoImage> image = open_iso_image(source, reason);
    if (image) walk_and_read<IsoEntry, IsoFile, IsoError>(*image, read, threads);
  } else {
    const std::unique_ptr<FatImage> image = open_fat_image(argv[2], reason);
    if (image) walk_and_read<FatEntry, FatFile, FatError>(*image, read, threads);
  }
  if (!reason.empty()) {
    std::fprintf(stderr, "pwk_image_read: %s: %s\n", argv[2], reason.c_str());
    return 1;
  }
  return 0;
}
