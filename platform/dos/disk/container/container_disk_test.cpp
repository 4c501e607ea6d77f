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

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/dos/disk/file_blocks.h"
#include "platform/dos/disk/image_tools_testing.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// The whole disk as the reader gives it, in blocks of `block` bytes; empty on a failed read.
std::string read_disk(const BlockSource& disk, std::size_t block = 32768) {
  std::string bytes(disk.size(), '\0');
  for (uint64_t at = 0; at < disk.size(); at += block) {
    // The last block is cut to what is left, because a read past the end gives kTruncated and no
    // bytes. A disk of 100000 bytes read in blocks of 32768 ends with a read of 1696.
    const std::size_t count = std::min<uint64_t>(block, disk.size() - at);
    if (disk.read(at, reinterpret_cast<uint8_t*>(bytes.data() + at), count) != BlockRead::kDone) {
      ADD_FAILURE() << "the read at " << at << " failed";
      // ADD_FAILURE lets the test go on; the empty string then differs from the expected disk as
      // well.
      return "";
    }
  }
  return bytes;
}

// Opens the image once to find out its kind, then leaves it to open_container_disk to open it
// again by its path. Null with `reason` set when the file or its container cannot be opened.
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
  // The format is named, so that qemu-img does not guess it from the file's bytes.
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
    // A fixed seed gives the files the same bytes on every run, so that a failure can be repeated.
    std::mt19937 random(37);
    const fs::path files = scratch_ / "files";
    fs::create_directories(files / "DEEP" / "ER");
    for (int i = 0; i < 6; ++i) {
      // Sizes run from 50000 to 535005 bytes, and none is a multiple of 512, so each file ends
      // inside a sector.
      std::string bytes(50000 + 97001 * i, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      scratch_.file("files/FILE" + std::to_string(i) + ".BIN", bytes);
    }
    scratch_.file("files/DEEP/ER/NOTE.TXT", "a note in a deep folder\r\n");
    fat = (scratch_ / "fat.img").string();
    // 8192 blocks of 1 KiB are 16384 sectors. With one sector to a cluster that leaves well over
    // the 4085 clusters that a FAT16 volume needs at least.
    must_run({"mkfs.fat", "-C", "-F", "16", "-s", "1", "-n", "CONTAINED", fat, "8192"});
    copy_into_image(files, fat);
    partitioned = (scratch_ / "partitioned.img").string();
    must_run({"truncate", "-s", "12M", partitioned});
    // Counted in sectors of 512 bytes. The first partition takes 12288 from sector 2048 and so
    // ends at 14336, where the second begins. That one runs to the end of the 12 MiB disk, sector
    // 24576, and so has 10240.
    must_run({"sfdisk", "-q", partitioned}, "label: dos\n2048,12288,06\n14336,,01\n");
    // mkfs.fat takes the offset in sectors but the size in blocks of 1 KiB: 6144 blocks are the
    // first partition's 12288 sectors, and 5120 below are the second's 10240. Larger sizes would
    // run out of the partition.
    must_run({"mkfs.fat", "--offset", "2048", "-F", "16", "-s", "1", partitioned, "6144"});
    must_run({"mkfs.fat", "--offset", "14336", "-F", "12", partitioned, "5120"});
    // mtools takes the place of a volume in bytes after "@@": sector 2048 times 512 is 1048576,
    // the first partition.
    copy_into_image(files, partitioned + "@@1048576");
  }
  std::string fat, partitioned;

 private:
  ScratchFolder scratch_;
};

// The names of the tools not found, separated by spaces; empty when all are there. Both the making
// of the sources and the skipping of tests hang on it, so the two always agree.
std::string missing_tools() {
  std::string missing = missing_image_tools();
  for (const char* tool : {"qemu-img", "qemu-io", "truncate"}) {
    if (find_tool(tool).empty()) missing += std::string(missing.empty() ? "" : " ") + tool;
  }
  return missing;
}

// googletest runs the static set-up once for each suite, those of the derived fixtures included,
// so each suite makes its source images once and its tests share them. Tests must therefore leave
// the sources unchanged and write into their own scratch_.
class ContainerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without the tools sources_ stays null; SetUp then skips every test before its body could use
    // it.
    if (missing_tools().empty()) sources_ = new Sources;
  }
  static void TearDownTestSuite() {
    delete sources_;
    // Reset because the next suite shares this pointer, and may leave it unset.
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
    // The options go before the two file names. `source` is always read as raw, which suits the
    // FAT images the sources hold.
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

// One container as a test parameter. `options` make it, `qemu_format` is the name under which
// qemu-img reads it back ("vpc" for a VHD), and `content` is the kind that pwk must recognise. The
// last two don't follow from each other: a "vmdk" is either a sparse file or a text descriptor
// that names its extents.
struct Format {
  const char* name;
  std::vector<std::string> options;
  const char* qemu_format;
  DiskContent content;
};

// googletest finds this function by its name and prints the format's name in place of the struct's
// raw bytes.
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
  // Makes the container from `source`, opens it and holds its disk against qemu-img's: first
  // whole, then in random pieces, and last at the end of the disk. It returns nothing because the
  // ASSERT macros leave it with a plain return.
  void same_as_qemu(const std::string& source) {
    const Format& format = GetParam();
    const std::string image = convert(source, format.options, std::string(format.name) + ".img");
    std::string reason;
    const std::unique_ptr<ContainerDisk> disk = open_disk(image, reason);
    ASSERT_TRUE(disk) << reason;
    EXPECT_EQ(disk->content(), format.content) << describe(disk->content());
    // The expected bytes come from the container and not from `source`, since a format may round
    // the disk's size up, as a VHD does to fit its geometry.
    const std::string expected = qemu_raw(image, format.qemu_format);
    ASSERT_EQ(disk->size(), expected.size());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both disks, megabytes each, when
    // they differ.
    EXPECT_TRUE(read_disk(*disk) == expected) << "the disk differs from qemu-img's";
    // Reads of every size, at every offset, across clusters, grains and blocks.
    std::mt19937_64 random(1);
    std::string bytes(300000, '\0');
    for (int i = 0; i < 200; ++i) {
      const std::size_t count = random() % bytes.size();
      // Counts run from 0 to 299999, and the sources are of 8 MiB and more, so the difference
      // stays positive. The piece ends before the disk's last byte at the latest; that byte is
      // covered by the whole read above.
      const uint64_t at = random() % (expected.size() - count);
      ASSERT_EQ(disk->read(at, reinterpret_cast<uint8_t*>(bytes.data()), count), BlockRead::kDone);
      ASSERT_EQ(bytes.compare(0, count, expected, at, count), 0) << count << " bytes at " << at;
    }
    uint8_t byte;
    // Two ways past the end: starting right at it, where 0 bytes are left, and starting on the
    // last byte but asking for 2. Neither may give a part of what was asked.
    EXPECT_EQ(disk->read(expected.size(), &byte, 1), BlockRead::kTruncated);
    EXPECT_EQ(disk->read(expected.size() - 1, &byte, 2), BlockRead::kTruncated);
  }
};

TEST_P(EachFormat, DiskOfAFatVolumeAsQemuImgGivesIt) {
  same_as_qemu(sources_->fat);
}

// Here the container holds a whole partitioned disk, and the comparison covers the partition table
// and the gaps between the volumes too.
TEST_P(EachFormat, DiskOfTwoPartitionsAsQemuImgGivesIt) {
  same_as_qemu(sources_->partitioned);
}

INSTANTIATE_TEST_SUITE_P(Containers, EachFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) {
                           // Becomes the end of the test's name, where googletest allows only
                           // letters, digits and underscores; the names in kFormats must keep to
                           // these and differ from each other.
                           return std::string(info.param.name);
                         });

// The files opened in a folder while it is watched.
class OpenWatch {
 public:
  // Non-blocking, so that the reading loop in opened() ends when no event is left instead of
  // waiting for one.
  explicit OpenWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // inotify reports on the folder and its direct entries, not on what lies in folders below it.
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS), 0);
  }
  ~OpenWatch() { close(fd_); }
  // The names opened or read since the watch began.
  std::string opened() const {
    std::string names;
    // Aligned because the events are read in place through an inotify_event pointer.
    alignas(inotify_event) char events[4096];
    // Reading takes the events out of the queue, so a second call names only what was opened since
    // the first.
    for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;) {
      for (char* at = events; at < events + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // A length of 0 means that the event is about the watched folder itself, written here as
        // ".".
        names += std::string(" ") + (event->len ? event->name : ".");
        // Events vary in size: the fixed part is followed by `len` bytes of name, padding
        // included. Stepping by the fixed size alone would land inside a name.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

// A folder "in" that holds the image, and one beside it, "out", that it may name.
class ChainTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    // The skip in the base's SetUp only returns from that function. Without this check the lines
    // below would run with sources_ null.
    if (IsSkipped()) return;
    fs::create_directories(in_);
    fs::create_directories(out_);
    for (const fs::path& folder : {in_, out_}) {
      // Both folders get images of the same names, so a name that leads to "out" finds a real
      // image there, and its refusal can only come from where the file lies.
      convert(sources_->fat, {"-O", "qcow2"}, (folder / "base.qcow2").string());
      convert(sources_->fat, {"-O", "vmdk"}, (folder / "base.vmdk").string());
    }
    // Makes two files: the descriptor flat.vmdk and, beside it, the data in flat-flat.vmdk.
    convert(sources_->fat, {"-O", "vmdk", "-o", "subformat=monolithicFlat"},
            (in_ / "flat.vmdk").string());
  }
  // A qcow2 overlay "in/NAME" over the backing file `backing` of format `backing_format`.
  std::string overlay(const std::string& name, const std::string& backing,
                      const char* format = "qcow2", const char* backing_format = nullptr) {
    const std::string path = (in_ / name).string();
    // With -u qemu-img does not open the backing file, so an overlay can name a file that isn't
    // there yet, or itself. The size must then be given, as it cannot be taken from the backing
    // file.
    must_run({"qemu-img", "create", "-q", "-f", format, "-u", "-b", backing, "-F",
              backing_format ? backing_format : format, path,
              std::to_string(fs::file_size(sources_->fat))});
    return path;
  }
  void write_into(const std::string& image) {
    // Starts on a cluster boundary and runs 6 KiB into a second cluster of 64 KiB, qcow2's default
    // size. The image thus gets one cluster written whole and one written in part over its
    // parent's bytes.
    must_run({"qemu-io", "-c", "write -P 0xA5 1M 70k", image});
  }
  // The flat VMDK's descriptor with its extent named `extent`.
  std::string flat_naming(const std::string& extent, const std::string& name = "renamed.vmdk") {
    std::string descriptor = file_bytes((in_ / "flat.vmdk").string());
    // The quotes are part of the match, so the name is replaced whole. The descriptor is a text
    // file of its own, and its length may change freely.
    const std::string old_name = "\"flat-flat.vmdk\"";
    descriptor.replace(descriptor.find(old_name), old_name.size(), "\"" + extent + "\"");
    return scratch_.file("in/" + name, descriptor);
  }
  // `image`'s embedded descriptor with its parent named `parent`.
  void name_parent(const std::string& image, const std::string& parent) {
    std::string bytes = file_bytes(image);
    const std::string hint = "parentFileNameHint=\"";
    const std::size_t at = bytes.find(hint);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = bytes.find('"', at + hint.size());
    // The rest of the descriptor from the closing quote up to its first zero byte. It is written
    // again behind the new name: "../out/base.vmdk" is 7 characters longer than "base.vmdk", so
    // the text behind it moves 7 bytes into the zeros that pad the descriptor.
    const std::string rest = bytes.substr(end, bytes.find('\0', end) - end);
    put_bytes(image, at + hint.size(), parent + rest);
  }

  // scratch_ belongs to the base class and is therefore made before these two paths are built from
  // it.
  fs::path in_ = scratch_ / "in";
  fs::path out_ = scratch_ / "out";
};

TEST_F(ChainTest, FilesTheImageNamesInsideItsFolderAreFollowed) {
  fs::create_directories(in_ / "sub");
  fs::copy_file(in_ / "flat-flat.vmdk", in_ / "sub" / "moved-flat.vmdk");
  // The link's target is relative and is resolved from the folder the link is in.
  fs::create_symlink("base.qcow2", in_ / "link.qcow2");
  struct Inside {
    const char* what;
    std::string image;
    const char* format;
  };
  const std::string middle = overlay("middle.qcow2", "base.qcow2");
  write_into(middle);
  const std::string top = overlay("top.qcow2", "middle.qcow2");
  // From 1100 KiB on, in the cluster that begins at 1088 KiB, whose first 6 KiB came from the
  // write into the middle image. The cluster's content therefore stems from all three images of
  // the chain.
  must_run({"qemu-io", "-c", "write -P 0x3C 1100k 8k", top});
  const std::string child = overlay("child.vmdk", "base.vmdk", "vmdk");
  write_into(child);
  fs::copy_file(sources_->fat, in_ / "raw.img");
  const std::string over_raw = overlay("over_raw.qcow2", "raw.img", "qcow2", "raw");
  write_into(over_raw);
  const std::string zeroed = overlay("zeroed.qcow2", "base.qcow2");
  // Covers three whole clusters of 64 KiB. The overlay must give zeros for them and not fall
  // through to the base image, where data may stand.
  must_run({"qemu-io", "-c", "write -z 64k 192k", zeroed});
  const std::vector<Inside> cases = {
      {"a raw backing file", over_raw, "qcow2"},
      {"zeros written over the backing file", zeroed, "qcow2"},
      {"a backing file by its name", overlay("by_name.qcow2", "base.qcow2"), "qcow2"},
      {"a backing file by an absolute path inside",
       overlay("absolute.qcow2", (in_ / "base.qcow2").string()), "qcow2"},
      {"a backing file through a link inside", overlay("linked.qcow2", "link.qcow2"), "qcow2"},
      {"a chain of three", top, "qcow2"},
      {"a VMDK over its parent", child, "vmdk"},
      {"a flat extent in a folder inside", flat_naming("sub/moved-flat.vmdk"), "vmdk"},
  };
  for (const Inside& inside : cases) {
    SCOPED_TRACE(inside.what);
    // Made anew for each case and before the image is opened, so that an event belongs to the case
    // that caused it.
    const OpenWatch watch(out_);
    std::string reason;
    const std::unique_ptr<ContainerDisk> disk = open_disk(inside.image, reason);
    ASSERT_TRUE(disk) << reason;
    EXPECT_TRUE(read_disk(*disk) == qemu_raw(inside.image, inside.format));
    EXPECT_EQ(watch.opened(), "");
  }
}

TEST_F(ChainTest, NamesThatLeadOutsideAreRefusedAndNothingThereIsOpened) {
  // The link's own name looks harmless; only following it shows that it leads to the folder
  // beside.
  fs::create_symlink("../out/base.qcow2", in_ / "out_link.qcow2");
  const std::string outside_child = overlay("outside_child.vmdk", "base.vmdk", "vmdk");
  // The child is made over the parent inside and given the outside name afterwards, by changing
  // its descriptor.
  name_parent(outside_child, "../out/base.vmdk");
  struct Outside {
    const char* what;
    std::string image;
    const char* reason;
  };
  const std::string beside = (out_ / "base.qcow2").string();
  const std::vector<Outside> cases = {
      {"a relative name that climbs", overlay("climbs.qcow2", "../out/base.qcow2"),
       "its backing file \"../out/base.qcow2\" leads outside the image's folder"},
      {"an absolute path outside", overlay("absolute.qcow2", beside),
       "is outside the image's folder, and pwk follows it only inside"},
      {"a link inside that leads outside", overlay("linked.qcow2", "out_link.qcow2"),
       "its backing file \"out_link.qcow2\" leads outside the image's folder"},
      {"a flat extent that climbs", flat_naming("../out/base.vmdk"),
       "its extent file \"../out/base.vmdk\" leads outside"},
      {"a flat extent by an absolute path", flat_naming(beside, "absolute.vmdk"),
       "is outside the image's folder"},
      {"a VMDK's parent that climbs", outside_child,
       "its parent disk \"../out/base.vmdk\" leads outside"},
  };
  for (const Outside& outside : cases) {
    SCOPED_TRACE(outside.what);
    const OpenWatch watch(out_);
    std::string reason;
    EXPECT_FALSE(open_disk(outside.image, reason));
    // Searched for as a part of the reason, since an absolute path in it contains the scratch
    // folder, which the expected text doesn't know.
    EXPECT_NE(reason.find(outside.reason), std::string::npos) << reason;
    // A reader that opened the file first and refused it afterwards would give the same reason but
    // leave an event here.
    EXPECT_EQ(watch.opened(), "");
  }
}

TEST_F(ChainTest, BrokenChainsAreRefusedWithTheReason) {
  const std::string raw = (in_ / "raw.img").string();
  fs::copy_file(sources_->fat, raw);
  overlay("first.qcow2", "second.qcow2");
  // The loop starts at second.qcow2, whose backing file is first.qcow2, whose backing file is
  // second.qcow2 again. The reason therefore names second.qcow2 as the file that leads back.
  const std::string loop = overlay("second.qcow2", "first.qcow2");
  const std::string itself = overlay("itself.qcow2", "itself.qcow2");
  struct Broken {
    const char* what;
    std::string image;
    const char* reason;
  };
  const std::vector<Broken> cases = {
      {"a backing file that is not there", overlay("gone.qcow2", "gone_base.qcow2"),
       "its backing file \"gone_base.qcow2\" cannot be opened (No such file or directory)"},
      {"a VMDK backing file", overlay("over_vmdk.qcow2", "base.vmdk", "qcow2", "vmdk"),
       "its backing file \"base.vmdk\" is a sparse VMDK disk image, which pwk reads beneath a "
       "qcow image only as a qcow image or a raw disk"},
      {"a chain that comes back", loop,
       "its backing file \"second.qcow2\" leads back into its "
       "own chain"},
      {"an image its own backing file", itself, "leads back into its own chain"},
      {"an extent that is not there", flat_naming("missing-flat.vmdk"),
       "its extent file \"missing-flat.vmdk\" cannot be opened (No such file or directory)"},
  };
  for (const Broken& broken : cases) {
    SCOPED_TRACE(broken.what);
    std::string reason;
    EXPECT_FALSE(open_disk(broken.image, reason));
    EXPECT_NE(reason.find(broken.reason), std::string::npos) << reason;
  }
  std::string reason;
  // A kind that is no container is passed directly here, which takes open_chain to its default
  // branch.
  EXPECT_FALSE(open_container_disk(raw, DiskContent::kFatVolume, reason));
  EXPECT_EQ(reason, "it is a FAT volume, not a container");
}

TEST_F(ChainTest, EveryFileOfAChainIsLeftAsItWas) {
  const std::string over = overlay("over.qcow2", "base.qcow2");
  write_into(over);
  const std::vector<fs::path> files = {over, in_ / "base.qcow2", in_ / "flat.vmdk",
                                       in_ / "flat-flat.vmdk"};
  // Access and modification time are set to the same moment, years back. Even a file system
  // mounted with relatime would renew such an access time on an ordinary read, so a careless open
  // would show.
  const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  std::vector<std::string> contents;
  for (const fs::path& file : files) {
    // Read before the times are set, because this read may itself change the access time.
    contents.push_back(file_bytes(file));
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), long_ago, 0), 0);
  }
  // The overlay brings in its base and the descriptor its flat extent, so opening these two images
  // reaches all four files.
  for (const fs::path& image : {files[0], files[2]}) {
    std::string reason;
    const std::unique_ptr<ContainerDisk> disk = open_disk(image, reason, 4);
    ASSERT_TRUE(disk) << reason;
    read_disk(*disk);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat status;
    // The times are taken before file_bytes below reads the file, which could change them.
    ASSERT_EQ(stat(files[i].c_str(), &status), 0);
    EXPECT_EQ(status.st_atim.tv_sec, long_ago[0].tv_sec) << files[i];
    EXPECT_EQ(status.st_mtim.tv_sec, long_ago[1].tv_sec) << files[i];
    EXPECT_TRUE(file_bytes(files[i]) == contents[i]) << files[i];
  }
}

// The qcow2 images whose features pwk does not read, refused with what they are.
TEST_F(ContainerTest, QcowFeaturesNotReadAreRefusedWithTheReason) {
  struct Refused {
    const char* what;
    std::vector<std::string> options;
    const char* reason;
  };
  const std::vector<Refused> cases = {
      {"subclusters", {"-o", "extended_l2=on"}, "it has subclusters"},
      {"an external data file",
       {"-o", "data_file=" + (scratch_ / "data.raw").string()},
       "its data is in another file"},
      {"zstd", {"-o", "compression_type=zstd"}, "its clusters are compressed with zstd"},
      {"encryption",
       {"--object", "secret,id=key,data=pwk-test", "-o",
        "encrypt.format=aes,encrypt.key-secret=key"},
       "it is encrypted"},
  };
  // Collects what this qemu-img cannot make, so that one feature it lacks does not keep the others
  // from being tried.
  std::string unmade;
  for (const Refused& refused : cases) {
    SCOPED_TRACE(refused.what);
    const std::string image = (scratch_ / "refused.qcow2").string();
    // The cases share one file name, so what the case before left is removed first.
    fs::remove(image);
    std::vector<std::string> command = {"qemu-img", "create", "-q", "-f", "qcow2"};
    command.insert(command.end(), refused.options.begin(), refused.options.end());
    command.insert(command.end(), {image, "4M"});
    if (const ToolOutcome made = run_tool(command); made.exit_code != 0) {
      unmade += std::string(unmade.empty() ? "" : "; ") + refused.what + ": " + made.err;
      continue;
    }
    std::string reason;
    EXPECT_FALSE(open_disk(image, reason));
    EXPECT_EQ(reason, refused.reason);
  }
  // The bit qemu sets in a qcow2 it found corrupt.
  const std::string image = convert(sources_->fat, {"-O", "qcow2"}, "corrupt.qcow2");
  // In a qcow2 header the 8 bytes from 72 on are the incompatible features, most significant byte
  // first. The lowest bits are thus in the last of them, index 7, and the value 2 there is the
  // corrupt bit. The other bits are kept.
  std::string features = file_bytes(image).substr(72, 8);
  features[7] = static_cast<char>(features[7] | 2);
  put_bytes(image, 72, features);
  std::string reason;
  EXPECT_FALSE(open_disk(image, reason));
  EXPECT_EQ(reason, "qemu marked it corrupt");
  // Placed last, so that every check has run by then; a failure recorded above still counts as
  // one.
  if (!unmade.empty()) GTEST_SKIP() << "qemu-img cannot make a qcow2 with " << unmade;
}

// qemu-img makes no differencing VHD: one is an empty dynamic VHD made into one by hand, its
// blocks all unallocated, so that every read goes to the parent it names.
class DifferencingVhd : public ChainTest {
 protected:
  // Each cast keeps the low 8 bits of its shift, most significant byte first: 4 gives 00 00 00 04.
  static std::string big_32(uint32_t n) {
    return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  }
  // The one's complement of the sum of `bytes` but the four at `checksum`.
  static std::string checksum(const std::string& bytes, std::size_t checksum) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // The field itself is left out, so its old content doesn't matter. The cast is needed where
      // char is signed: a byte of 0x80 or more would otherwise be subtracted. Bytes that add up to
      // 0x100 give FF FF FE FF.
      if (i < checksum || i >= checksum + 4) sum += static_cast<uint8_t>(bytes[i]);
    }
    return big_32(~sum);
  }
  // A differencing VHD "in/NAME" over `parent` (a dynamic VHD), which it names `parent_name`.
  std::string child_of(const std::string& parent, const std::string& name,
                       const std::string& parent_name) {
    const std::string child = (in_ / name).string();
    must_run({"qemu-img", "create", "-q", "-f", "vpc", child,
              std::to_string(fs::file_size(sources_->fat))});
    std::string bytes = file_bytes(child);
    // A dynamic VHD begins with a copy of its footer, 512 bytes, then its header of 1024 bytes,
    // and ends with the footer itself.
    std::string footer = bytes.substr(0, 512);
    // The disk type, where 4 stands for a differencing disk. The checksum comes after it because
    // it covers the type.
    footer.replace(60, 4, big_32(4));
    footer.replace(64, 4, checksum(footer, 64));
    std::string header = bytes.substr(512, 1024);
    header.replace(40, 16, file_bytes(parent).substr(68, 16));  // the parent's identifier
    std::string utf16(512, '\0');
    // The parent's name is kept in UTF-16 with the high byte first, so an ASCII character goes
    // into the second byte of its pair: "p" becomes 00 70. The field holds 256 units, so the name
    // must be ASCII and no longer than that.
    for (std::size_t i = 0; i < parent_name.size(); ++i) utf16[2 * i + 1] = parent_name[i];
    header.replace(64, 512, utf16);
    // Computed after the identifier and the name are in place, as both are part of the sum.
    header.replace(36, 4, checksum(header, 36));
    // Both copies of the footer are replaced, at the start and in the last 512 bytes, so that they
    // agree.
    put_bytes(child, 0, footer);
    put_bytes(child, 512, header);
    put_bytes(child, bytes.size() - 512, footer);
    return child;
  }
};

TEST_F(DifferencingVhd, ReadsThroughItsParentOnlyInsideTheFolder) {
  const std::string parent = convert(sources_->fat, {"-O", "vpc"}, "in/parent.vhd");
  // A real parent at the place where the climbing name leads, so that its refusal isn't due to a
  // file that is absent.
  convert(sources_->fat, {"-O", "vpc"}, "out/parent.vhd");
  std::string reason;
  const std::string child = child_of(parent, "child.vhd", "parent.vhd");
  const std::unique_ptr<ContainerDisk> disk = open_disk(child, reason);
  ASSERT_TRUE(disk) << reason;
  EXPECT_EQ(disk->content(), DiskContent::kVhdDifferencing);
  // With no block of its own, the child must show exactly its parent's disk, so qemu-img is asked
  // for the parent.
  EXPECT_TRUE(read_disk(*disk) == qemu_raw(parent, "vpc"));

  const OpenWatch watch(out_);
  // Written with backslashes, as Windows writes paths. The expected reason shows the name with
  // slashes, so the climb must be recognised after they are turned.
  EXPECT_FALSE(open_disk(child_of(parent, "climbs.vhd", "..\\out\\parent.vhd"), reason));
  EXPECT_EQ(reason,
            "its parent disk \"../out/parent.vhd\" leads outside the image's folder, and pwk "
            "follows it only inside");
  EXPECT_EQ(watch.opened(), "");
  EXPECT_FALSE(open_disk(child_of(parent, "orphan.vhd", "missing.vhd"), reason));
  EXPECT_EQ(reason, "its parent disk \"missing.vhd\" cannot be opened (No such file or directory)");
}

// A block the child wrote in part: its bitmap marks which sectors it holds, the first of each
// byte's eight among them, and every other sector of the block is the parent's.
TEST_F(DifferencingVhd, SectorsTheChildDidNotWriteAreTheParents) {
  const std::string parent = convert(sources_->fat, {"-O", "vpc"}, "in/parent.vhd");
  const std::string child = child_of(parent, "child.vhd", "parent.vhd");
  // Block 0 appended before the footer: its bitmap of 512 bytes, then its 2 MiB of sectors.
  std::string bytes = file_bytes(child);
  const std::string footer = bytes.substr(bytes.size() - 512);
  const uint64_t table = 512 + 1024;  // qemu-img puts the block table after the header
  // The new block goes where the footer stood, and the footer is written again behind the block,
  // since it must end the file.
  const uint64_t block = bytes.size() - 512;
  // One bit for each sector, the top bit of a byte first. 0xC1 is 1100 0001, so in byte 1 it marks
  // bits 0, 1 and 7, which are sectors 8, 9 and 15.
  std::string bitmap(512, '\0');
  bitmap[0] = '\x80';  // sector 0
  bitmap[1] = '\xC1';  // sectors 8, 9 and 15
  // Sectors the bitmap doesn't mark stay zero here, so a reader that ignored the bitmap would give
  // zeros where the parent has data.
  std::string sectors(2 << 20, '\0');
  for (int sector : {0, 8, 9, 15}) sectors.replace(sector * 512, 512, 512, 'C');
  put_bytes(child, block, bitmap + sectors + footer);
  // An entry of the block table is the sector at which the block's bitmap begins, not a byte
  // offset. This is the table's first entry, that of block 0.
  put_bytes(child, table, big_32(static_cast<uint32_t>(block / 512)));
  // The parent's disk with the same four sectors replaced is what the child must show.
  std::string expected = qemu_raw(parent, "vpc");
  for (int sector : {0, 8, 9, 15}) expected.replace(sector * 512, 512, 512, 'C');
  std::string reason;
  const std::unique_ptr<ContainerDisk> disk = open_disk(child, reason);
  ASSERT_TRUE(disk) << reason;
  const std::string read = read_disk(*disk);
  // Sectors 0 to 31 span the two bitmap bytes that are set and two that are not. They are checked
  // one at a time so that a failure names its sector.
  for (uint64_t sector = 0; sector < 32; ++sector) {
    EXPECT_EQ(read.compare(sector * 512, 512, expected, sector * 512, 512), 0)
        << "sector " << sector;
  }
  EXPECT_TRUE(read == expected);
}

// Threads read at once through one handle or several, and each read gives the disk's bytes.
TEST_F(ContainerTest, ThreadsReadAtOnce) {
  // Picked by their place in kFormats: the dynamic VHD, the stream-optimized VMDK and the
  // compressed qcow2. A row put in before them would change the choice.
  for (const Format& format : {kFormats[1], kFormats[5], kFormats[9]}) {
    const std::string image = convert(sources_->fat, format.options, format.name);
    const std::string expected = qemu_raw(image, format.qemu_format);
    // Eight threads outnumber the handles either way, so with library handles some reads may have
    // to wait for one to come back.
    for (int handles : {1, 4}) {
      SCOPED_TRACE(std::string(format.name) + ", handles " + std::to_string(handles));
      std::string reason;
      const std::unique_ptr<ContainerDisk> disk = open_disk(image, reason, handles);
      ASSERT_TRUE(disk) << reason;
      std::atomic<int> wrong = 0;
      std::vector<std::thread> threads;
      for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop changes it while the thread runs. What is
        // captured by reference outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
          // A seed of its own makes each thread read other places than the rest.
          std::mt19937_64 random(t);
          std::string bytes(65536, '\0');
          for (int i = 0; i < 300; ++i) {
            const std::size_t count = 1 + random() % bytes.size();
            const uint64_t at = random() % (expected.size() - count);
            if (disk->read(at, reinterpret_cast<uint8_t*>(bytes.data()), count) !=
                    BlockRead::kDone ||
                bytes.compare(0, count, expected, at, count) != 0) {
              // Counted instead of asserted here: an ASSERT would only leave the lambda, not the
              // test. The sum is checked once the threads have ended.
              ++wrong;
            }
          }
        });
      }
      for (std::thread& thread : threads) thread.join();
      EXPECT_EQ(wrong, 0);
      EXPECT_GE(disk->handles(), 1);
      // An upper bound and not an exact number, as handles are opened only when the others are
      // busy; a shared chain stays at 1 and a VMDK at 2 or fewer.
      EXPECT_LE(disk->handles(), handles);
    }
  }
}

}  // namespace
}  // namespace pwk
