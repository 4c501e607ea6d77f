// The tools that make disk images for the tests, run in scratch folders, and what the kernel
// shows of an image.
#include "platform/dos/disk/image_tools_testing.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/dos/disk/file_blocks.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// Runs external programs for the tests and gathers their results. run_tool looks the program up,
// prepares its arguments and environment, and runs it in a child process with temporary files as
// its three standard streams; must_run turns a failed exit into an exception, and the copy into an
// image builds on that. The other functions read or patch bytes directly, or mount an image and
// collect its tree before unmounting it.
constexpr const char* kImageTools[] = {"mkfs.fat", "mcopy",  "mdir", "mmd",
                                       "mattrib",  "mlabel", "mdel", "sfdisk"};

// An mtools configuration of the tests' own: short names in code page 437, as DOS wrote them,
// and no complaint about geometries that no drive has.
class MtoolsSettings {
 public:
  MtoolsSettings() {
    // The process id in the name keeps test processes that run side by side from sharing, and
    // removing, one file.
    path_ = fs::temp_directory_path() / ("pwk_mtoolsrc_" + std::to_string(getpid()));
    std::ofstream(path_) << "default_codepage=437\nmtools_skip_check=1\n";
  }
  ~MtoolsSettings() {
    // The error_code form keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  const fs::path& location() const { return path_; }

 private:
  fs::path path_;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  // The child wrote through a descriptor that shares this file offset, so the offset stands behind
  // the output until it is moved back.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

}  // namespace

std::string find_tool(std::string_view name) {
  std::string folders = getenv("PATH") ? getenv("PATH") : "";
  folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    // For the last folder find gives npos, which min turns into the length; start then lands one
    // past it and ends the loop.
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
    // An empty element, as between two colons, is skipped and not taken as the current folder.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string missing_image_tools() {
  std::string missing;
  for (const char* tool : kImageTools) {
    if (find_tool(tool).empty()) missing += std::string(missing.empty() ? "" : " ") + tool;
  }
  return missing;
}

ToolOutcome run_tool(const std::vector<std::string>& argv, std::string_view input) {
  // Made at the first run and kept until the process exits, so later runs share one configuration
  // file.
  static const MtoolsSettings settings;
  ToolOutcome outcome;
  const std::string program = find_tool(argv.at(0));
  if (program.empty()) {
    outcome.err = argv[0] + " is not installed";
    return outcome;
  }
  // Everything the child needs is made before it starts: it only redirects and runs the tool.
  std::vector<std::string> environment = {"MTOOLSRC=" + settings.location().string(),
                                          "LC_ALL=C.UTF-8"};
  for (char** variable = environ; *variable; ++variable) {
    const std::string_view text = *variable;
    // Inherited values of the two variables set above are dropped, so the child does not get
    // either name twice.
    if (!text.starts_with("MTOOLSRC=") && !text.starts_with("LC_ALL="))
      environment.emplace_back(text);
  }
  std::vector<char*> args, env;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  for (std::string& variable : environment) env.push_back(variable.data());
  env.push_back(nullptr);
  FILE* in = tmpfile();
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  if (!input.empty()) std::fwrite(input.data(), 1, input.size(), in);
  // The input must leave the stream's buffer before the child reads the descriptor, which is then
  // rewound for it.
  std::fflush(nullptr);
  lseek(fileno(in), 0, SEEK_SET);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fileno(in), 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    execve(program.c_str(), args.data(), env.data());
    // Reached only when execve fails. _exit skips the static destructors, which would remove the
    // configuration file the parent still uses; 127 is the shell's code for a command not found.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A tool killed by a signal gets the shell's form of code: signal 9 gives 137.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = read_all(fileno(out));
  outcome.err = read_all(fileno(err));
  fclose(in);
  fclose(out);
  fclose(err);
  return outcome;
}

std::string must_run(const std::vector<std::string>& argv, std::string_view input) {
  const ToolOutcome outcome = run_tool(argv, input);
  if (outcome.exit_code != 0) {
    std::string command;
    for (const std::string& arg : argv) command += (command.empty() ? "" : " ") + arg;
    throw std::runtime_error(command + " failed (" + std::to_string(outcome.exit_code) +
                             "): " + outcome.err + outcome.out);
  }
  return outcome.out;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "pwk_fat_XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so `pattern` holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchFolder::file(std::string_view name, std::string_view contents) const {
  const fs::path path = path_ / name;
  std::ofstream(path, std::ios::binary) << contents;
  return path.string();
}

void copy_into_image(const fs::path& host, const std::string& image) {
  std::vector<std::string> copy = {"mcopy", "-s", "-i", image};
  for (const fs::directory_entry& item : fs::directory_iterator(host)) copy.push_back(item.path());
  // To mcopy "::/" is the root of the image given with -i; the target comes last, after the
  // sources.
  copy.push_back("::/");
  must_run(copy);
}

std::string file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void put_bytes(const std::string& path, uint64_t offset, std::string_view bytes) {
  // Opening for both reading and writing keeps the rest of the file, where writing alone would
  // empty it.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot patch " + path);
}

bool partition_table_of(const std::string& path, std::vector<Partition>& partitions,
                        std::string& reason) {
  uint64_t bytes = 0;
  const int fd = open_image_file(path, bytes, reason);
  const FileBlocks disk(fd, bytes);
  uint8_t first[512];
  if (disk.read(0, first, sizeof first) != BlockRead::kDone) {
    reason = "its first sector cannot be read";
    return false;
  }
  return read_partition_table(disk, first, partitions, reason);
}

std::optional<ImageView> kernel_view(const std::string& image, const ScratchFolder& scratch,
                                     std::string& why_not) {
  if (geteuid() != 0) {
    why_not = "mounting an image needs root";
    return std::nullopt;
  }
  const fs::path mount_point = scratch / "mounted";
  fs::create_directory(mount_point);
  const ToolOutcome mounted =
      run_tool({"mount", "-t", "vfat", "-o", "ro,loop,codepage=437,iocharset=utf8", image,
                mount_point.string()});
  if (mounted.exit_code != 0) {
    why_not = "this machine does not let the image be mounted with the kernel's vfat driver: " +
              mounted.err;
    return std::nullopt;
  }
  ImageView items;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(mount_point)) {
    const std::string path = "/" + fs::relative(item.path(), mount_point).string();
    items[path] = item.is_directory() ? std::nullopt : std::optional(file_bytes(item.path()));
  }
  // The files' bytes were copied into `items` above, so nothing below the mount point is needed
  // any more.
  run_tool({"umount", mount_point.string()});
  return items;
}

}  // namespace pwk
