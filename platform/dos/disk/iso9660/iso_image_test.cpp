// The CD image reader on images made at test time by genisoimage and xorriso: levels 1 to 3,
// without long names, with Joliet, with Rock Ridge and with both, hidden files, a directory of
// many sectors, files of one and of several sections. The DOS listing is compared with
// isoinfo's, the long names with isoinfo's and iso-info's, the contents with the files copied
// in, and every path of long names with what xorriso takes out of the image under it; files
// read in blocks of every size and on several threads at once.
#include "platform/dos/disk/iso9660/iso_image.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/dos/disk/image_tools_testing.h"
#include "platform/dos/disk/iso9660/iso_file.h"
#include "platform/dos/disk/iso9660/iso_image_testing.h"
#include "platform/dos/dos.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCdTools[] = {"genisoimage", "xorriso", "isoinfo", "iso-info"};

std::string missing_cd_tools() {
  std::string missing;
  for (const char* tool : kCdTools) {
    if (find_tool(tool).empty()) missing += std::string(missing.empty() ? "" : " ") + tool;
  }
  return missing;
}

#define SKIP_WITHOUT_CD_TOOLS()                                                 \
  if (const std::string missing = missing_cd_tools(); !missing.empty()) {       \
    GTEST_SKIP() << "the CD image tools are not installed (" << missing << ")"; \
  }

std::string pattern_bytes(std::size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A tree of the names a CD holds: no extension, long names, names beyond ASCII, a name that
// begins with a dot, empty files (which the tools give one extent), folders whose 8-character
// names clash, two empty folders, a folder of many entries, a file of many blocks.
void make_tree(const fs::path& root) {
  const auto put = [&](const std::string& name, const std::string& contents) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << contents;
  };
  put("README", "Read me first.\n");
  put("Letters/Loan.doc", "The loan, paid in CASH.\r\n");
  put("Letters/Old/A.TXT", "old");
  put("Letters/empty3", "");
  put("Long Folder Name/a file with a long name.text", "long\n");
  put("Ünïcödé/naïve café.txt", "café\n");
  put("empty1", "");
  put("empty2.txt", "");
  put(".hidden", "dot\n");
  put("BIG.BIN", pattern_bytes(200000, 1));
  put("Documentation/x.txt", "x\n");
  put("Documents/y.txt", "y\n");
  put("Docs/Notes/z.txt", "z\n");
  fs::create_directories(root / "Empty Folder A");
  fs::create_directories(root / "Empty Folder B");
  for (int i = 0; i < 120; ++i) {
    put("Many/entry number " + std::to_string(i) + " with a long name.txt", std::to_string(i));
  }
}

struct Variant {
  const char* name;
  std::vector<std::string> command;  // IMAGE and TREE stand for the image and the tree
  IsoLongNames long_names;
  bool hides_readme;  // README has the existence bit
};

std::vector<Variant> variants() {
  const std::vector<std::string> genisoimage = {"genisoimage", "-quiet", "-V", "PWK TEST",
                                                "-hidden",     "README", "-o", "IMAGE"};
  const auto with = [](std::vector<std::string> command, std::vector<std::string> more) {
    command.insert(command.end(), more.begin(), more.end());
    return command;
  };
  const std::vector<std::string> mkisofs = {"xorriso", "-as",      "mkisofs", "-quiet",
                                            "-V",      "PWK TEST", "-o",      "IMAGE"};
  return {
      {"genisoimage, level 1", with(genisoimage, {"TREE"}), IsoLongNames::kNone, true},
      {"genisoimage, Joliet", with(genisoimage, {"-J", "TREE"}), IsoLongNames::kJoliet, true},
      {"genisoimage, Rock Ridge", with(genisoimage, {"-R", "TREE"}), IsoLongNames::kRockRidge,
       true},
      {"genisoimage, level 2, Rock Ridge and Joliet",
       with(genisoimage, {"-iso-level", "2", "-R", "-J", "TREE"}), IsoLongNames::kRockRidge, true},
      {"genisoimage, level 3, Joliet", with(genisoimage, {"-iso-level", "3", "-J", "TREE"}),
       IsoLongNames::kJoliet, true},
      {"xorriso, Rock Ridge", with(mkisofs, {"TREE"}), IsoLongNames::kRockRidge, false},
      {"xorriso, level 3, Rock Ridge and Joliet", with(mkisofs, {"-iso-level", "3", "-J", "TREE"}),
       IsoLongNames::kRockRidge, false},
      {"xorriso, Joliet only",
       {"xorriso", "-outdev", "IMAGE", "-volid", "PWK TEST", "-rockridge", "off", "-joliet", "on",
        "-map", "TREE", "/"},
       IsoLongNames::kJoliet,
       false},
  };
}

std::string make_image(const Variant& variant, const fs::path& tree, const std::string& image) {
  std::vector<std::string> command = variant.command;
  for (std::string& arg : command) {
    if (arg == "IMAGE") arg = image;
    if (arg == "TREE") arg = tree.string();
  }
  must_run(command);
  return image;
}

// One entry of a listing: its name, its size (a file's sections added up) and whether it is a
// directory.
struct Listed {
  std::string name;
  uint64_t size = 0;
  bool directory = false;
  bool operator==(const Listed&) const = default;
  bool operator<(const Listed& other) const { return name < other.name; }
};
using Listing = std::map<std::string, std::vector<Listed>>;  // directory: its entries

std::ostream& operator<<(std::ostream& out, const Listed& listed) {
  return out << (listed.directory ? "<DIR> " : "") << listed.name << " " << listed.size;
}

std::string latin1_to_utf8(std::string_view text) {
  std::string utf8;
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | byte >> 6);
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// An entry's line of `isoinfo -l`: its type and permissions, links and owners (which may run
// together), its size, the date, "[", its extent and flags, "]" (which a file's section that
// another follows lacks), two blanks, its name and a blank.
bool isoinfo_entry(const std::string& text, Listed& listed) {
  const std::size_t bracket = text.find(" [");
  if (bracket == std::string::npos || text.size() < 12 || (text[0] != 'd' && text[0] != '-') ||
      text.back() != ' ') {
    return false;
  }
  std::istringstream before(text.substr(10, bracket - 10));
  std::vector<std::string> words;
  for (std::string word; before >> word;) words.push_back(word);
  if (words.size() < 5) return false;
  listed.directory = text[0] == 'd';
  listed.size = std::stoull(words[words.size() - 4]);  // before the month, day and year
  std::istringstream after(text.substr(bracket + 2));
  std::string extent, flags;
  after >> extent >> flags;
  const std::size_t name =
      text.find_first_not_of(' ', bracket + 2 + static_cast<std::size_t>(after.tellg()));
  if (name == std::string::npos) return false;
  listed.name = text.substr(name, text.size() - 1 - name);
  return true;
}

// What `isoinfo -l` lists with `options`, each directory's entries in their order but "." and
// "..", the sections of a file as one entry. With `dos_names` each identifier as DOS shows it
// (up to its version, without a trailing dot) and the size of each directory's records; else
// the long names, which isoinfo writes in Latin-1 for Joliet, and no size for a directory,
// whose records differ between the trees.
Listing isoinfo_listing(const std::string& image, const std::vector<std::string>& options,
                        bool dos_names) {
  std::vector<std::string> command = {"isoinfo", "-l", "-i", image};
  command.insert(command.end(), options.begin(), options.end());
  Listing listing;
  std::string directory, directory_path;
  std::istringstream out(must_run(command));
  for (std::string text; std::getline(out, text);) {
    if (text.starts_with("Directory listing of ")) {
      directory = directory_path = text.substr(21);
      if (options == std::vector<std::string>{"-J"}) directory_path = latin1_to_utf8(directory);
      listing[directory_path];
      continue;
    }
    Listed listed;
    if (!isoinfo_entry(text, listed)) continue;
    std::string name = listed.name;
    if (name == "." || name == ".." || name == std::string(1, '\0') || name == "\x01") continue;
    const bool directory = listed.directory;
    if (dos_names) {
      name = name.substr(0, name.find(';'));
      if (!name.empty() && name.back() == '.') name.pop_back();
    } else if (options == std::vector<std::string>{"-J"}) {
      name = latin1_to_utf8(name);
    }
    listed.name = name;
    if (directory && !dos_names) listed.size = 0;
    std::vector<Listed>& entries = listing[directory_path];
    if (!entries.empty() && !listed.directory && entries.back().name == name &&
        !entries.back().directory) {
      entries.back().size += listed.size;  // a further section of the same file
    } else {
      entries.push_back(listed);
    }
  }
  return listing;
}

// The same listing of what the reader gives, by the DOS paths or by the paths of long names.
Listing reader_listing(const std::vector<IsoItem>& items, bool dos_names) {
  Listing listing;
  listing["/"];
  for (const IsoItem& item : items) {
    std::string path = dos_names ? item.dos_path : item.path;
    if (dos_names) std::replace(path.begin(), path.end(), '\\', '/');
    const std::size_t slash = path.rfind('/');
    const bool directory = (item.entry.attribute & kDirectory) != 0;
    const uint64_t size = !directory  ? item.entry.size
                          : dos_names ? item.entry.sections.front().bytes
                                      : 0;
    listing[path.substr(0, slash + 1)].push_back({path.substr(slash + 1), size, directory});
    if (directory) listing[path + "/"];
  }
  return listing;
}

Listing sorted(Listing listing) {
  for (auto& [directory, entries] : listing) std::sort(entries.begin(), entries.end());
  return listing;
}

// What `iso-info -l` lists (with Joliet names where the image has them, else Rock Ridge
// names), as isoinfo_listing gives long names.
Listing iso_info_listing(const std::string& image) {
  Listing listing;
  std::string directory;
  std::istringstream out(must_run({"iso-info", "--no-header", "-l", "-i", image}));
  for (std::string text; std::getline(out, text);) {
    // A directory's line is its path and ":"; an entry's its type (with Rock Ridge its
    // permissions, links and owners), "[LSN", its extent, "]", its size, the date and time, two
    // blanks and its name.
    const std::size_t extent = text.find("[LSN");
    if (text.starts_with("/") && text.ends_with(":")) {
      directory = text.substr(0, text.size() - 1);
      listing[directory];
    } else if (extent != std::string::npos && text.find_first_not_of(' ') < extent) {
      const bool is_directory = text[text.find_first_not_of(' ')] == 'd';
      std::istringstream after(text.substr(text.find(']', extent) + 1));
      std::string size, month, day, year, time;
      after >> size >> month >> day >> year >> time;
      const std::size_t name = text.find(time + "  ", text.find(']', extent)) + time.size() + 2;
      const std::string named = text.substr(name);
      if (named == "." || named == "..") continue;
      listing[directory].push_back({named, is_directory ? 0 : std::stoull(size), is_directory});
    }
  }
  return listing;
}

std::string isoinfo_field(const std::string& image, const std::string& field) {
  std::istringstream out(must_run({"isoinfo", "-d", "-i", image}));
  for (std::string text; std::getline(out, text);) {
    if (text.starts_with(field)) return text.substr(field.size());
  }
  return "";
}

// A file's size and a digest of its bytes, for comparisons that print what differs.
std::string digest(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes, " +
         std::to_string(std::hash<std::string>{}(bytes));
}

// Everything xorriso takes out of `image` into `folder`: each path below it and the digest of
// its contents ("" for a directory, marked by a closing "/").
std::map<std::string, std::string> taken_out_by_xorriso(const std::string& image,
                                                        const fs::path& folder) {
  must_run({"xorriso", "-osirrox", "on", "-indev", image, "-extract", "/", folder.string()});
  must_run({"chmod", "-R", "u+rwx", folder.string()});
  std::map<std::string, std::string> taken;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
    const std::string path = "/" + fs::relative(item.path(), folder).string();
    taken[item.is_directory() ? path + "/" : path] =
        item.is_directory() ? "" : digest(file_bytes(item.path().string()));
  }
  return taken;
}

std::map<std::string, std::string> reader_paths(const std::vector<IsoItem>& items) {
  std::map<std::string, std::string> paths;
  for (const IsoItem& item : items) {
    const bool directory = item.entry.attribute & kDirectory;
    paths[directory ? item.path + "/" : item.path] = directory ? "" : digest(item.contents);
  }
  return paths;
}

TEST(IsoImage, ReadsWhatTheToolsMadeAsTheyListIt) {
  SKIP_WITHOUT_CD_TOOLS();
  const ScratchFolder scratch;
  make_tree(scratch / "tree");
  for (const Variant& variant : variants()) {
    SCOPED_TRACE(variant.name);
    const std::string image =
        make_image(variant, scratch / "tree", (scratch / (std::string(variant.name) + ".iso")));
    std::string reason;
    const std::unique_ptr<IsoImage> iso = open_iso_file(image, reason);
    ASSERT_TRUE(iso) << reason;
    EXPECT_EQ(iso->long_names(), variant.long_names);
    EXPECT_EQ(iso->label(), "PWK TEST");
    EXPECT_EQ(iso->disk_free(), 0);
    EXPECT_EQ(iso->disk_size(), std::stoll(isoinfo_field(image, "Volume size is: ")) *
                                    std::stoll(isoinfo_field(image, "Logical block size is: ")));
    const std::vector<IsoItem> items = read_whole_iso(*iso, true);
    ASSERT_FALSE(items.empty());
    ASSERT_NE(items.front().path, "/") << describe(items.front().error);

    // The DOS view: names, sizes and directories in the order of the records.
    EXPECT_EQ(reader_listing(items, true), isoinfo_listing(image, {}, true));
    // The long names, as isoinfo reads the Rock Ridge fields or the Joliet tree.
    if (variant.long_names == IsoLongNames::kRockRidge) {
      EXPECT_EQ(sorted(reader_listing(items, false)),
                sorted(isoinfo_listing(image, {"-R"}, false)));
    } else if (variant.long_names == IsoLongNames::kJoliet) {
      EXPECT_EQ(sorted(reader_listing(items, false)),
                sorted(isoinfo_listing(image, {"-J"}, false)));
    }
    if (variant.long_names != IsoLongNames::kNone) {
      EXPECT_EQ(sorted(reader_listing(items, false)), sorted(iso_info_listing(image)));
    }
    // Every path of long names is where xorriso takes out the same bytes; with long names,
    // the files copied in stand there.
    const std::map<std::string, std::string> taken =
        taken_out_by_xorriso(image, scratch / (std::string(variant.name) + ".out"));
    EXPECT_EQ(reader_paths(items), taken);
    for (const IsoItem& item : items) {
      SCOPED_TRACE(item.dos_path);
      EXPECT_EQ(item.error, IsoError::kNone) << describe(item.error);
      const bool hidden = variant.hides_readme && item.dos_path == "\\README";
      const uint8_t directory = item.entry.attribute & kDirectory;
      EXPECT_EQ(item.entry.attribute, kReadOnly | directory | (hidden ? kHidden : 0));
      if (variant.long_names != IsoLongNames::kNone && !directory) {
        EXPECT_EQ(digest(item.contents),
                  digest(file_bytes((scratch / "tree").string() + item.path)));
      }
    }
  }
}

// The DOS name of every record, and the long name that stands for it where the long one may
// not: a Rock Ridge name with a control character or not UTF-8 keeps the DOS name.
TEST(IsoImage, LongNamesThatCannotBeHostNamesKeepTheDosName) {
  SKIP_WITHOUT_CD_TOOLS();
  const ScratchFolder scratch;
  const fs::path tree = scratch / "tree";
  fs::create_directories(tree);
  std::ofstream(tree / "tab\there.txt") << "tab";
  std::ofstream(tree / "c1\xc2\x9b.txt") << "csi";
  std::ofstream(tree / "not utf8 \xff.txt") << "ff";
  std::ofstream(tree / "fine.txt") << "fine";
  const std::string image = (scratch / "names.iso").string();
  must_run({"xorriso", "-as", "mkisofs", "-quiet", "-o", image, tree.string()});
  std::string reason;
  const std::unique_ptr<IsoImage> iso = open_iso_file(image, reason);
  ASSERT_TRUE(iso) << reason;
  std::map<std::string, std::string> long_of_dos;
  for (const IsoItem& item : read_whole_iso(*iso, false)) {
    EXPECT_EQ(item.error, IsoError::kNone);
    long_of_dos[item.entry.name] = item.entry.long_name;
  }
  ASSERT_EQ(long_of_dos.size(), 4u);
  for (const auto& [dos, long_name] : long_of_dos) {
    EXPECT_EQ(long_name, dos == "FINE.TXT" ? "fine.txt" : dos);
  }
}

// Every file read in blocks of sizes around the sector's and the block's, and the whole image
// read by several threads at once, each its own files and the same ones, agreeing.
TEST(IsoImage, FilesReadInAnyBlockAndOnThreadsAtOnce) {
  SKIP_WITHOUT_CD_TOOLS();
  const ScratchFolder scratch;
  make_tree(scratch / "tree");
  const std::string image = make_image(variants()[3], scratch / "tree", scratch / "t.iso");
  std::string reason;
  const std::unique_ptr<IsoImage> iso = open_iso_file(image, reason);
  ASSERT_TRUE(iso) << reason;
  const std::vector<IsoItem> items = read_whole_iso(*iso, true);
  for (const uint32_t block : {1u, 7u, 2047u, 2048u, 2049u, 65536u}) {
    for (const IsoItem& item : items) {
      if (item.entry.attribute & kDirectory) continue;
      IsoError error = IsoError::kNone;
      EXPECT_EQ(read_iso_file(*iso, item.entry, error, block), item.contents) << item.path;
      EXPECT_EQ(error, IsoError::kNone);
    }
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        for (std::size_t i = t % 2; i < items.size(); i += 1 + t % 2) {
          if (items[i].entry.attribute & kDirectory) continue;
          IsoError error = IsoError::kNone;
          if (read_iso_file(*iso, items[i].entry, error, 4096 + t) != items[i].contents ||
              error != IsoError::kNone) {
            ++mismatches;
          }
        }
        std::vector<IsoEntry> entries;
        if (iso->list(iso->root(), entries) != IsoError::kNone) ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

uint64_t free_bytes(const fs::path& folder) {
  struct statvfs status;
  return statvfs(folder.c_str(), &status) == 0 ? uint64_t{status.f_bavail} * status.f_frsize : 0;
}

// A file over 4 GiB, which level 3 records in sections of less than 4 GiB each: its size and
// its bytes (a sparse source, so a hole and a tail) across the sections, and a file behind it.
TEST(IsoImage, FileOverFourGibibytesReadAcrossItsSections) {
  SKIP_WITHOUT_CD_TOOLS();
  const ScratchFolder scratch;
  constexpr uint64_t kHole = 4400ull << 20;
  if (free_bytes(scratch.folder()) < 2 * kHole) {
    GTEST_SKIP() << "the temporary folder has less than 9 GB free for an image of 4.3 GiB";
  }
  const fs::path tree = scratch / "tree";
  fs::create_directories(tree);
  {
    std::ofstream huge(tree / "huge.bin", std::ios::binary);
    huge.seekp(static_cast<std::streamoff>(kHole));
    huge << "the tail";
  }
  std::ofstream(tree / "small.txt") << "small";
  const std::string image = (scratch / "big.iso").string();
  must_run({"xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "3", "-o", image, tree.string()});
  std::string reason;
  const std::unique_ptr<IsoImage> iso = open_iso_file(image, reason);
  ASSERT_TRUE(iso) << reason;
  std::vector<IsoEntry> entries;
  ASSERT_EQ(iso->list(iso->root(), entries), IsoError::kNone);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "HUGE.BIN");
  EXPECT_EQ(entries[0].size, kHole + 8);
  EXPECT_GT(entries[0].sections.size(), 1u);
  EXPECT_EQ(reader_listing(read_whole_iso(*iso, false), true), isoinfo_listing(image, {}, true));
  IsoFile file(*iso, entries[0]);
  std::vector<uint8_t> block(1 << 20);
  uint64_t total = 0;
  bool zeros = true;
  std::string tail;
  IsoError error = IsoError::kNone;
  const std::vector<uint8_t> nothing(block.size());
  for (uint32_t n; (n = file.read(block.data(), block.size(), error)) > 0; total += n) {
    const uint32_t hole =
        static_cast<uint32_t>(std::min<uint64_t>(n, kHole - std::min(kHole, total)));
    zeros = zeros && std::memcmp(block.data(), nothing.data(), hole) == 0;
    tail.append(reinterpret_cast<const char*>(block.data()) + hole, n - hole);
  }
  EXPECT_EQ(error, IsoError::kNone);
  EXPECT_EQ(total, kHole + 8);
  EXPECT_TRUE(zeros);
  EXPECT_EQ(tail, "the tail");
  EXPECT_EQ(read_iso_file(*iso, entries[1], error), "small");
}

}  // namespace
}  // namespace pwk
