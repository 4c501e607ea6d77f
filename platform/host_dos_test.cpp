// The host DOS services over real temporary folders: attributes of each kind of entry, the
// search order and mask, path resolution, file opening and failures, the process's state.
#include "platform/host_dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/dos_path.h"
#include "platform/dos_testing.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// An environment and argument list for open_host_dos.
struct Process {
  // The characters that `pointers` points into. HostDos keeps the environment pointer it is given,
  // so this object has to live as long as the services that use it.
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  // Fills `texts` completely before any address is taken, since a vector that grew afterwards
  // could move its strings and leave the pointers dangling. A second call invalidates the array
  // handed out by the first.
  char** list(std::vector<std::string> items) {
    texts = std::move(items);
    pointers.clear();
    for (std::string& text : texts) pointers.push_back(text.data());
    // The closing null is where get_env stops walking the environment. It is not in `texts`, so
    // `texts.size()` is the argument count without it.
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

// Gives each test a fresh folder tree mapped as drive T:, and a drive N: whose folder does not
// exist, for the "not ready" cases. The services are opened after the tree is built and dropped
// before it is removed.
class HostDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders;
    // the removal clears what an earlier process with the same id may have left.
    root = fs::temp_directory_path() / ("pwk_host_" + std::to_string(getpid()));
    fs::remove_all(root);
    // Two folders that differ only in case, so the host file system must tell case apart. "Docs"
    // sorts first in byte order ('D' is 0x44, 'd' is 0x64), and the tests expect a spelling that
    // matches neither exactly, such as DOCS, to mean this one.
    fs::create_directories(root / "Docs");
    fs::create_directories(root / "docs");
    // Nine bytes: the size checked in ByteOrderMaskAndDots, and the 4 + 5 bytes read in
    // ReadsBlocksAndClosesOnlyItsOwnHandles.
    write(root / "Docs" / "Report.txt", "cash flow");
    write(root / ".hidden", "h");
    write(root / "ro.txt", "read only");
    // No write bit is left for anyone, which is what makes the entry read-only in the DOS
    // attributes.
    fs::permissions(root / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    write(root / "back\\slash", "x");
    mkfifo((root / "fifo").c_str(), 0644);
    // Binding is what creates the socket's entry in the folder; the entry stays after the
    // descriptor is closed. The address starts zeroed and at most its size less one is copied, so
    // the path stays terminated.
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string sock_path = (root / "sock").string();
    sock_path.copy(address.sun_path, sizeof address.sun_path - 1);
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(sock);
    fs::create_directory_symlink("Docs", root / "link_dir");
    fs::create_symlink("Docs/Report.txt", root / "link_file");
    // Each link names the other, so following either one can never end at a file.
    fs::create_symlink("loop2", root / "loop1");
    fs::create_symlink("loop1", root / "loop2");
    // The variable "pwkx" is in lower case on purpose: get_env raises the name it is asked for to
    // upper case and so cannot find it.
    dos = start({"PWK_DRIVE_T=" + root.string(), "PWK_DRIVE_N=" + (root / "absent").string(),
                 "PWK=EXE;COM", "pwkx=lower"});
  }
  void TearDown() override {
    // install_dos was given a bare pointer, so it is taken back before the object behind it is
    // destroyed.
    install_dos(nullptr);
    dos.reset();
    fs::remove_all(root);
  }
  // The stream is a temporary, closed at the end of the statement, so the text is in the file
  // before the next step looks at it.
  static void write(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }
  // Opens services over the given environment and arguments and also installs them for the free
  // functions such as find_next. The caller owns the result. When it is assigned to `dos`, the new
  // services are already installed by the time the old ones are destroyed.
  std::unique_ptr<DosServices> start(std::vector<std::string> env,
                                     std::vector<std::string> args = {"pwk"}) {
    // Must come before the call below, which takes the argument count from `arguments.texts`.
    char** argv = arguments.list(std::move(args));
    auto services = open_host_dos(static_cast<int>(arguments.texts.size()), argv,
                                  environment.list(std::move(env)));
    install_dos(services.get());
    return services;
  }

  fs::path root;
  // Declared before `dos` so that they are destroyed after it; the services still point into
  // `environment`.
  Process environment, arguments;
  std::unique_ptr<DosServices> dos;
};

TEST_F(HostDosTest, AttributesOfEachKindOfEntry) {
  std::map<std::string, int> seen;
  FoundEntry entry;
  // Mask 0x37 admits read-only, hidden, system, directory and archive entries (0x01 + 0x02 + 0x04
  // + 0x10 + 0x20), so no kind in the folder is filtered out.
  for (uint16_t s = dos->find_first("T:\\*.*", 0x37, entry); s == 0; s = find_next(entry)) {
    seen[entry.name] = entry.attribute(0xFF);
  }
  // Links are described as themselves and not by their target: link_dir is a system entry and not
  // a directory, and the two looping links are listed without an error.
  std::map<std::string, int> expected = {{".hidden", kArchive | kHidden},
                                         {"Docs", kDirectory},
                                         {"docs", kDirectory},
                                         {"fifo", kSystem},
                                         {"sock", kSystem},
                                         {"link_dir", kSystem},
                                         {"link_file", kSystem},
                                         {"loop1", kSystem},
                                         {"loop2", kSystem},
                                         {"ro.txt", kArchive | kReadOnly}};
  EXPECT_EQ(seen, expected);  // "back\slash" cannot be written in a DOS path
}

TEST_F(HostDosTest, ByteOrderMaskAndDots) {
  // Mask 0x32 lacks the system bit 0x04, which drops the FIFO, the socket and the links. ro.txt
  // stays although the read-only bit 0x01 is missing too: read-only and archive do not keep an
  // entry out, as the search with mask 0 below confirms.
  EXPECT_EQ(listing(*dos, "T:\\*.*", 0x32),
            (std::vector<std::string>{".hidden", "Docs", "docs", "ro.txt"}));
  EXPECT_EQ(listing(*dos, "T:\\*.*", 0x00), (std::vector<std::string>{"ro.txt"}));
  EXPECT_EQ(listing(*dos, "T:\\DOCS\\*.*", 0x37),
            (std::vector<std::string>{".", "..", "Report.txt"}));
  EXPECT_EQ(listing(*dos, "T:\\docs\\*.*", 0x37), (std::vector<std::string>{".", ".."}));
  // Without the directory bit 0x10 the dot entries go as well, since they count as directories.
  EXPECT_EQ(listing(*dos, "T:\\DOCS\\*.*", 0x20), (std::vector<std::string>{"Report.txt"}));
  EXPECT_EQ(listing(*dos, "T:\\r*.TXT", 0x37), (std::vector<std::string>{"ro.txt"}));
  FoundEntry entry;
  ASSERT_EQ(dos->find_first("T:\\DOCS\\REPORT.TXT", 0x37, entry), 0);
  EXPECT_EQ(entry.size(), 9);
}

// Two searches advanced in turn must not disturb each other, so the position of each has to belong
// to its own FoundEntry. Mask 0x10 leaves out .hidden and the system entries: the outer search
// gives Docs, docs, ro.txt, the inner one ".", "..", Report.txt and then the end.
TEST_F(HostDosTest, InterleavedSearches) {
  FoundEntry outer, inner;
  ASSERT_EQ(dos->find_first("T:\\*.*", 0x10, outer), 0);
  EXPECT_EQ(outer.name, "Docs");
  ASSERT_EQ(dos->find_first("T:\\Docs\\*.*", 0x10, inner), 0);
  EXPECT_EQ(inner.name, ".");
  ASSERT_EQ(find_next(outer), 0);
  EXPECT_EQ(outer.name, "docs");
  ASSERT_EQ(find_next(inner), 0);
  EXPECT_EQ(inner.name, "..");
  ASSERT_EQ(find_next(inner), 0);
  EXPECT_EQ(find_next(inner), kErrorNoMoreFiles);
  ASSERT_EQ(find_next(outer), 0);
  EXPECT_EQ(outer.name, "ro.txt");
}

// An exact name wins over one that differs in case, so "docs" is the lower-case folder while
// "dOcS" falls to Docs. A ".." at the drive's root stays there, which keeps every path within the
// mapped folder.
TEST_F(HostDosTest, PathsResolveExactlyOrElseRegardlessOfCase) {
  struct Case {
    const char* dos_path;
    std::string host;
  } cases[] = {
      {"T:\\docs", (root / "docs").string()},
      {"T:\\DOCS\\REPORT.TXT", (root / "Docs" / "Report.txt").string()},
      {"t:\\dOcS", (root / "Docs").string()},
      {"T:\\..\\..\\Docs\\..\\..\\RO.TXT", (root / "ro.txt").string()},
      {"T:\\", root.string()},
  };
  for (const Case& c : cases) EXPECT_EQ(dos->host_path(c.dos_path), c.host) << c.dos_path;
}

// Host paths and opens of entries in a directory being searched come from its listing; any
// other name there still resolves as it would without a search.
TEST_F(HostDosTest, PathsInADirectoryBeingSearched) {
  // Same file name, different text from the one in Docs, so that taking the wrong folder shows in
  // the contents.
  write(root / "docs" / "Report.txt", "lower docs");
  write(root / "Docs" / "NOTES", "upper docs");
  const std::string upper_docs = (root / "Docs").string(), lower_docs = (root / "docs").string();
  FoundEntry outer, inner;
  ASSERT_EQ(dos->find_first("T:\\*.*", 0x37, outer), 0);
  // The directory is kept under the spelling the search used, "\DOCS\", together with its host
  // folder Docs. Paths are compared with that spelling exactly, so "\docs\" does not hit it and
  // resolves to the lower-case folder.
  ASSERT_EQ(dos->find_first("T:\\DOCS\\*.*", 0x37, inner), 0);  // resolves to Docs
  struct Case {
    const char* dos_path;
    std::string host;
  } cases[] = {
      {"T:\\DOCS\\Report.txt", upper_docs + "/Report.txt"},
      {"t:\\DOCS\\REPORT.TXT", upper_docs + "/Report.txt"},
      {"T:\\DOCS\\notes", upper_docs + "/NOTES"},
      {"T:\\DOCS\\absent.txt", upper_docs + "/absent.txt"},
      {"T:\\docs\\Report.txt", lower_docs + "/Report.txt"},
      {"T:\\DOCS\\..\\ro.txt", (root / "ro.txt").string()},
      {"T:\\ro.txt", (root / "ro.txt").string()},
  };
  for (const Case& c : cases) EXPECT_EQ(dos->host_path(c.dos_path), c.host) << c.dos_path;

  // Reads a file whole through the services, or gives "error N" with N from file_status. Fetching
  // the status also clears it, so one failure does not leak into the next call.
  auto contents = [this](const char* path) {
    int handle = dos->open_for_reading(path, 0x40);
    if (handle < 0) return std::string("error ") + std::to_string(dos->file_status());
    uint8_t text[32] = {};
    uint32_t count = dos->read_block(handle, text, sizeof text);
    dos->close_file(handle);
    return std::string(reinterpret_cast<char*>(text), count);
  };
  EXPECT_EQ(contents("T:\\DOCS\\Report.txt"), "cash flow");
  EXPECT_EQ(contents("T:\\docs\\Report.txt"), "lower docs");
  EXPECT_EQ(contents("T:\\DOCS\\NOTES"), "upper docs");
  EXPECT_EQ(contents("T:\\DOCS\\gone"), "error 2");
  // Error 5 is access denied. The open is non-blocking, so it returns although nobody writes to
  // the FIFO, and the check for a regular file then refuses it.
  EXPECT_EQ(contents("T:\\fifo"), "error 5");
  // The kept listing still holds the name. The open in the listed directory fails, the full path
  // is tried next, and that gives error 2, file not found.
  fs::remove(root / "Docs" / "NOTES");  // listed, but gone when opened
  EXPECT_EQ(contents("T:\\DOCS\\NOTES"), "error 2");
  // Runs the inner search to its end: paths and opens in that directory must work just the same
  // afterwards.
  while (find_next(inner) == 0) {
  }
  EXPECT_EQ(dos->host_path("T:\\DOCS\\Report.txt"), upper_docs + "/Report.txt");
  EXPECT_EQ(contents("T:\\DOCS\\Report.txt"), "cash flow");
}

TEST_F(HostDosTest, OpeningFiles) {
  // The errors tell apart what is missing: the file (NONE.TXT), a directory on the way (NODIR),
  // the drive's mapping (Q:) or the folder behind a mapped drive (N:). A directory opens on the
  // host but is refused for not being a regular file; a socket refuses the open itself and is
  // recognised by its status.
  struct Case {
    const char* path;
    uint16_t error;  // 0: opens
  } cases[] = {
      {"T:\\DOCS\\REPORT.TXT", 0},
      {"T:\\LINK_FILE", 0},  // a typed path follows links
      {"T:\\..\\RO.TXT", 0},
      {"T:\\FIFO", kErrorAccessDenied},
      {"T:\\SOCK", kErrorAccessDenied},
      {"T:\\DOCS", kErrorAccessDenied},
      {"T:\\LOOP1", kErrorPathNotFound},
      {"T:\\NONE.TXT", kErrorFileNotFound},
      {"T:\\NODIR\\X.TXT", kErrorPathNotFound},
      {"T:\\RO.TXT\\X", kErrorPathNotFound},
      {"Q:\\X.TXT", kErrorPathNotFound},
      {"N:\\X.TXT", kErrorNotReady},
  };
  for (const Case& c : cases) {
    int handle = dos->open_for_reading(c.path, 0x40);
    if (c.error == 0) {
      EXPECT_GE(handle, 0) << c.path;
      EXPECT_EQ(dos->file_status(), 0) << c.path;
      dos->close_file(handle);
    } else {
      EXPECT_EQ(handle, -1) << c.path;
      EXPECT_EQ(dos->get_extended_error(), c.error) << c.path;
      EXPECT_EQ(dos->file_status(), c.error) << c.path;
    }
    // The status was fetched just above, and fetching resets it to 0.
    EXPECT_EQ(dos->file_status(), 0) << c.path;
  }
}

TEST_F(HostDosTest, ReadsBlocksAndClosesOnlyItsOwnHandles) {
  int handle = dos->open_for_reading("T:\\DOCS\\REPORT.TXT", 0x40);
  ASSERT_GE(handle, 0);
  // The descriptor must not be inherited by a program that this process starts.
  EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  uint8_t buffer[32768];
  EXPECT_EQ(dos->read_block(handle, buffer, 4), 4u);
  EXPECT_EQ(dos->read_block(handle, buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, buffer + 5), " flow");
  // At the end of the file a read gives 0 bytes and leaves the status at 0, so the end is not an
  // error.
  EXPECT_EQ(dos->read_block(handle, buffer, sizeof buffer), 0u);
  EXPECT_EQ(dos->file_status(), 0);
  dos->close_file(handle);
  EXPECT_EQ(dos->file_status(), 0);
  // The first close took the handle off the list of open files, so the second is refused before it
  // reaches the host, where the number could by then belong to another file.
  dos->close_file(handle);
  EXPECT_EQ(dos->file_status(), kErrorInvalidHandle);
  // Standard input is a valid descriptor of the process but was not opened through these services.
  // It is refused, and the fcntl below shows that it is still open.
  dos->close_file(STDIN_FILENO);
  EXPECT_EQ(dos->file_status(), kErrorInvalidHandle);
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);
  EXPECT_EQ(dos->read_block(STDIN_FILENO, buffer, 1), 0u);
  EXPECT_EQ(dos->file_status(), kErrorInvalidHandle);
}

TEST_F(HostDosTest, DrivesDirectoriesAndDiskFigures) {
  EXPECT_FALSE(dos->set_dir_on_drive("Q:\\"));
  EXPECT_EQ(dos->get_extended_error(), kErrorPathNotFound);
  EXPECT_FALSE(dos->set_dir_on_drive("N:\\"));
  EXPECT_EQ(dos->get_extended_error(), kErrorNotReady);
  FoundEntry entry;
  EXPECT_EQ(dos->find_first("N:\\*.*", 0x37, entry), kErrorNotReady);
  // Drives are counted from 1 for A: 14 is N:, whose folder is absent; 17 is Q:, which is not
  // mapped; 20 is T:. Drive 0 would be the current one.
  EXPECT_EQ(dos->disk_free(14), -1);
  EXPECT_EQ(dos->disk_size(17), -1);
  EXPECT_GT(dos->disk_size(20), 0);
  // Zero is allowed here, as the disk may be full.
  EXPECT_GE(dos->disk_free(20), 0);
  EXPECT_FALSE(dos->set_dir_on_drive("T:\\RO.TXT"));
  EXPECT_EQ(dos->get_extended_error(), kErrorPathNotFound);
  EXPECT_EQ(dos->find_first("T:\\NONE\\*.*", 0x37, entry), kErrorPathNotFound);
  EXPECT_EQ(dos->find_first("T:\\RO.TXT\\*.*", 0x37, entry), kErrorPathNotFound);
  // The directory exists but nothing in it fits, which is "no more files" and not "path not
  // found".
  EXPECT_EQ(dos->find_first("T:\\*.ZZZ", 0x37, entry), kErrorNoMoreFiles);
  EXPECT_EQ(dos->get_extended_error(), kErrorNoMoreFiles);

  EXPECT_TRUE(dos->set_dir_on_drive("T:\\DOCS"));
  EXPECT_EQ(dos->get_current_dir()[0], 'N');  // the lowest mapped letter; the drive stays
  // A bare drive letter only switches the drive and keeps the directory set on it before. The path
  // then shows "Docs", the host's spelling, and not the "DOCS" that was typed.
  dos->change_dir("t:");
  EXPECT_EQ(dos->get_current_dir(), "T:\\Docs");
  EXPECT_EQ(listing(*dos, "REPORT.*", 0x37), std::vector<std::string>{"Report.txt"});
  dos->change_dir("T:\\");
  EXPECT_EQ(dos->get_current_dir(), "T:\\");
  // A change to an unmapped drive returns early and leaves both drive and directory as they were.
  dos->change_dir("Q:\\");
  EXPECT_EQ(dos->get_current_dir(), "T:\\");
}

// The DOS path comes to 352 characters: 2 for "T:", 10 times 11 and 20 times 12. It is in upper
// case while the folders are in lower case, so each of the 30 levels has to be matched regardless
// of case.
TEST_F(HostDosTest, DeepPathsHaveNoShortLimit) {
  fs::path deep = root;
  std::string dos_path = "T:";
  for (int i = 0; i < 30; ++i) {
    deep /= "directory" + std::to_string(i);
    dos_path += "\\DIRECTORY" + std::to_string(i);
  }
  fs::create_directories(deep);
  write(deep / "deep.txt", "deep");
  ASSERT_GT(dos_path.size(), 300u);
  EXPECT_EQ(listing(*dos, dos_path + "\\*.*", 0x37),
            (std::vector<std::string>{".", "..", "deep.txt"}));
  int handle = dos->open_for_reading(dos_path + "\\DEEP.TXT", 0x40);
  EXPECT_GE(handle, 0);
  dos->close_file(handle);
  ASSERT_TRUE(dos->set_dir_on_drive(dos_path));
  dos->change_dir("T:");
  EXPECT_GT(dos->get_current_dir().size(), 300u);
}

TEST_F(HostDosTest, DeniedEntriesForAnUnprivilegedUser) {
  fs::create_directory(root / "locked");
  write(root / "locked" / "in.txt", "x");
  write(root / "secret.txt", "x");
  fs::permissions(root / "locked", fs::perms::none);
  fs::permissions(root / "secret.txt", fs::perms::none);
  // Opens the test folder itself to the other user, so that a refusal comes from the locked
  // entries and not from the way to them.
  fs::permissions(root, fs::perms::all);
  // The rights are given up in a child process because they cannot be taken back; the parent keeps
  // its own to remove the tree.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root is not held back by permission bits, so it becomes an ordinary user first. The group
    // goes before the user, since without root the group could no longer be changed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    FoundEntry entry;
    if (dos->find_first("T:\\LOCKED\\*.*", 0x37, entry) != kErrorAccessDenied) _exit(1);
    if (dos->open_for_reading("T:\\SECRET.TXT", 0x40) != -1) _exit(2);
    if (dos->get_extended_error() != kErrorAccessDenied) _exit(3);
    // _exit ends the child without running destructors or TearDown, which would remove the
    // parent's files. Its code tells the parent which check failed.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(HostDosTest, ProcessArgumentsEnvironmentAndFlags) {
  // The arguments are joined by spaces and split again at blanks. "/CASH more" becomes two
  // parameters, while the empty one and the tab before "x" add only blanks, which leaves E:L*.DOC,
  // /CASH, more and x.
  dos = start({"PWK=EXE;COM", "pwkx=lower", "LONG=" + std::string(300, 'v')},
              {"pwk", "E:L*.DOC", "/CASH more", "", "\tx"});
  EXPECT_EQ(dos->param_count(), 4);
  EXPECT_EQ(dos->param_text(1), "E:L*.DOC");
  EXPECT_EQ(dos->param_text(3), "more");
  EXPECT_EQ(dos->param_text(4), "x");
  EXPECT_EQ(dos->param_text(5), "");
  EXPECT_EQ(dos->get_env("pwk"), "EXE;COM");
  EXPECT_EQ(dos->get_env("PWKX"), "");
  // A value is cut at 255 characters, the longest a DOS-era string holds.
  EXPECT_EQ(dos->get_env("LONG").size(), 255u);
  EXPECT_EQ(dos->get_dos_version(), 5);
  EXPECT_FALSE(dos->get_ctrl_break());
  dos->set_ctrl_break(true);
  EXPECT_TRUE(dos->get_ctrl_break());
  EXPECT_EQ(dos->get_current_dir().substr(0, 3), "C:\\");  // no mapping: C: is the host root
  EXPECT_EQ(dos->host_path("C:\\"), "/");
}

TEST_F(HostDosTest, PseudoFileSystemMountPointsAreSystem) {
  if (!fs::exists("/proc/self")) GTEST_SKIP() << "no /proc here";
  fs::create_directory(root / "proc");  // the name of a mount point, but no mount point here
  // A mount point is known by its parent directory's device and inode as well as its name. Taken
  // for one here, "proc" would be a system entry and mask 0x32 would leave it out.
  EXPECT_EQ(listing(*dos, "T:\\proc", 0x32), std::vector<std::string>{"proc"});
  dos = start({});
  FoundEntry entry;
  ASSERT_EQ(dos->find_first("C:\\PROC", 0x37, entry), 0);
  EXPECT_EQ(entry.attribute(0xFF), kSystem | kDirectory);
  // The same entry disappears once the mask lacks the system bit.
  EXPECT_EQ(dos->find_first("C:\\PROC", 0x32, entry), kErrorNoMoreFiles);
  ASSERT_EQ(dos->find_first("C:\\TMP", 0x32, entry), 0);
  EXPECT_EQ(entry.attribute(0xFF), kDirectory);
}

// An entry listed as a regular file and replaced by a FIFO before it is opened is refused
// without blocking and without being read.
TEST_F(HostDosTest, AnEntryReplacedAfterTheListingIsRefused) {
  write(root / "swap.txt", "cash");
  FoundEntry entry;
  ASSERT_EQ(dos->find_first("T:\\*.*", 0x32, entry), 0);
  // Runs through the whole search and asks for the read-only bit of this one file, so the swap
  // below happens after the listing is complete.
  do {
    if (entry.name == "swap.txt") {
      ASSERT_EQ(entry.attribute(kReadOnly), 0);
    }
  } while (find_next(entry) == 0);
  fs::remove(root / "swap.txt");
  ASSERT_EQ(mkfifo((root / "swap.txt").c_str(), 0644), 0);
  // Spelled as listed, so the file is opened through the kept listing, which still calls it a
  // regular file. Only the check of the opened descriptor can notice the FIFO.
  EXPECT_EQ(dos->open_for_reading("T:\\swap.txt", 0x40), -1);
  EXPECT_EQ(dos->file_status(), kErrorAccessDenied);
}

// The count includes the descriptor that reading the folder itself takes. It is there each time,
// so two counts can be compared.
int open_descriptors() {
  return static_cast<int>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Sizes and contents come out the same whether the files whose status was fetched go on to be
// read or not, and no file is left open once the search is over.
TEST_F(HostDosTest, StatusAndContentsAgreeWhetherFilesAreReadAfterTheirStatusOrNot) {
  // The files are f10 to f49 and their length is the number less 10: f10 is empty, f49 holds 39
  // bytes. Each entry's expected size can so be worked out from its name.
  fs::create_directory(root / "many");
  for (int i = 0; i < 40; ++i)
    write(root / "many" / ("f" + std::to_string(10 + i)), std::string(i, 'x'));
  const int before = open_descriptors();
  // Passes that read every file, none, then every second one.
  for (int every : {1, 0, 2, 1}) {
    FoundEntry entry;
    int i = 0;
    for (uint16_t s = dos->find_first("T:\\MANY\\*.*", 0x32, entry); s == 0; s = find_next(entry)) {
      if (entry.name[0] != 'f') continue;
      const int length = std::stoi(entry.name.substr(1)) - 10;
      EXPECT_EQ(entry.attribute(kReadOnly), 0) << entry.name;
      EXPECT_EQ(entry.size(), length) << entry.name;
      // The test for 0 comes first and keeps the remainder from dividing by zero. With 2, the
      // first, third, fifth file and so on are read.
      if (every != 0 && i++ % every == 0) {
        int handle = dos->open_for_reading("T:\\MANY\\" + entry.name, 0x40);
        ASSERT_GE(handle, 0) << entry.name;
        uint8_t text[64];
        EXPECT_EQ(dos->read_block(handle, text, sizeof text), static_cast<uint32_t>(length));
        dos->close_file(handle);
        EXPECT_EQ(dos->file_status(), 0);
      }
    }
    // Counted while `entry` is still alive, so a finished search must have closed its descriptors
    // without waiting for the entry to be destroyed.
    EXPECT_EQ(open_descriptors(), before) << "pass reading every " << every;
  }
}

// Going down the tree, a directory that the search of its parent listed is searched there; one
// that changed since its listing is searched by its path, as any other directory.
TEST_F(HostDosTest, ADirectoryChangedSinceItsListingIsSearchedByItsPath) {
  fs::create_directories(root / "Tree" / "Sub");
  write(root / "Tree" / "Sub" / "in_sub.txt", "x");
  fs::create_directories(root / "Elsewhere");
  write(root / "Elsewhere" / "elsewhere.txt", "x");
  FoundEntry parent, child;
  // Keeps the listing of Tree, which the searches of Sub below first try to go through.
  ASSERT_EQ(dos->find_first("T:\\Tree\\*.*", 0x37, parent), 0);
  auto first_file = [&](const char* path) {
    uint16_t status = dos->find_first(path, 0x37, child);
    while (status == 0 && (child.name == "." || child.name == "..")) status = find_next(child);
    return status == 0 ? child.name : "error " + std::to_string(status);
  };
  EXPECT_EQ(first_file("T:\\Tree\\Sub\\*.*"), "in_sub.txt");
  EXPECT_EQ(dos->host_path("T:\\Tree\\Sub\\in_sub.txt"), (root / "Tree/Sub/in_sub.txt").string());
  // The listing of Tree still names Sub, but opening it there fails. The search falls back to the
  // full path and reports error 3, path not found.
  fs::rename(root / "Tree" / "Sub", root / "Tree" / "Moved");
  EXPECT_EQ(first_file("T:\\Tree\\Sub\\*.*"), "error 3");
  // The listed name is now a link. Opening from the listing refuses to follow links, so again the
  // full path is used, and that one does follow it.
  fs::create_directory_symlink(root / "Elsewhere", root / "Tree" / "Sub");
  EXPECT_EQ(first_file("T:\\Tree\\Sub\\*.*"), "elsewhere.txt");
  EXPECT_EQ(dos->host_path("T:\\Tree\\Sub\\elsewhere.txt"),
            (root / "Tree/Sub/elsewhere.txt").string());
}

// A file replaced by a FIFO after its status was fetched is refused; the FIFO is never read.
TEST_F(HostDosTest, AnEntryReplacedAfterItsStatusIsNeverReadAsAFifo) {
  write(root / "swap.txt", "cash");
  FoundEntry entry;
  ASSERT_EQ(dos->find_first("T:\\SWAP.TXT", 0x32, entry), 0);
  // Asking for the size needs the file's status, so here the file is replaced after its status was
  // fetched and not merely after it was listed.
  ASSERT_EQ(entry.size(), 4);
  fs::remove(root / "swap.txt");
  ASSERT_EQ(mkfifo((root / "swap.txt").c_str(), 0644), 0);
  EXPECT_EQ(dos->open_for_reading("T:\\swap.txt", 0x40), -1);
  EXPECT_EQ(dos->file_status(), kErrorAccessDenied);
}

// A file is read without touching its access time when the user owns it; a file of another
// owner, where that is not allowed, is read all the same.
TEST_F(HostDosTest, FilesOfTheUserKeepTheirAccessTimeAndOthersAreReadAllTheSame) {
  fs::create_directory(root / "times");
  fs::permissions(root, fs::perms::all);
  fs::permissions(root / "times", fs::perms::all);
  write(root / "times" / "mine.txt", "mine");
  write(root / "times" / "theirs.txt", "theirs");
  // Giving a file away takes root, which this test therefore needs. theirs.txt stays with the user
  // running the test, so the child owns one of the two files.
  ASSERT_EQ(chown((root / "times" / "mine.txt").c_str(), 65534, 65534), 0);
  // An access time before the change time: any read would bring it forward.
  const timespec old_access[2] = {{1000000, 0}, {0, UTIME_OMIT}};
  for (const char* name : {"mine.txt", "theirs.txt"})
    ASSERT_EQ(utimensat(AT_FDCWD, (root / "times" / name).c_str(), old_access, 0), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    // Opened only after the change of user: the services note the effective user when they are
    // built and use it to decide whether an open may leave the access time alone. The free
    // functions below go to these services, as start installs them.
    std::unique_ptr<DosServices> as_user = start({"PWK_DRIVE_T=" + root.string()});
    FoundEntry entry;
    std::string read;
    for (uint16_t s = find_first("T:\\TIMES\\*.*", 0x32, entry); s == 0; s = find_next(entry)) {
      if (entry.attribute(kDirectory) || entry.attribute(kReadOnly)) continue;
      int handle = open_for_reading("T:\\TIMES\\" + entry.name, 0x40);
      if (handle < 0) _exit(1);
      uint8_t text[16];
      // The read fills `text` before append copies from it, because arguments are evaluated before
      // the call.
      read.append(reinterpret_cast<char*>(text), read_block(handle, text, sizeof text)) += ' ';
      close_file(handle);
    }
    // The search delivers names in byte order, so mine.txt is read before theirs.txt.
    _exit(read == "mine theirs " ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat mine;
  ASSERT_EQ(stat((root / "times" / "mine.txt").c_str(), &mine), 0);
  // Only the child's own file is checked. The other had to be opened in the ordinary way, which
  // may move its access time.
  EXPECT_EQ(mine.st_atim.tv_sec, 1000000);
}

}  // namespace
}  // namespace pwk
