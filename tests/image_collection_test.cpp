// A collection of disk images searched in one walk with --images, end to end: floppies of the
// three FAT types, a partitioned disk, a CD image, a qcow2 container, a damaged image, a file
// that begins like a boot sector and is none, and nested folders of them, made at test time by
// mkfs.fat, mtools, sfdisk, genisoimage and qemu-img. What the walk lists is what each image
// searched alone as a drive lists, at the image's place; the names plain output gives are those
// mtools (after qemu-img convert, for the container) and xorriso take the files out by; the
// screen shows the DOS paths through the images' own names; the images are left as they were.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/disk/image_tools_testing.h"
#include "tests/bounded_child.h"
#include "tests/screen_runs.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

constexpr char kCritical[] = " is critically corrupted and cannot be read.";

// An image of the collection, and the mappings that search each of its folders alone as a drive:
// the image itself, or each FAT partition as IMAGE@N.
struct CollectedImage {
  std::vector<std::string> drives;
  bool damaged = false;
};

class ImageCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = missing_image_tools();
    for (const char* tool : {"genisoimage", "xorriso", "qemu-img"}) {
      if (find_tool(tool).empty()) missing += std::string(missing.empty() ? "" : " ") + tool;
    }
    if (!missing.empty()) {
      GTEST_SKIP() << "the image tools are not installed (" << missing
                   << "; Debian packages dosfstools, mtools, fdisk, genisoimage, xorriso, "
                      "qemu-utils)";
    }
    root_ = scratch_.folder() / "collection";
    make_collection();
  }

  // A file put into `image` (mtools' form, as IMAGE@@OFFSET) at `path`, remembered with its
  // contents, by the name plain output gives it (in the image `named`, where the image is made
  // into another), for the check of what the tools take out.
  void put(const std::string& image, const std::string& path, const std::string& contents,
           const std::string& named = "") {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      run_tool({"mmd", "-D", "s", "-i", image, "::" + path.substr(0, slash)});
    }
    must_run({"mcopy", "-i", image, scratch_.file("put", contents), "::" + path});
    contents_[(named.empty() ? image : named) + "::" + path] = contents;
  }

  std::string host_file(const std::string& path, const std::string& contents) {
    const fs::path file = root_ / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    return file.string();
  }

  std::string new_image(const std::string& path) {
    const fs::path file = root_ / path;
    fs::create_directories(file.parent_path());
    return file.string();
  }

  void make_collection() {
    // Floppies of DOS: FAT12.
    const std::string floppy = new_image("a/FLOPPY12.IMG");
    must_run({"mformat", "-C", "-f", "1440", "-i", floppy, "::"});
    put(floppy, "/LETTERS/LOAN.DOC", "The loan, paid in CASH.\r\n");
    put(floppy, "/LETTERS/Cash flow.txt", "cash flow");
    put(floppy, "/README.TXT", "nothing to find");
    images_[floppy] = {{floppy}};
    // FAT16 and FAT32, one read-only, which is walked all the same.
    const std::string fat16 = new_image("b/fat16.img");
    must_run({"mkfs.fat", "-C", "-F", "16", "-s", "1", fat16, "8192"});
    put(fat16, "/Deep/er/note.txt", "cash in a FAT16 volume");
    put(fat16, "/other.txt", "no keyword");
    images_[fat16] = {{fat16}};
    const std::string fat32 = new_image("b/fat32.img");
    must_run({"mkfs.fat", "-C", "-F", "32", "-s", "1", fat32, "34000"});
    put(fat32, "/cash32.txt", "cash in a FAT32 volume");
    chmod(fat32.c_str(), 0444);
    images_[fat32] = {{fat32}};
    // A disk with two FAT partitions and one of Linux, which DOS never saw.
    const std::string disk = new_image("disks/pc.img");
    must_run({"truncate", "-s", "64M", disk});
    must_run({"sfdisk", "-q", disk}, "label: dos\n2048,16384,6\n18432,73728,c\n92160,,83\n");
    must_run({"mkfs.fat", "-F", "16", "-s", "1", "--offset", "2048", disk, "8192"});
    must_run({"mkfs.fat", "-F", "32", "-s", "1", "--offset", "18432", disk, "36864"});
    const std::string first = disk + "@@" + std::to_string(2048 * 512);
    const std::string second = disk + "@@" + std::to_string(18432 * 512);
    put(first, "/DOS/CASH.DOC", "cash on the first partition");
    put(second, "/deep.txt", "cash on the second partition");
    images_[disk] = {{disk + "@1", disk + "@2"}};
    // A CD image with Rock Ridge and Joliet names, and a qcow2 container of a FAT16 volume.
    const fs::path cd_tree = scratch_ / "cd";
    fs::create_directories(cd_tree / "Docs");
    std::ofstream(cd_tree / "Docs" / "cash.txt") << "cash on a CD";
    std::ofstream(cd_tree / "readme.txt") << "no keyword";
    const std::string cd = new_image("c/CD.ISO");
    must_run({"genisoimage", "-quiet", "-J", "-R", "-V", "PWK CD", "-o", cd, cd_tree.string()});
    contents_[cd + "::/Docs/cash.txt"] = "cash on a CD";
    contents_[cd + "::/readme.txt"] = "no keyword";
    images_[cd] = {{cd}};
    const std::string raw = (scratch_ / "vm.raw").string();
    const std::string qcow2 = new_image("c/vm.qcow2");
    must_run({"mkfs.fat", "-C", "-F", "16", "-s", "1", raw, "8192"});
    put(raw, "/Disk/VM.TXT", "cash in a qcow2 container", qcow2);
    must_run({"qemu-img", "convert", "-O", "qcow2", raw, qcow2});
    images_[qcow2] = {{qcow2}};
    // Nested folders of images, and a hidden one.
    const std::string nested = new_image("deep/1/2/.nested.img");
    must_run({"mformat", "-C", "-f", "720", "-i", nested, "::"});
    put(nested, "/IN.TXT", "cash, three folders down");
    images_[nested] = {{nested}};
    // A FAT16 image cut off inside its FAT, first in the walk; a program that begins with the
    // jump of a boot sector and is no volume; files of the host beside the images.
    const std::string broken = new_image("0broken.img");
    must_run({"mkfs.fat", "-C", "-F", "16", "-s", "1", broken, "8192"});
    must_run({"truncate", "-s", "2048", broken});
    images_[broken] = {{}, true};
    // 512 bytes a sector, a cluster of one, one reserved sector, two FATs, but no root
    // directory and no sectors.
    std::string program = "\xEB\x3C\x90MSDOS5.0";
    program += std::string("\x00\x02\x01\x01\x00\x02", 6);
    program += std::string(60, '\0') + "cash in a program";
    host_file("b/TOOL.COM", program);
    host_file("a/notes.txt", "Cash at home");
    host_file("disks/README", "no keyword");
  }

  // The names of a folder's entries in byte order, as the walk takes them.
  static std::vector<fs::path> sorted(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
      return a.filename().string() < b.filename().string();
    });
    return entries;
  }

  // What `pwk ARGS` lists with each image searched alone as drive A:, at its place in the walk
  // of the collection: `keyword` empty for the search by name, which lists the images' own
  // entries too.
  void expect_walk(const fs::path& folder, const std::string& keyword, Lines& expected,
                   int& damaged) {
    for (const fs::path& entry : sorted(folder)) {
      if (fs::is_directory(entry)) {
        expect_walk(entry, keyword, expected, damaged);
        continue;
      }
      const auto image = images_.find(entry.string());
      if (image == images_.end()) {
        const std::string contents = file_bytes(entry);
        std::string upper = contents;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (keyword.empty() || upper.find(keyword) != std::string::npos) {
          expected.push_back(entry.string());
        }
        continue;
      }
      if (keyword.empty()) expected.push_back(entry.string());
      if (image->second.damaged) ++damaged;
      for (const std::string& drive : image->second.drives) {
        Lines args = {"-0", "A:*.*"};
        if (!keyword.empty()) args.push_back("/" + keyword);
        const ChildOutcome alone = run_pwk(args, {"PWK_DRIVE_A=" + drive});
        ASSERT_EQ(alone.exit_code, 0) << describe(alone);
        for (const std::string& path : lines_of(alone.out, '\0')) expected.push_back(path);
      }
    }
  }

  Lines expected_walk(const std::string& keyword, int& damaged) {
    Lines expected;
    damaged = 0;
    expect_walk(root_, keyword, expected, damaged);
    return expected;
  }

  std::vector<std::string> collection_env(const std::string& threads) const {
    std::vector<std::string> env = {"PWK_DRIVE_F=" + root_.string()};
    if (!threads.empty()) env.push_back("PWK_THREADS=" + threads);
    return env;
  }

  ScratchFolder scratch_;
  fs::path root_;
  std::map<std::string, CollectedImage> images_;
  std::map<std::string, std::string> contents_;  // by the name plain output gives
};

// Each line of standard error that tells of a file that cannot be read.
int critical_lines(const std::string& err) {
  int count = 0;
  for (const std::string& line : lines_of(err)) count += line.find(kCritical) != std::string::npos;
  return count;
}

TEST_F(ImageCollection, WalkListsWhatEachImageListsAloneAtItsPlace) {
  for (const std::string& keyword : {std::string(), std::string("CASH")}) {
    int damaged = 0;
    const Lines expected = expected_walk(keyword, damaged);
    ASSERT_EQ(damaged, 1);
    for (const std::string threads : {"1", ""}) {
      SCOPED_TRACE("keyword \"" + keyword + "\", threads " +
                   (threads.empty() ? "default" : threads));
      Lines args = {"--images", "-0", "F:*.*"};
      if (!keyword.empty()) args.push_back("/" + keyword);
      const ChildOutcome outcome = run_pwk(args, collection_env(threads));
      ASSERT_FALSE(outcome.timed_out);
      EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
      EXPECT_EQ(lines_of(outcome.out, '\0'), expected);
      // The damaged image is told of once, by its path, and the walk goes on past it.
      EXPECT_EQ(critical_lines(outcome.err), 1) << outcome.err;
      EXPECT_NE(outcome.err.find("The file " + (root_ / "0broken.img").string() + " on drive F:"),
                std::string::npos)
          << outcome.err;
    }
  }
  // Without the option an image is a file like any other.
  const ChildOutcome plain = run_pwk({"-0", "F:*.IMG"}, collection_env(""));
  EXPECT_EQ(plain.err, "");
  for (const std::string& path : lines_of(plain.out, '\0')) {
    EXPECT_EQ(path.find("::"), std::string::npos) << path;
  }
}

TEST_F(ImageCollection, MtoolsTakesOutEveryFileFoundByTheNamePlainOutputGives) {
  const ChildOutcome outcome = run_pwk({"--images", "-0", "F:*.*", "/cash"}, collection_env(""));
  ASSERT_EQ(outcome.exit_code, 0) << describe(outcome);
  std::size_t inside = 0;
  for (const std::string& found : lines_of(outcome.out, '\0')) {
    const std::size_t colons = found.find("::");
    if (colons == std::string::npos) continue;
    ++inside;
    ASSERT_TRUE(contents_.count(found)) << found;
    std::string image = found.substr(0, colons);
    const std::string path = found.substr(colons + 2);
    const std::string out = (scratch_ / "out").string();
    fs::remove(out);
    if (image.ends_with(".ISO")) {
      must_run({"xorriso", "-abort_on", "NEVER", "-return_with", "SORRY", "32", "-osirrox", "on",
                "-indev", image, "-extract", path, out});
    } else {
      if (image.ends_with(".qcow2")) {
        const std::string raw = (scratch_ / "taken-back.raw").string();
        must_run({"qemu-img", "convert", "-O", "raw", image, raw});
        image = raw;
      }
      must_run({"mcopy", "-i", image, "::" + path, out});
    }
    EXPECT_EQ(file_bytes(out), contents_[found]) << found;
  }
  EXPECT_EQ(inside, 9u);
}

TEST_F(ImageCollection, ScreenShowsTheDosPathsThroughTheImagesNames) {
  // The CD by its ISO 9660 names, the container by those of the FAT volume inside it.
  const Lines expected = {
      "F:\\a\\FLOPPY12.IMG\\LETTERS\\LOAN.DOC",
      "F:\\a\\FLOPPY12.IMG\\LETTERS\\CASHFL~1.TXT",
      "F:\\a\\notes.txt",
      "F:\\b\\TOOL.COM",
      "F:\\b\\fat16.img\\DEEP\\ER\\NOTE.TXT",
      "F:\\b\\fat32.img\\CASH32.TXT",
      "F:\\c\\CD.ISO\\DOCS\\CASH.TXT",
      "F:\\c\\vm.qcow2\\DISK\\VM.TXT",
      "F:\\deep\\1\\2\\.nested.img\\IN.TXT",
      "F:\\disks\\pc.img@1\\DOS\\CASH.DOC",
      "F:\\disks\\pc.img@2\\DEEP.TXT",
  };
  Lines at_pause(expected.begin(), expected.begin() + 10);
  at_pause.push_back("Hit the space bar to continue or CTRL-C to exit.");
  const Lines at_end(expected.begin() + 1, expected.end());
  for (const std::string threads : {"1", ""}) {
    SCOPED_TRACE("threads " + (threads.empty() ? std::string("default") : threads));
    // ENTER at the critical-file dialog of the damaged image, the space bar at the pause after
    // ten lines, then the end screen's key.
    const ScreenRun run =
        run_on_screen(collection_env(threads), {"--images", "F:*.*", "/cash"}, "\r  ");
    ASSERT_FALSE(run.outcome.timed_out);
    ASSERT_EQ(run.outcome.exit_code, 0) << describe(run.outcome);
    ASSERT_EQ(run.screens.size(), 3u) << run.outcome.out;
    EXPECT_TRUE(screen_holds(run.screens[0], "The file 0broken.img on drive F: is critically"))
        << run.outcome.out;
    EXPECT_EQ(result_lines(run.screens[1]), at_pause) << run.outcome.out;
    EXPECT_EQ(result_lines(run.screens[2]), at_end) << run.outcome.out;
  }
}

// A hybrid CD image is the CD, then a folder for each FAT partition of its MBR; a qcow2 whose
// backing file is gone is told of as an image that cannot be read, and the walk goes on.
TEST_F(ImageCollection, HybridCdGivesItsPartitionsAndABrokenContainerIsTold) {
  const fs::path odd = scratch_ / "odd";
  fs::create_directories(odd / "cd");
  std::ofstream(odd / "cd" / "cash.txt") << "cash on the CD";
  const std::string floppy = (scratch_ / "appended.img").string();
  must_run({"mkfs.fat", "-C", floppy, "1440"});
  must_run(
      {"mcopy", "-i", floppy, scratch_.file("f", "cash on the appended floppy"), "::/FLOPPY.TXT"});
  const std::string hybrid = (odd / "hybrid.iso").string();
  must_run({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-append_partition", "2", "0x0c", floppy,
            "-o", hybrid, (odd / "cd").string()});
  fs::remove_all(odd / "cd");
  long long start = 0;
  for (const std::string& line : lines_of(must_run({"sfdisk", "-d", hybrid}))) {
    if (line.starts_with(hybrid + "2")) start = std::stoll(line.substr(line.find("start=") + 6));
  }
  ASSERT_GT(start, 0);
  const std::string base = (scratch_ / "base.qcow2").string();
  must_run({"qemu-img", "convert", "-O", "qcow2", (root_ / "b/fat16.img").string(), base});
  const std::string child = (odd / "child.qcow2").string();
  must_run({"qemu-img", "create", "-q", "-f", "qcow2", "-b", base, "-F", "qcow2", child});
  for (const std::string threads : {"1", ""}) {
    SCOPED_TRACE("threads " + (threads.empty() ? std::string("default") : threads));
    std::vector<std::string> env = {"PWK_DRIVE_F=" + odd.string()};
    if (!threads.empty()) env.push_back("PWK_THREADS=" + threads);
    const ChildOutcome outcome = run_pwk({"--images", "F:*.*", "/cash"}, env);
    EXPECT_EQ(lines_of(outcome.out),
              Lines({hybrid + "::/cash.txt",
                     hybrid + "@@" + std::to_string(start * 512) + "::/FLOPPY.TXT"}))
        << describe(outcome);
    // The backing file lies outside the container's folder, which pwk follows only inside.
    EXPECT_EQ(critical_lines(outcome.err), 1) << outcome.err;
    EXPECT_NE(outcome.err.find("The file " + child + " on drive F:"), std::string::npos)
        << outcome.err;
  }
}

TEST_F(ImageCollection, ImagesAreLeftAsTheyWere) {
  std::map<std::string, std::string> bytes;
  std::map<std::string, struct stat> before;
  for (const auto& [path, image] : images_) {
    bytes[path] = file_bytes(path);
    stat(path.c_str(), &before[path]);
  }
  for (const std::string threads : {"1", ""}) {
    const ChildOutcome outcome = run_pwk({"--images", "F:*.*", "/cash"}, collection_env(threads));
    ASSERT_EQ(outcome.exit_code, 0) << describe(outcome);
  }
  for (const auto& [path, image] : images_) {
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(file_bytes(path), bytes[path]) << path;
    EXPECT_EQ(after.st_mtim.tv_sec, before[path].st_mtim.tv_sec) << path;
    EXPECT_EQ(after.st_mtim.tv_nsec, before[path].st_mtim.tv_nsec) << path;
    // The owner's, as every file here is the user's own.
    EXPECT_EQ(after.st_atim.tv_sec, before[path].st_atim.tv_sec) << path;
    EXPECT_EQ(after.st_atim.tv_nsec, before[path].st_atim.tv_nsec) << path;
  }
}

// Each image is let go before the walk goes on: a hundred floppies and thirty qcow2 containers
// are searched under a limit of descriptors that could not hold a tenth of them open at once.
TEST_F(ImageCollection, ImagesAreClosedAsTheWalkGoesOn) {
  const std::string many = (scratch_ / "many").string();
  fs::create_directories(many);
  const fs::path floppy = root_ / "a/FLOPPY12.IMG";
  for (int i = 0; i < 100; ++i) {
    fs::copy_file(floppy, many + "/disk" + std::to_string(1000 + i).substr(1) + ".img");
  }
  for (int i = 0; i < 30; ++i) {
    fs::copy_file(root_ / "c/vm.qcow2",
                  many + "/vm" + std::to_string(100 + i).substr(1) + ".qcow2");
  }
  ChildOptions limited;
  limited.before_start = [] {
    const rlimit few{20, 20};
    return setrlimit(RLIMIT_NOFILE, &few) == 0;
  };
  for (const std::string threads : {"1", ""}) {
    SCOPED_TRACE("threads " + (threads.empty() ? std::string("default") : threads));
    std::vector<std::string> env = {"PWK_DRIVE_F=" + many};
    if (!threads.empty()) env.push_back("PWK_THREADS=" + threads);
    const ChildOutcome outcome = run_pwk({"--images", "F:*.*", "/cash"}, env, limited);
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
    EXPECT_EQ(outcome.err, "");
    // LOAN.DOC and "Cash flow.txt" on each floppy, VM.TXT in each container.
    EXPECT_EQ(lines_of(outcome.out).size(), 230u);
  }
}

}  // namespace
}  // namespace pwk
