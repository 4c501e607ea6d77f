// The drive mapping and start drive, and the faults of drives.
#include "platform/dos/host/host_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace pwk {
namespace {

// What the folders mapped are searched with.
std::shared_ptr<FolderContext> folders() {
  // Each call makes a new context and session, so no case sees folder state left by another. The
  // session must be there because load hands it to the volume of a disk image.
  return std::make_shared<FolderContext>(8, std::make_shared<DosSession>());
}

// load compares the working directory with each mapping and keeps the longest that holds it. With
// D: at /nowhere and E: at /nowhere/ann/, the closing slash is dropped and E: wins, leaving
// "work". For /nowhere/annex the text of E: also matches, but the next character is "e" and not
// "/", so D: is taken with "annex".
TEST(HostDrives, StartDriveIsTheDeepestMappingHoldingTheWorkingDirectory) {
  struct Case {
    std::vector<std::string> env;
    const char* cwd;
    // Counted from 0 for A:, so 2 is C:.
    int drive;
    // The folder names below the root of the drive. Empty means the root, which is also the result
    // when a name holds a backslash, as in /a\b/c.
    DirNames dir;
  } cases[] = {
      {{}, "/nowhere/ann/work", 2, {"nowhere", "ann", "work"}},
      {{}, "/", 2, {}},
      {{"PWK_DRIVE_D=/nowhere", "PWK_DRIVE_E=/nowhere/ann/"}, "/nowhere/ann/work", 4, {"work"}},
      {{"PWK_DRIVE_D=/nowhere", "PWK_DRIVE_E=/nowhere/ann"}, "/nowhere/annex", 3, {"annex"}},
      {{"PWK_DRIVE_F=/srv", "PWK_DRIVE_E=/opt"}, "/nowhere", 4, {}},
      {{"PWK_DRIVE_E=data"}, "/nowhere", 4, {}},  // that is /nowhere/data
      {{"PWK_DRIVE_C=/", "PWK_DRIVE_D=/x"}, "/a\\b/c", 2, {}},
      {{"PWK_DRIVE_e=/x", "PWK_DRIVE_=/y"}, "/x", 2, {"x"}},
      // Set but empty: a mapping to nothing, which still keeps C: from the host's root.
      {{"PWK_DRIVE_G="}, "/x", 6, {}},
      {{"PWK_DRIVE_G=", "PWK_DRIVE_H=/x"}, "/x/y", 7, {"y"}},
  };
  for (const Case& c : cases) {
    // c is const, and load takes pointers to writable text, so the strings are copied first.
    std::vector<std::string> env = c.env;
    std::vector<char*> pointers;
    // The pointers lead into the strings of env, which must not grow or be changed while they are
    // in use.
    for (std::string& text : env) pointers.push_back(text.data());
    // load finds the end of the variables by this null.
    pointers.push_back(nullptr);
    HostDrives drives(folders());
    drives.load(pointers.data(), c.cwd);
    EXPECT_EQ(drives.current_drive(), c.drive) << c.cwd;
    EXPECT_EQ(drives.current_dir(c.drive), c.dir) << c.cwd;
  }
}

// A name is kept without its "=" and value, in the order of the environment. PWK_DRIVES and
// XPWK_DRIVE_c do not begin with PWK_DRIVE_, so they are passed over and not kept. PWK_DRIVE_Z
// names a proper letter, so it is not kept either, though its value is empty.
TEST(HostDrives, VariablesThatNameNoDriveAreIgnoredAndKept) {
  std::vector<std::string> env{"PWK_DRIVE_e=/x", "PWK_DRIVE_=/y", "PWK_DRIVE_DD=/z",
                               "PWK_DRIVE_D=/w", "PWK_DRIVES=/v", "PWK_DRIVE_\x1b=/u",
                               "PWK=EXE",        "PWK_DRIVE_Z=",  "XPWK_DRIVE_c=/t"};
  std::vector<char*> pointers;
  for (std::string& text : env) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  HostDrives drives(folders());
  drives.load(pointers.data(), "/");
  EXPECT_EQ(drives.ignored(), (std::vector<std::string>{"PWK_DRIVE_e", "PWK_DRIVE_", "PWK_DRIVE_DD",
                                                        "PWK_DRIVE_\x1b"}));
  EXPECT_EQ(drives.mapping(3), "/w");
  EXPECT_EQ(drives.mapping(2), "") << "a drive is mapped, so C: is not the host's root";
}

// Paths are made normal by their text alone, so the folders need not exist. From /work, ../x//y/
// becomes /work/../x//y/, then /x/y/, and loses its closing slash. The root keeps its only slash.
TEST(HostDrives, MappingsAreMadeAbsoluteAndNormal) {
  struct Case {
    const char* variable;
    const char* mapping;
  } cases[] = {
      {"PWK_DRIVE_D=data", "/work/data"},
      {"PWK_DRIVE_D=./data/.", "/work/data"},
      {"PWK_DRIVE_D=../x//y/", "/x/y"},
      {"PWK_DRIVE_D=/a/./b/../c/", "/a/c"},
      {"PWK_DRIVE_D=/", "/"},
      {"PWK_DRIVE_D=.", "/work"},
  };
  for (const Case& c : cases) {
    std::string variable = c.variable;
    // The null in the array ends the list, as in a real environment.
    char* envp[] = {variable.data(), nullptr};
    HostDrives drives(folders());
    drives.load(envp, "/work");
    EXPECT_EQ(drives.mapping(3), c.mapping) << c.variable;
  }
}

TEST(HostDrives, AFaultNamesTheVariableToSetOrTheFolderAndWhy) {
  char pattern[] = "/tmp/pwk-drives-XXXXXX";
  // mkdtemp writes the name it chose over the X's, so the pattern is a writable array and is read
  // only after this call.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern, file = folder + "/file";
  // The unnamed stream closes at the end of this statement, so the one byte is in the file before
  // a volume looks at its length.
  std::ofstream(file) << "x";
  // This folder's name is that of the file with "@@" behind it, so one case can show that an
  // existing folder wins over reading "@" as the start of a partition number.
  std::filesystem::create_directory(file + "@@");
  struct Case {
    std::vector<std::string> env;
    char letter;
    // The whole sentence expected, with the letter raised even where the case gives a small one;
    // empty when the drive can be read.
    std::string fault;
  } cases[] = {
      {{},
       'd',
       "Set PWK_DRIVE_D to the folder that drive D: stands for, and PWK_DRIVE_C=/ to keep C: as "
       "/."},
      {{}, 'C', ""},
      {{"PWK_DRIVE_K=" + folder}, 'Q', "Set PWK_DRIVE_Q to the folder that drive Q: stands for."},
      {{"PWK_DRIVE_K=" + folder}, 'k', ""},
      {{"PWK_DRIVE_Q="},
       'Q',
       "PWK_DRIVE_Q is empty: set it to the folder that drive Q: stands for."},
      {{"PWK_DRIVE_Q=" + folder + "/gone"},
       'Q',
       "The folder " + folder + "/gone that drive Q: stands for is missing."},
      {{"PWK_DRIVE_Q=/dev/null"},
       'q',
       "The folder /dev/null that drive Q: stands for cannot be opened: Not a directory."},
      // A regular file is a disk image.
      {{"PWK_DRIVE_Q=" + file},
       'q',
       "The disk image " + file +
           " that drive Q: stands for cannot be searched: it is 1 byte long, shorter than a "
           "sector."},
      {{"PWK_DRIVE_Q=" + file + "@2"},
       'q',
       "The disk image " + file +
           "@2 that drive Q: stands for cannot be searched: it is 1 byte long, shorter than a "
           "sector."},
      // One reading of the text after the "@", which says what is wrong with it.
      {{"PWK_DRIVE_Q=" + file + "@02"},
       'q',
       "The disk image " + file +
           "@02 that drive Q: stands for cannot be searched: it is 1 byte long, shorter than a "
           "sector."},
      {{"PWK_DRIVE_Q=" + file + "@"},
       'q',
       "The disk image " + file +
           "@ that drive Q: stands for cannot be searched: no partition number follows its "
           "\"@\"."},
      {{"PWK_DRIVE_Q=" + file + "@-1"},
       'q',
       "The disk image " + file +
           "@-1 that drive Q: stands for cannot be searched: \"-1\" after its \"@\" is not a "
           "partition number."},
      {{"PWK_DRIVE_Q=" + file + "@abc"},
       'q',
       "The disk image " + file +
           "@abc that drive Q: stands for cannot be searched: \"abc\" after its \"@\" is not a "
           "partition number."},
      {{"PWK_DRIVE_Q=" + file + "@0"},
       'q',
       "The disk image " + file +
           "@0 that drive Q: stands for cannot be searched: it has no partition 0: partitions are "
           "numbered from 1."},
      {{"PWK_DRIVE_Q=" + file + "@133"},
       'q',
       "The disk image " + file +
           "@133 that drive Q: stands for cannot be searched: it has no partition 133: "
           "partitions are numbered up to 132."},
      {{"PWK_DRIVE_Q=" + file + "@99999999999"},
       'q',
       "The disk image " + file +
           "@99999999999 that drive Q: stands for cannot be searched: it has no partition "
           "99999999999: partitions are numbered up to 132."},
      // A "/" after it makes the path a folder's.
      {{"PWK_DRIVE_Q=" + file + "/"},
       'q',
       "The folder " + file + "/ that drive Q: stands for cannot be opened: Not a directory."},
      {{"PWK_DRIVE_Q=" + file + "@2/"},
       'q',
       "The folder " + file + "@2/ that drive Q: stands for is missing."},
      // Where a folder has the whole name, it is that folder.
      {{"PWK_DRIVE_Q=" + folder + "/file@@"}, 'q', ""},
      {{}, ':', "A drive is named by a letter from A to Z."},
      {{}, '@', "A drive is named by a letter from A to Z."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> env = c.env;
    std::vector<char*> pointers;
    for (std::string& text : env) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    HostDrives drives(folders());
    // The mappings here are all absolute, so the working directory affects only the start drive,
    // which fault does not use.
    drives.load(pointers.data(), "/");
    EXPECT_EQ(drives.fault(c.letter), c.fault);
  }
  // Failed expectations do not end the test, so the folder is removed after them too. By now the
  // drives of each case are gone.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pwk
