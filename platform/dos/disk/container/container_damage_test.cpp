// Damaged containers: images that qemu-img made, their bytes changed at random (flipped, set to
// the extremes of a field, cut short), each opened by the container readers and, where it opens,
// read whole. However damaged, an image opens or is refused with a reason, a read gives the
// disk's bytes or fails, nothing hangs or reads outside the image's folder; the sanitized
// builds run the libraries' parsing under AddressSanitizer too (the libraries themselves are
// not instrumented: what they do wrong shows where it reaches pwk's code or the C library).
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include "platform/dos/disk/container/container_disk.h"
#include "platform/dos/disk/file_blocks.h"
#include "platform/dos/disk/image_tools_testing.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

struct Kind {
  const char* name;
  std::vector<std::string> options;
};

// clang-format off
const Kind kKinds[] = {
    {"vhd_fixed", {"-O", "vpc", "-o", "subformat=fixed"}},
    {"vhd_dynamic", {"-O", "vpc"}},
    {"vhdx", {"-O", "vhdx"}},
    {"vmdk_sparse", {"-O", "vmdk"}},
    {"vmdk_stream", {"-O", "vmdk", "-o", "subformat=streamOptimized"}},
    {"qcow2", {"-O", "qcow2"}},
    {"qcow2_compressed", {"-O", "qcow2", "-c"}},
    {"qcow", {"-O", "qcow"}},
};
// clang-format on

constexpr int kMutantsPerKind = 150;

// One damage of `bytes`, chosen by `random`.
void damage(std::string& bytes, std::mt19937_64& random) {
  // Most of what the libraries parse stands in the first clusters and at the end.
  const auto where = [&] {
    const uint64_t pick = random() % 10;
    if (pick < 6) return random() % std::min<uint64_t>(bytes.size(), 1 << 20);
    if (pick < 8) return bytes.size() - 1 - random() % std::min<uint64_t>(bytes.size(), 4096);
    return random() % bytes.size();
  };
  switch (random() % 4) {
    case 0:
      for (int i = 1 + random() % 16; i > 0; --i) bytes[where()] ^= char(1 << (random() % 8));
      break;
    case 1: {
      // A field set to an extreme: zero, all ones, the top bit, or a small number.
      const uint64_t at = where() & ~uint64_t{3};
      const int width = random() % 2 ? 4 : 8;
      const uint64_t values[] = {0, ~uint64_t{0}, uint64_t{1} << 63, random() % 64};
      const uint64_t value = values[random() % 4];
      for (int i = 0; i < width && at + i < bytes.size(); ++i) {
        bytes[at + i] = char(value >> (8 * (random() % 2 ? i : width - 1 - i)));
      }
      break;
    }
    case 2:
      bytes.resize(random() % bytes.size());
      break;
    default:
      for (int i = 1 + random() % 8; i > 0; --i) bytes[where()] = char(random());
  }
}

// `text` with each number, decimal or "0x" and hexadecimal, written N: reasons that differ only
// in their numbers count as one.
std::string without_numbers(const std::string& text) {
  std::string written;
  for (std::size_t i = 0; i < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      written += text[i++];
      continue;
    }
    if (text.compare(i, 2, "0x") == 0) i += 2;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
    written += 'N';
  }
  return written;
}

// Reads the disk: whole when it is small, else its start and blocks here and there.
int read_through(const ContainerDisk& disk, std::mt19937_64& random) {
  std::vector<uint8_t> block(32768);
  int failed = 0;
  const uint64_t size = disk.size();
  const auto read_at = [&](uint64_t at) {
    const std::size_t count = std::min<uint64_t>(block.size(), size - at);
    if (disk.read(at, block.data(), count) != BlockRead::kDone) ++failed;
  };
  const uint64_t whole = std::min<uint64_t>(size, 64 << 20);
  for (uint64_t at = 0; at < whole; at += block.size()) read_at(at);
  for (int i = 0; size > whole && i < 64; ++i) read_at(random() % size);
  return failed;
}

TEST(ContainerDamage, EveryDamagedImageOpensOrIsRefusedWithAReason) {
  for (const char* tool : {"qemu-img", "mkfs.fat", "mcopy"}) {
    if (find_tool(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  ScratchFolder scratch;
  const std::string fat = (scratch / "fat.img").string();
  must_run({"mkfs.fat", "-C", "-n", "DAMAGED", fat, "2048"});
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of a file\r\n";
  fs::create_directories(scratch / "files");
  scratch.file("files/TEXT.TXT", text);
  copy_into_image(scratch / "files", fat);
  fs::create_directories(scratch / "in");
  fs::create_directories(scratch / "out");
  scratch.file("out/beside.img", text);
  std::mt19937_64 random(2027);
  std::map<std::string, int> reasons;
  int opened = 0, refused = 0, failed_reads = 0;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string made = (scratch / kind.name).string();
    std::vector<std::string> convert = {"qemu-img", "convert", "-q", "-f", "raw"};
    convert.insert(convert.end(), kind.options.begin(), kind.options.end());
    convert.insert(convert.end(), {fat, made});
    must_run(convert);
    const std::string original = file_bytes(made);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, (scratch / "out").c_str(), IN_OPEN), 0);
    for (int mutant = 0; mutant < kMutantsPerKind; ++mutant) {
      std::string bytes = original;
      for (int damages = 1 + random() % 3; damages > 0 && !bytes.empty(); --damages) {
        damage(bytes, random);
      }
      const std::string path = scratch.file("in/mutant.img", bytes);
      if (getenv("PWK_DAMAGE_DEBUG"))
        fs::copy_file(path, "/tmp/last_mutant.img", fs::copy_options::overwrite_existing),
            std::cerr << kind.name << " " << mutant << "\n";
      uint64_t size = 0;
      std::string reason;
      const int fd = open_image_file(path, size, reason);
      ASSERT_GE(fd, 0) << reason;
      const DiskContent content = identify_disk_content(FileBlocks(fd, size));
      if (!is_container(content)) {
        ++reasons[std::string("no longer a container: ") + describe(content)];
        continue;
      }
      const std::unique_ptr<ContainerDisk> disk = open_container_disk(path, content, reason, 2);
      if (!disk) {
        EXPECT_FALSE(reason.empty());
        ++refused;
        ++reasons[std::string(kind.name) + ": " + without_numbers(reason)];
        continue;
      }
      ++opened;
      failed_reads += read_through(*disk, random);
    }
    char events[4096];
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "a file outside the folder was opened";
    close(watch);
  }
  std::cout << opened << " damaged images opened (" << failed_reads << " failed reads), " << refused
            << " refused; the reasons:\n";
  for (const auto& [reason, count] : reasons) std::cout << "  " << count << "x " << reason << "\n";
}

}  // namespace
}  // namespace pwk
