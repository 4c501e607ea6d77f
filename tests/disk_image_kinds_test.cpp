// Drives over every kind of disk image, end to end: CD images made by genisoimage and xorriso
// (with and without Joliet and Rock Ridge names, and a hybrid one with an MBR) and the disks of
// emulators and virtual machines that qemu-img makes of a raw FAT image, searched by the real
// program. What each drive lists and finds, against what the tools list and take out, at one
// thread and the default thread count; a CD's 8.3 paths and figures on the screen; what
// --drives tells of each; and the kinds no drive reads, refused as what they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/disk/fat/fat_image.h"
#include "platform/dos/disk/image_tools_testing.h"
#include "tests/bounded_child.h"
#include "tests/mdir_order.h"
#include "tests/screen_runs.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// Drive A: over `mapping`, at `threads` reading threads ("" for the default).
Lines drive_env(const std::string& mapping, const std::string& threads = "") {
  Lines env = {"PWK_DRIVE_A=" + mapping};
  if (!threads.empty()) env.push_back("PWK_THREADS=" + threads);
  return env;
}

bool holds_ignoring_case(const std::string& text, const std::string& keyword) {
  return upper_ascii(text).find(upper_ascii(keyword)) != std::string::npos;
}

// The tree copied into every image: long and mixed-case names, folders, more than ten files
// that hold the keyword, and some that do not.
const std::map<std::string, std::string>& tree_files() {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> made = {
        {"/readme.txt", "Nothing to find here."},
        {"/Docs/Long name of a letter.txt", "The loan, paid in CASH."},
        {"/Docs/Deep/Deeper/leaf.txt", "cash, three folders down"},
        {"/Docs/short.txt", "cas"},
        {"/hidden.txt", "hidden cash"},
        {"/Big/large.bin", std::string(70000, 'x') + "CaSh" + std::string(100, 'y')},
    };
    for (int i = 1; i <= 12; ++i) {
      const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
      made["/Many/F" + number + ".TXT"] = "cash " + number;
    }
    return made;
  }();
  return files;
}

class ImageKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = missing_image_tools();
    for (const char* tool : {"genisoimage", "xorriso", "isoinfo", "qemu-img"}) {
      if (find_tool(tool).empty()) missing += std::string(missing.empty() ? "" : " ") + tool;
    }
    if (!missing.empty()) {
      GTEST_SKIP() << "the image tools are not installed (" << missing
                   << "; Debian packages dosfstools, mtools, fdisk, genisoimage, xorriso, "
                      "qemu-utils)";
    }
    tree_ = scratch_ / "tree";
    for (const auto& [path, contents] : tree_files()) {
      fs::create_directories((tree_ / path.substr(1)).parent_path());
      std::ofstream(tree_ / path.substr(1), std::ios::binary) << contents;
    }
  }

  // A FAT16 volume of 16 MiB holding the tree, labelled PWK TEST.
  std::string fat_image(const std::string& name) {
    const std::string image = (scratch_ / name).string();
    must_run({"mkfs.fat", "-C", "-F", "16", "-n", "PWK TEST", image, "16384"});
    copy_into_image(tree_, image);
    must_run({"mattrib", "-i", image, "+h", "::/hidden.txt"});
    return image;
  }

  // A CD image of the tree made by genisoimage with `options` (its names, -J, -R), hidden.txt
  // hidden.
  std::string cd_image(const std::string& name, const Lines& options) {
    const std::string image = (scratch_ / name).string();
    Lines command = {"genisoimage", "-quiet", "-V", "PWK CD", "-hidden", "hidden.txt"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"-o", image, tree_.string()});
    must_run(command);
    return image;
  }

  // `raw` converted by qemu-img into the container `format` with `options`.
  std::string container_of(const std::string& raw, const std::string& name,
                           const std::string& format, const Lines& options = {}) {
    const std::string image = (scratch_ / name).string();
    Lines command = {"qemu-img", "convert", "-O", format};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {raw, image});
    must_run(command);
    return image;
  }

  ScratchFolder scratch_;
  fs::path tree_;
};

// The contents of the file that plain output names `found` (IMAGE::/PATH), as xorriso takes it
// out of a CD image.
std::string taken_out_of_cd(const std::string& found, const ScratchFolder& scratch) {
  const std::size_t at = found.find("::");
  const std::string out = (scratch / "taken-out").string();
  fs::remove(out);
  must_run({"xorriso", "-abort_on", "NEVER", "-return_with", "SORRY", "32", "-osirrox", "on",
            "-indev", found.substr(0, at), "-extract", found.substr(at + 2), out});
  return file_bytes(out);
}

// The files that `names` (the names walk's lines) lists whose contents hold `keyword`, in the
// same order.
Lines holding(const Lines& names, const std::map<std::string, std::string>& contents,
              const std::string& keyword) {
  Lines hits;
  for (const std::string& name : names) {
    const std::string& bytes = contents.at(name);
    if (bytes.size() >= keyword.size() && holds_ignoring_case(bytes, keyword)) hits.push_back(name);
  }
  return hits;
}

// The disk inside each container reads as its raw image does: the names walk as mdir lists the
// disk that qemu-img takes out of it, the keyword search as on that raw disk, each file named by
// the container's path; a partition of a partitioned disk by its "@N".
TEST_F(ImageKinds, ContainersHoldTheDiskTheirRawImageHolds) {
  const std::string raw = fat_image("dos.img");
  struct Kind {
    std::string name, format;
    Lines options;
  };
  const std::vector<Kind> kinds = {
      {"dos.qcow2", "qcow2", {}},
      {"dos-compressed.qcow2", "qcow2", {"-c"}},
      {"dos.vhd", "vpc", {}},
      {"dos-fixed.vhd", "vpc", {"-o", "subformat=fixed"}},
      {"dos.vhdx", "vhdx", {}},
      {"dos.vmdk", "vmdk", {}},
      {"dos-stream.vmdk", "vmdk", {"-o", "subformat=streamOptimized"}},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string image = container_of(raw, kind.name, kind.format, kind.options);
    const std::string back = (scratch_ / "back.img").string();
    must_run({"qemu-img", "convert", "-O", "raw", image, back});
    Lines expected;
    for (const std::string& path : walk_order(back, true)) expected.push_back(image + "::" + path);
    const ChildOutcome names = run_pwk({"-0", "A:*.*"}, drive_env(image));
    EXPECT_EQ(names.exit_code, 0) << describe(names);
    EXPECT_EQ(lines_of(names.out, '\0'), expected);
    const ChildOutcome on_raw = run_pwk({"A:*.*", "/cash"}, drive_env(back));
    Lines hits;
    for (const std::string& line : lines_of(on_raw.out)) {
      hits.push_back(image + line.substr(back.size()));
    }
    ASSERT_GT(hits.size(), 10u) << describe(on_raw);
    for (const std::string threads : {"1", ""}) {
      SCOPED_TRACE("threads " + (threads.empty() ? std::string("default") : threads));
      const ChildOutcome outcome = run_pwk({"A:*.*", "/cash"}, drive_env(image, threads));
      ASSERT_FALSE(outcome.timed_out);
      EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
      EXPECT_EQ(lines_of(outcome.out), hits);
      EXPECT_EQ(outcome.err, "");
    }
  }
  // A disk of two partitions in a qcow2: "@2" is the second, named by its first byte.
  const std::string disk = (scratch_ / "disk.img").string();
  std::ofstream(disk).close();
  fs::resize_file(disk, 40 << 20);
  must_run({"sfdisk", "-q", disk}, "label: dos\nstart=2048, size=16384, type=6\n"
                                   "start=20480, size=40960, type=6\n");
  must_run({"mkfs.fat", "-F", "16", "--offset", "20480", disk, "20480"});
  must_run({"mcopy", "-i", disk + "@@" + std::to_string(20480 * 512),
            (tree_ / "readme.txt").string(), "::/"});
  const std::string qcow = container_of(disk, "disk.qcow2", "qcow2");
  const ChildOutcome second = run_pwk({"A:*.*"}, drive_env(qcow + "@2"));
  EXPECT_EQ(second.exit_code, 0) << describe(second);
  EXPECT_EQ(second.out, qcow + "@@" + std::to_string(20480 * 512) + "::/readme.txt\n");
}

// A CD image is the CD as a DOS CD-ROM driver showed it, every file searched by keyword though
// each has the read-only bit, the hidden one listed and searched; each file named by its
// Rock Ridge name, else its Joliet one, else its ISO 9660 name without its version, in the
// form xorriso takes it out by.
TEST_F(ImageKinds, CdImagesListAndSearchEveryFileByItsLongName) {
  struct Kind {
    std::string name;
    Lines options;
    bool long_names;
  };
  const std::vector<Kind> kinds = {
      {"names.iso", {}, false},
      {"joliet.iso", {"-J"}, true},
      {"rock.iso", {"-R"}, true},
      {"both.iso", {"-J", "-R"}, true},
  };
  std::vector<std::pair<std::string, bool>> images;
  for (const Kind& kind : kinds) images.emplace_back(cd_image(kind.name, kind.options), kind.long_names);
  // xorriso writes Rock Ridge and Joliet names of its own making.
  const std::string by_xorriso = (scratch_ / "xorriso.iso").string();
  must_run({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-V", "PWK CD", "-o", by_xorriso,
            tree_.string()});
  images.emplace_back(by_xorriso, true);
  for (const auto& [image, long_names] : images) {
    SCOPED_TRACE(image);
    const ChildOutcome names = run_pwk({"-0", "D:*.*"}, {"PWK_DRIVE_D=" + image});
    ASSERT_EQ(names.exit_code, 0) << describe(names);
    const Lines listed = lines_of(names.out, '\0');
    std::map<std::string, std::string> contents;
    for (const std::string& found : listed) contents[found] = taken_out_of_cd(found, scratch_);
    if (long_names) {
      Lines expected;
      for (const auto& [path, bytes] : tree_files()) expected.push_back(image + "::" + path);
      Lines sorted = listed;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, expected);
      for (const std::string& found : listed) {
        EXPECT_EQ(contents[found], tree_files().at(found.substr(image.size() + 2))) << found;
      }
    } else {
      // The ISO 9660 names, as isoinfo lists them with their versions.
      Lines expected;
      for (const std::string& path : lines_of(must_run({"isoinfo", "-f", "-i", image}))) {
        if (path.ends_with(";1")) expected.push_back(image + "::" + path.substr(0, path.size() - 2));
      }
      Lines sorted = listed;
      std::sort(sorted.begin(), sorted.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(sorted, expected);
      EXPECT_TRUE(contents.contains(image + "::/MANY/F01.TXT"));
    }
    const Lines hits = holding(listed, contents, "cash");
    ASSERT_EQ(hits.size(), 16u);
    for (const std::string threads : {"1", ""}) {
      SCOPED_TRACE("threads " + (threads.empty() ? std::string("default") : threads));
      Lines env = {"PWK_DRIVE_D=" + image};
      if (!threads.empty()) env.push_back("PWK_THREADS=" + threads);
      const ChildOutcome outcome = run_pwk({"D:*.*", "/cash"}, env);
      ASSERT_FALSE(outcome.timed_out);
      EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
      EXPECT_EQ(lines_of(outcome.out), hits);
      EXPECT_EQ(outcome.err, "");
    }
  }
}

// A hybrid CD image, whose first sector holds an MBR, is the CD; "@N" is a partition of its MBR,
// as xorriso appends a FAT floppy to it.
TEST_F(ImageKinds, HybridCdIsTheCdAndItsPartitionsByNumber) {
  const std::string floppy = (scratch_ / "floppy.img").string();
  must_run({"mkfs.fat", "-C", floppy, "1440"});
  must_run({"mcopy", "-i", floppy, (tree_ / "hidden.txt").string(), "::/FLOPPY.TXT"});
  const std::string image = (scratch_ / "hybrid.iso").string();
  must_run({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-append_partition", "2", "0x0c", floppy,
            "-o", image, (tree_ / "Docs").string()});
  const ChildOutcome cd = run_pwk({"D:*.*"}, {"PWK_DRIVE_D=" + image});
  EXPECT_EQ(cd.exit_code, 0) << describe(cd);
  EXPECT_NE(cd.out.find(image + "::/Deep/Deeper/leaf.txt\n"), std::string::npos) << cd.out;
  Lines partition_lines;
  for (const std::string& line : lines_of(must_run({"sfdisk", "-d", image}))) {
    if (line.starts_with(image)) partition_lines.push_back(line);
  }
  ASSERT_EQ(partition_lines.size(), 2u);
  const std::size_t start_at = partition_lines[1].find("start=");
  const long long start = std::stoll(partition_lines[1].substr(start_at + 6));
  const ChildOutcome second = run_pwk({"D:*.*", "/cash"}, {"PWK_DRIVE_D=" + image + "@2"});
  EXPECT_EQ(second.exit_code, 0) << describe(second);
  EXPECT_EQ(second.out, image + "@@" + std::to_string(start * 512) + "::/FLOPPY.TXT\n");
}

// On the screen a CD's files are their DOS paths in 8.3 names, in the walk's order (each
// directory's records sorted by name), and its figures its size with nothing free; a
// container's are those of the FAT volume inside.
TEST_F(ImageKinds, ScreenShowsCdPathsAndFiguresOfEachKind) {
  const std::string cd = cd_image("screen.iso", {"-J", "-R"});
  Lines dos_paths;
  for (const std::string& path : lines_of(must_run({"isoinfo", "-f", "-i", cd}))) {
    if (!path.ends_with(";1")) continue;
    std::string dos = "D:" + path.substr(0, path.size() - 2);
    std::replace(dos.begin(), dos.end(), '/', '\\');
    dos_paths.push_back(dos);
  }
  // Records are sorted by name in each directory, and the tree's names sort alike in full.
  std::sort(dos_paths.begin(), dos_paths.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return (x == '\\' ? '\0' : x) < (y == '\\' ? '\0' : y);
    });
  });
  ASSERT_GT(dos_paths.size(), 10u);
  const Lines first_ten(dos_paths.begin(), dos_paths.begin() + 10);
  long long cd_bytes = 0;
  for (const std::string& line : lines_of(must_run({"isoinfo", "-d", "-i", cd}))) {
    if (line.starts_with("Volume size is: ")) cd_bytes = std::stoll(line.substr(16)) * 2048;
  }
  ASSERT_GT(cd_bytes, 0);
  for (const std::string threads : {"1", ""}) {
    SCOPED_TRACE("threads " + (threads.empty() ? std::string("default") : threads));
    Lines env = {"PWK_DRIVE_D=" + cd};
    if (!threads.empty()) env.push_back("PWK_THREADS=" + threads);
    const ScreenRun run = run_on_screen(env, {"D:*.*"}, "\x03");
    ASSERT_FALSE(run.outcome.timed_out);
    ASSERT_GE(run.screens.size(), 1u) << describe(run.outcome);
    Lines shown = result_lines(run.screens.front());
    ASSERT_EQ(shown.size(), 11u) << run.outcome.out;
    shown.pop_back();
    EXPECT_EQ(shown, first_ten);
    EXPECT_EQ(number_after(run.screens.front(), "Disk free = "), 0);
    EXPECT_EQ(number_after(run.screens.front(), "Disk size = "), cd_bytes);
  }
  const std::string raw = fat_image("dos.img");
  std::string reason;
  const std::unique_ptr<FatImage> fat = open_fat_image(raw, reason);
  ASSERT_TRUE(fat) << reason;
  const std::string qcow = container_of(raw, "dos.qcow2", "qcow2");
  const ScreenRun run = run_on_screen(drive_env(qcow), {"A:*.*", "/cash"}, "\x03");
  ASSERT_GE(run.screens.size(), 1u) << describe(run.outcome);
  EXPECT_EQ(number_after(run.screens.front(), "Disk free = "), fat->disk_free());
  EXPECT_EQ(number_after(run.screens.front(), "Disk size = "), fat->disk_size());
}

// A file of a CD or of a container's disk that cannot be read is critically corrupted, as a
// broken chain on FAT is: the dialog on the screen, its line in plain output, and the search goes
// on. On the CD a file's extent lies past the volume's end; the qcow2 is cut short in the middle
// of the floppy's data.
TEST_F(ImageKinds, DamagedFileOfACdOrAContainerIsCriticallyCorrupted) {
  const std::string cd = cd_image("damaged.iso", {});
  std::string bytes = file_bytes(cd);
  const std::size_t identifier = bytes.find("F05.TXT;1");
  ASSERT_NE(identifier, std::string::npos);
  const std::size_t record = identifier - 33;
  put_bytes(cd, record + 2, std::string("\xF0\xFF\xFF\x00\x00\xFF\xFF\xF0", 8));
  const std::string floppy = (scratch_ / "floppy.img").string();
  must_run({"mkfs.fat", "-C", floppy, "1440"});
  for (const char* name : {"F1.TXT", "F2.TXT", "F3.TXT"}) {
    must_run({"mcopy", "-i", floppy, scratch_.file(name, std::string("cash ") + name), "::/"});
  }
  const std::string qcow = container_of(floppy, "cut.qcow2", "qcow2");
  const std::string guest = file_bytes(floppy);
  const std::size_t disk_start = file_bytes(qcow).find(guest.substr(0, 512));
  ASSERT_NE(disk_start, std::string::npos);
  fs::resize_file(qcow, disk_start + guest.find("cash F2.TXT"));
  struct Case {
    std::string letter, image, pattern;
    Lines found;
    std::string told;  // the file the dialog names
  };
  const std::vector<Case> cases = {
      {"D", cd, "D:\\MANY\\*.*", {}, "F05.TXT"},
      {"A", qcow, "A:*.*", {qcow + "::/F1.TXT"}, "F2.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const Lines env = {"PWK_DRIVE_" + c.letter + "=" + c.image};
    const ChildOutcome outcome = run_pwk({c.pattern, "/cash"}, env);
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
    const std::string path = c.letter == "D" ? c.image + "::/MANY/" + c.told : c.image + "::/" + c.told;
    EXPECT_NE(outcome.err.find("pwk: The file " + path + " on drive " + c.letter +
                               ": is critically corrupted and cannot be read."),
              std::string::npos)
        << outcome.err;
    if (c.letter == "D") {
      EXPECT_EQ(lines_of(outcome.out).size(), 11u) << outcome.out;
      EXPECT_EQ(outcome.out.find("F05.TXT"), std::string::npos) << outcome.out;
    } else {
      EXPECT_EQ(lines_of(outcome.out), c.found);
    }
    // On the screen the dialog names the 8.3 name; ENTER lets the search go on to its end.
    const ScreenRun run = run_on_screen(env, {c.pattern, "/cash"}, "\r \rx");
    ASSERT_FALSE(run.outcome.timed_out);
    const auto dialog = std::find_if(run.screens.begin(), run.screens.end(), [&](const Lines& at) {
      return screen_holds(at, "The file " + c.told + " on drive " + c.letter + ": is critically");
    });
    EXPECT_NE(dialog, run.screens.end()) << run.outcome.out;
    EXPECT_TRUE(screen_holds(run.last, "Press any key to Exit.")) << run.outcome.out;
  }
}

// --drives names each drive set and what it holds, a line for each thing, with no screen; its
// status is 0 when every drive can be read.
TEST_F(ImageKinds, DrivesListTellsWhatEachDriveHolds) {
  const std::string raw = fat_image("dos.img");
  const std::string cd = cd_image("cd.iso", {"-J", "-R"});
  const std::string qcow = container_of(raw, "dos.qcow2", "qcow2");
  const std::string fixed = container_of(raw, "fixed.vhd", "vpc", {"-o", "subformat=fixed"});
  const std::string disk = (scratch_ / "disk.img").string();
  std::ofstream(disk).close();
  fs::resize_file(disk, 24 << 20);
  must_run({"sfdisk", "-q", disk}, "label: dos\nstart=2048, size=16384, type=6\n"
                                   "start=18432, size=20480, type=83\n");
  must_run({"mkfs.fat", "-F", "16", "-s", "1", "-n", "FIRST", "--offset", "2048", disk, "8192"});
  const std::string folder = tree_.string();
  const ChildOutcome outcome =
      run_pwk({"--drives"}, {"PWK_DRIVE_A=" + raw, "PWK_DRIVE_C=" + disk + "@1",
                             "PWK_DRIVE_D=" + cd, "PWK_DRIVE_E=" + qcow, "PWK_DRIVE_F=" + fixed,
                             "PWK_DRIVE_G=" + folder, "PWK_DRIVE_H="});
  ASSERT_EQ(outcome.exit_code, 0) << describe(outcome);
  EXPECT_EQ(outcome.err, "");
  const std::string fat_figures = "FAT16, label \"PWK TEST\", ";
  const Lines expected_starts = {
      "A: " + raw,
      "   image: raw, 16777216 bytes: a FAT volume",
      "   searched: " + fat_figures,
      "C: " + disk + "@1",
      "   image: raw, 25165824 bytes: a partitioned disk",
      "   partition @1: type 0x06, 8388608 bytes from byte 1048576: FAT16, label \"FIRST\", ",
      "   partition @2: type 0x83, 10485760 bytes from byte 9437184: no disk or volume",
      "   searched: partition @1, FAT16, label \"FIRST\", ",
      "D: " + cd,
      "   image: raw, ",
      "   searched: ISO 9660 level 1, Rock Ridge, Joliet level 3, label \"PWK CD\", ",
      "E: " + qcow,
      "   image: a qcow2 disk image of a disk, 16777216 bytes: a FAT volume",
      "   searched: " + fat_figures,
      "F: " + fixed,
      "   image: a fixed VHD disk image of a disk, ",
      "   searched: " + fat_figures,
      "G: " + folder,
      "   folder: ",
  };
  const Lines shown = lines_of(outcome.out);
  ASSERT_EQ(shown.size(), expected_starts.size()) << outcome.out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_TRUE(shown[i].starts_with(expected_starts[i])) << shown[i];
  }
  EXPECT_TRUE(shown[10].ends_with(" bytes, 0 free")) << shown[10];
  // A drive that cannot be read says why, and the status is 1; control bytes of a name and of
  // a label are escaped.
  const std::string odd = (scratch_ / "odd\x01name.img").string();
  fs::copy_file(raw, odd);
  // The label's entry in the root directory, its attribute 0x08 behind its eleven bytes.
  const std::string bytes = file_bytes(odd);
  const std::size_t label = bytes.find(std::string("PWK TEST   \x08", 12));
  ASSERT_NE(label, std::string::npos);
  put_bytes(odd, label, "A\x1b[2JB     ");
  const ChildOutcome refused = run_pwk(
      {"--drives"}, {"PWK_DRIVE_A=" + odd, "PWK_DRIVE_B=" + (scratch_ / "missing").string()});
  EXPECT_EQ(refused.exit_code, 1) << describe(refused);
  const Lines said = lines_of(refused.out);
  ASSERT_EQ(said.size(), 5u) << refused.out;
  EXPECT_EQ(said[0], "A: " + (scratch_ / "odd\\x01name.img").string());
  EXPECT_TRUE(said[2].starts_with("   searched: FAT16, label \"A\\x1B[2JB\", ")) << said[2];
  EXPECT_EQ(said[4], "   folder: missing");
}

// The kinds no drive reads are refused as what they are, in plain output's line and in the list
// of drives; on the screen as a drive that is not ready.
TEST_F(ImageKinds, KindsNoDriveReadsAreRefusedAsWhatTheyAre) {
  const std::string raw = fat_image("dos.img");
  const auto sized = [&](const std::string& name, int mebibytes) {
    const std::string path = (scratch_ / name).string();
    std::ofstream(path).close();
    fs::resize_file(path, static_cast<uintmax_t>(mebibytes) << 20);
    return path;
  };
  struct Case {
    std::string mapping, reason;
  };
  std::vector<Case> cases = {
      {container_of(raw, "dos.vdi", "vdi"), "it is a VDI disk image, which pwk does not read"},
      {cd_image("cd.iso", {}) + "@2",
       "it is an ISO 9660 CD image without a partition table: the CD is searched with no \"@N\""},
  };
  const std::string gpt = sized("gpt.img", 8);
  must_run({"sfdisk", "-q", gpt}, "label: gpt\nsize=4MiB\n");
  cases.push_back({gpt, "it is a disk with a GPT partition table, which pwk does not read"});
  must_run({"gzip", "-k", raw});
  cases.push_back({raw + ".gz", "it is gzip-compressed data, which pwk does not read"});
  if (!find_tool("mkfs.exfat").empty()) {
    const std::string exfat = sized("exfat.img", 8);
    must_run({"mkfs.exfat", exfat});
    cases.push_back({exfat, "it holds an exFAT volume, not a FAT one"});
  }
  if (!find_tool("mkntfs").empty()) {
    const std::string ntfs = sized("ntfs.img", 8);
    must_run({"mkntfs", "-F", "-Q", "-q", ntfs});
    cases.push_back({ntfs, "it holds an NTFS volume, not a FAT one"});
  }
  // A backing file outside the image's folder is not followed.
  fs::create_directories(scratch_ / "vm");
  const std::string overlay = (scratch_ / "vm" / "over.qcow2").string();
  must_run({"qemu-img", "create", "-q", "-f", "qcow2", "-b", raw, "-F", "raw", overlay});
  cases.push_back({overlay, "its backing file \"" + raw + "\" is outside the image's folder"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapping);
    const ChildOutcome outcome = run_pwk({"A:*.*"}, drive_env(c.mapping));
    EXPECT_EQ(outcome.exit_code, 2) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with("pwk: Media not ready.")) << outcome.err;
    EXPECT_NE(outcome.err.find("The disk image " + c.mapping +
                               " that drive A: stands for cannot be searched: " + c.reason),
              std::string::npos)
        << outcome.err;
    const ChildOutcome listed = run_pwk({"--drives"}, drive_env(c.mapping));
    EXPECT_EQ(listed.exit_code, 1) << describe(listed);
    EXPECT_NE(listed.out.find("\n   cannot be searched: " + c.reason), std::string::npos)
        << listed.out;
  }
  const ScreenRun run = run_on_screen(drive_env(cases.front().mapping), {"A:*.*"}, "");
  ASSERT_FALSE(run.outcome.timed_out);
  EXPECT_TRUE(screen_holds(run.last, "Media not ready.")) << run.outcome.out;
  EXPECT_TRUE(screen_holds(run.last, "The drive specified was not ready to be read."));
}

}  // namespace
}  // namespace pwk
