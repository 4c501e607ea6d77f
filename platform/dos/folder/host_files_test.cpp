// Host files read as far as they are in memory, and asked to be read soon: the first block read
// so is the file's first block wherever the host stops, read on by read_full_block.
#include "platform/dos/folder/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace pwk {
namespace {

constexpr uint32_t kBlock = 32768;

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "pwk_host_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    dir_fd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir_fd_, 0);
    for (std::size_t i = 0; i < contents_.size(); ++i)
      contents_[i] = static_cast<char>(i * 7 + i / kBlock);
    const int fd = openat(dir_fd_, "three.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, contents_.data(), contents_.size()),
              static_cast<ssize_t>(contents_.size()));
    ASSERT_EQ(fsync(fd), 0);
    close(fd);
  }
  void TearDown() override {
    if (dir_fd_ >= 0) {
      unlinkat(dir_fd_, "three.dat", 0);
      close(dir_fd_);
    }
    rmdir(folder_.c_str());
  }

  int open_file(int64_t& size) {
    uint16_t error = 0;
    const int fd = open_regular_file(dir_fd_, "three.dat", false, error, size);
    EXPECT_EQ(error, 0);
    return fd;
  }
  // The host lets the file's cached blocks go: it is written back, so they may be dropped.
  void drop_from_memory() {
    int64_t size = 0;
    const int fd = open_file(size);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }

  // The first `count` bytes of the file open at `fd`, read as far as they are in memory.
  struct FirstRead {
    std::vector<uint8_t> block = std::vector<uint8_t>(kBlock);
    uint32_t had = 0;
    bool in_memory = false;
    int64_t position = 0;
    uint16_t error = 0;
  };
  static FirstRead read_first(int fd, int64_t size, uint32_t count = kBlock) {
    FirstRead read;
    read.had = read_block_in_memory(fd, read.block.data(), count, size, read.position, read.error,
                                    read.in_memory);
    return read;
  }
  std::string text(const std::vector<uint8_t>& block) {
    return std::string(block.begin(), block.end());
  }

  std::string folder_;
  int dir_fd_ = -1;
  std::string contents_ = std::string(3 * kBlock, '\0');
};

TEST_F(HostFilesTest, AFirstBlockInMemoryIsReadWhole) {
  int64_t size = 0;
  const int fd = open_file(size);
  ASSERT_GE(fd, 0);
  const FirstRead read = read_first(fd, size);
  close(fd);
  EXPECT_EQ(read.had, kBlock);
  EXPECT_TRUE(read.in_memory);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(read.position, kBlock);
  EXPECT_EQ(text(read.block), contents_.substr(0, kBlock));
}

// Read as far as the host has it, then on from there: the whole first block, then the second.
TEST_F(HostFilesTest, AFirstBlockOnTheDiskIsReadOnWhereTheHostStopped) {
  drop_from_memory();
  int64_t size = 0;
  const int fd = open_file(size);
  ASSERT_GE(fd, 0);
  FirstRead read = read_first(fd, size);
  if (read.in_memory) {
    close(fd);
    GTEST_SKIP() << "this file system keeps the file in memory: " << folder_;
  }
  EXPECT_LT(read.had, kBlock);
  EXPECT_EQ(read.position, read.had);
  const uint32_t rest = read_full_block(fd, read.block.data() + read.had, kBlock - read.had, size,
                                        read.position, read.error);
  EXPECT_EQ(read.had + rest, kBlock);
  EXPECT_EQ(text(read.block), contents_.substr(0, kBlock));
  EXPECT_EQ(read_full_block(fd, read.block.data(), kBlock, size, read.position, read.error),
            kBlock);
  EXPECT_EQ(text(read.block), contents_.substr(kBlock, kBlock));
  EXPECT_EQ(read.error, 0);
  close(fd);
}

// Asked to be read soon, the file's first pages come into memory, with nothing read by the test
// (a mapping tells which pages are in memory and reads none).
TEST_F(HostFilesTest, AFileReadSoonComesIntoMemory) {
  drop_from_memory();
  int64_t size = 0;
  const int fd = open_file(size);
  ASSERT_GE(fd, 0);
  void* mapped = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  // The pages of its first block, which a scan reads first.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  auto first_pages_in_memory = [mapped, page] {
    std::vector<unsigned char> pages((kBlock + page - 1) / page);
    return mincore(mapped, pages.size() * page, pages.data()) == 0 &&
           std::all_of(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; });
  };
  if (first_pages_in_memory()) {
    munmap(mapped, static_cast<std::size_t>(size));
    close(fd);
    GTEST_SKIP() << "this file system keeps the file in memory: " << folder_;
  }
  read_soon(fd, size);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!first_pages_in_memory() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(first_pages_in_memory());
  munmap(mapped, static_cast<std::size_t>(size));
  close(fd);
}

}  // namespace
}  // namespace pwk
