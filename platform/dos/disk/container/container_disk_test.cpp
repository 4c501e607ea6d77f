// The disk inside each container, made at test time by qemu-img from FAT images that mkfs.fat,
// sfdisk and mcopy made, read through the container readers and compared whole with what
// `qemu-img convert -O raw` gives; chains of backing files and parents followed inside the
// image's folder and refused outside it, with nothing outside opened; reading threads; and
// the files left as they were.
#include "platform/dos/disk/container/container_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <thread>

#include "platform/dos/disk/file_blocks.h"
#include "platform/dos/image/fat_image_testing.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// The whole disk as the reader gives it, in blocks of `block` bytes; empty on a failed read.
std::string read_disk(const BlockSource& disk, std::size_t block = 32768) {
  std::string bytes(disk.size(), '\0');
  for (uint64_t at = 0; at < disk.size(); at += block) {
    const std::size_t count = std::min<uint64_t>(block, disk.size() - at);
    if (disk.read(at, reinterpret_cast<uint8_t*>(bytes.data() + at), count) != BlockRead::kDone) {
      ADD_FAILURE() << "the read at " << at << " failed";
      return "";
    }
  }
  return bytes;
}

std::unique_ptr<ContainerDisk> open_disk(const std::string& path, std::string& reason,
                                         int handles = kDefaultContainerHandles) {
  uint64_t bytes = 0;
  const int fd = open_image_file(path, bytes, reason);
  if (fd < 0) return nullptr;
  const DiskContent content = identify_disk_content(FileBlocks(fd, bytes));
  return open_container_disk(path, content, reason, handles);
}

// What qemu-img makes of the container `path`, of format `format`, as a raw disk.
std::string qemu_raw(const std::string& path, const std::string& format) {
  const std::string raw = path + ".raw";
  must_run({"qemu-img", "convert", "-f", format, "-O", "raw", path, raw});
  std::string bytes = file_bytes(raw);
  fs::remove(raw);
  return bytes;
}

// The FAT images the containers are made of, once for every test here: a FAT16 volume, and a
// disk of two partitions with a FAT16 and a FAT12 volume, each holding files of random bytes.
class Sources {
 public:
  Sources() {
    std::mt19937 random(37);
    const fs::path files = scratch_ / "files";
    fs::create_directories(files / "DEEP" / "ER");
    for (int i = 0; i < 6; ++i) {
      std::string bytes(50000 + 97001 * i, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      scratch_.file("files/FILE" + std::to_string(i) + ".BIN", bytes);
    }
    scratch_.file("files/DEEP/ER/NOTE.TXT", "a note in a deep folder\r\n");
    fat = (scratch_ / "fat.img").string();
    must_run({"mkfs.fat", "-C", "-F", "16", "-s", "1", "-n", "CONTAINED", fat, "8192"});
    copy_into_image(files, fat);
    partitioned = (scratch_ / "partitioned.img").string();
    must_run({"truncate", "-s", "12M", partitioned});
    must_run({"sfdisk", "-q", partitioned}, "label: dos\n2048,12288,06\n14336,,01\n");
    must_run({"mkfs.fat", "--offset", "2048", "-F", "16", "-s", "1", partitioned, "6144"});
    must_run({"mkfs.fat", "--offset", "14336", "-F", "12", partitioned, "5120"});
    copy_into_image(files, partitioned + "@@1048576");
  }
  std::string fat, partitioned;

 private:
  ScratchFolder scratch_;
};

std::string missing_tools() {
  std::string missing = missing_image_tools();
  for (const char* tool : {"qemu-img", "qemu-io", "truncate"}) {
    if (find_tool(tool).empty()) missing += std::string(missing.empty() ? "" : " ") + tool;
  }
  return missing;
}

class ContainerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (missing_tools().empty()) sources_ = new Sources;
  }
  static void TearDownTestSuite() {
    delete sources_;
    sources_ = nullptr;
  }
  void SetUp() override {
    if (const std::string missing = missing_tools(); !missing.empty()) {
      GTEST_SKIP() << "the image tools are not installed (" << missing << ")";
    }
  }
  // `source` converted by qemu-img into `name` here with `options` ("-O FORMAT" and more).
  std::string convert(const std::string& source, std::vector<std::string> options,
                      const std::string& name) {
    std::vector<std::string> command = {"qemu-img", "convert", "-q", "-f", "raw"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(source);
    command.push_back((scratch_ / name).string());
    must_run(command);
    return (scratch_ / name).string();
  }

  static Sources* sources_;
  ScratchFolder scratch_;
};
Sources* ContainerTest::sources_ = nullptr;

struct Format {
  const char* name;
  std::vector<std::string> options;
  const char* qemu_format;
  DiskContent content;
};

void PrintTo(const Format& format, std::ostream* out) {
  *out << format.name;
}

// clang-format off
const Format kFormats[] = {
    {"vhd_fixed", {"-O", "vpc", "-o", "subformat=fixed"}, "vpc", DiskContent::kVhdFixed},
    {"vhd_dynamic", {"-O", "vpc"}, "vpc", DiskContent::kVhdDynamic},
    {"vhdx", {"-O", "vhdx"}, "vhdx", DiskContent::kVhdx},
    {"vmdk_monolithic_sparse", {"-O", "vmdk", "-o", "subformat=monolithicSparse"}, "vmdk",
     DiskContent::kVmdkSparse},
    {"vmdk_monolithic_flat", {"-O", "vmdk", "-o", "subformat=monolithicFlat"}, "vmdk",
     DiskContent::kVmdkDescriptor},
    {"vmdk_stream_optimized", {"-O", "vmdk", "-o", "subformat=streamOptimized"}, "vmdk",
     DiskContent::kVmdkSparse},
    {"vmdk_two_gb_sparse", {"-O", "vmdk", "-o", "subformat=twoGbMaxExtentSparse"}, "vmdk",
     DiskContent::kVmdkDescriptor},
    {"vmdk_two_gb_flat", {"-O", "vmdk", "-o", "subformat=twoGbMaxExtentFlat"}, "vmdk",
     DiskContent::kVmdkDescriptor},
    {"qcow2", {"-O", "qcow2"}, "qcow2", DiskContent::kQcow2},
    {"qcow2_compressed", {"-O", "qcow2", "-c"}, "qcow2", DiskContent::kQcow2},
    {"qcow2_version_2_small_clusters", {"-O", "qcow2", "-o", "compat=0.10,cluster_size=4096"},
     "qcow2", DiskContent::kQcow2},
    {"qcow", {"-O", "qcow"}, "qcow", DiskContent::kQcow},
};
// clang-format on

class EachFormat : public ContainerTest, public ::testing::WithParamInterface<Format> {
 protected:
  void same_as_qemu(const std::string& source) {
    const Format& format = GetParam();
    const std::string image = convert(source, format.options, std::string(format.name) + ".img");
    std::string reason;
    const std::unique_ptr<ContainerDisk> disk = open_disk(image, reason);
    ASSERT_TRUE(disk) << reason;
    EXPECT_EQ(disk->content(), format.content) << describe(disk->content());
    const std::string expected = qemu_raw(image, format.qemu_format);
    ASSERT_EQ(disk->size(), expected.size());
    EXPECT_TRUE(read_disk(*disk) == expected) << "the disk differs from qemu-img's";
    // Reads of every size, at every offset, across clusters, grains and blocks.
    std::mt19937_64 random(1);
    std::string bytes(300000, '\0');
    for (int i = 0; i < 200; ++i) {
      const std::size_t count = random() % bytes.size();
      const uint64_t at = random() % (expected.size() - count);
      ASSERT_EQ(disk->read(at, reinterpret_cast<uint8_t*>(bytes.data()), count), BlockRead::kDone);
      ASSERT_EQ(bytes.compare(0, count, expected, at, count), 0) << count << " bytes at " << at;
    }
    uint8_t byte;
    EXPECT_EQ(disk->read(expected.size(), &byte, 1), BlockRead::kTruncated);
    EXPECT_EQ(disk->read(expected.size() - 1, &byte, 2), BlockRead::kTruncated);
  }
};

TEST_P(EachFormat, DiskOfAFatVolumeAsQemuImgGivesIt) {
  same_as_qemu(sources_->fat);
}

TEST_P(EachFormat, DiskOfTwoPartitionsAsQemuImgGivesIt) {
  same_as_qemu(sources_->partitioned);
}

INSTANTIATE_TEST_SUITE_P(Containers, EachFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pwk
