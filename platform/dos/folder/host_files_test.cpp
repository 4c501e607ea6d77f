// Host files read as far as they are in memory, and asked to be read soon: the first block read
// so is the file's first block wherever the host stops, read on by read_full_block.
#include "platform/dos/folder/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

  std::string folder_;
  int dir_fd_ = -1;
  std::string contents_ = std::string(3 * kBlock, '\0');
};

TEST_F(HostFilesTest, AFirstBlockInMemoryIsReadWhole) {
  int64_t size = 0;
  const int fd = open_file(size);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> block(kBlock);
  uint16_t error = 0;
  int64_t position = 0;
  bool in_memory = false;
  EXPECT_EQ(read_block_in_memory(fd, block.data(), kBlock, size, position, error, in_memory),
            kBlock);
  EXPECT_TRUE(in_memory);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(position, kBlock);
  EXPECT_EQ(std::string(block.begin(), block.end()), contents_.substr(0, kBlock));
  close(fd);
}

// Read as far as the host has it, then on from there: the whole first block, then the second.
TEST_F(HostFilesTest, AFirstBlockOnTheDiskIsReadOnWhereTheHostStopped) {
  drop_from_memory();
  int64_t size = 0;
  const int fd = open_file(size);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> block(kBlock);
  uint16_t error = 0;
  int64_t position = 0;
  bool in_memory = true;
  const uint32_t had =
      read_block_in_memory(fd, block.data(), kBlock, size, position, error, in_memory);
  if (in_memory) {
    close(fd);
    GTEST_SKIP() << "this file system keeps the file in memory: " << folder_;
  }
  EXPECT_LT(had, kBlock);
  EXPECT_EQ(position, had);
  const uint32_t rest =
      read_full_block(fd, block.data() + had, kBlock - had, size, position, error);
  EXPECT_EQ(had + rest, kBlock);
  EXPECT_EQ(std::string(block.begin(), block.end()), contents_.substr(0, kBlock));
  EXPECT_EQ(read_full_block(fd, block.data(), kBlock, size, position, error), kBlock);
  EXPECT_EQ(std::string(block.begin(), block.end()), contents_.substr(kBlock, kBlock));
  EXPECT_EQ(error, 0);
  close(fd);
}

// Asked to be read soon, the file's first block comes into memory without a read that waits.
TEST_F(HostFilesTest, AFileReadSoonComesIntoMemory) {
  drop_from_memory();
  int64_t size = 0;
  int fd = open_file(size);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> block(kBlock);
  uint16_t error = 0;
  int64_t position = 0;
  bool in_memory = true;
  read_block_in_memory(fd, block.data(), 1, size, position, error, in_memory);
  close(fd);
  if (in_memory) GTEST_SKIP() << "this file system keeps the file in memory: " << folder_;
  fd = open_file(size);
  read_soon(fd, size);
  close(fd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  uint32_t had = 0;
  do {
    fd = open_file(size);
    position = 0;
    had = read_block_in_memory(fd, block.data(), kBlock, size, position, error, in_memory);
    close(fd);
    if (!in_memory) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (!in_memory && std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(in_memory);
  EXPECT_EQ(had, kBlock);
  EXPECT_EQ(std::string(block.begin(), block.end()), contents_.substr(0, kBlock));
}

}  // namespace
}  // namespace pwk
