// How often a search lists or reads what lies outside its drive while folders are moved out of
// it: processes of its own move folders of a drive out of it and back, again and again; while a
// folder is out, they make a file in it and write the keyword into a file it held, and put that
// file back as it was before the folder comes back. pwk runs on the drive meanwhile, by name,
// with the keyword in one thread and with its reading threads, and the runs are counted that
// listed the file made outside (by name) or read what was written outside (with the keyword,
// which only that holds). Each folder holds a few thousand files, so that its listing takes
// several reads of the host.
//
//   pwk_moved_folder_window PWK [RUNS [CHURNERS]]     (defaults: 6000 runs, 4 churners)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 3000;

void write(const fs::path& path, const char* text) {
  std::ofstream(path) << text;
}

// Moves a folder out of the drive, makes the file in it and writes into the one it held, waits
// up to 5 ms, puts both back as they were and moves the folder back; for ever.
[[noreturn]] void churn(const fs::path& drive, const fs::path& outside, unsigned seed) {
  std::mt19937 random(seed);
  const fs::path moved = outside / ("moved" + std::to_string(seed));
  for (std::error_code ignored;;) {
    const fs::path folder = drive / ("d" + std::to_string(random() % kFolders));
    fs::rename(folder, moved, ignored);
    if (ignored) continue;
    write(moved / "e" / "outside_only", "OUTSIDE");
    write(moved / "f", "OUTSIDE");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
    write(moved / "f", "INSIDE");
    fs::remove(moved / "e" / "outside_only", ignored);
    fs::rename(moved, folder, ignored);
  }
}

// Runs pwk with `args` and `env`; what it wrote to standard output.
std::string run(const std::string& pwk, std::vector<std::string> args,
                std::vector<std::string> env) {
  int out[2];
  if (pipe(out) != 0) std::exit(2);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  args.insert(args.begin(), pwk);
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  for (std::string& item : env) envp.push_back(item.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t child;
  if (posix_spawn(&child, pwk.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::perror("pwk");
    std::exit(2);
  }
  close(out[1]);
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  waitpid(child, nullptr, 0);
  posix_spawn_file_actions_destroy(&actions);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PWK [RUNS [CHURNERS]]\n", argv[0]);
    return 2;
  }
  const std::string pwk = fs::absolute(argv[1]);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 6000;
  const int churners = argc > 3 ? std::atoi(argv[3]) : 4;
  const fs::path base = fs::temp_directory_path() / ("pwk_window_" + std::to_string(getpid()));
  const fs::path drive = base / "drive", outside = base / "outside";
  fs::create_directories(outside);
  for (int d = 0; d < kFolders; ++d) {
    const fs::path folder = drive / ("d" + std::to_string(d));
    fs::create_directories(folder / "e");
    for (int f = 0; f < kFilesPerFolder; ++f)
      write(folder / "e" / ("g" + std::to_string(f)), "INSIDE");
    write(folder / "f", "INSIDE");
  }
  std::vector<pid_t> pids;
  for (int seed = 1; seed <= churners; ++seed) {
    const pid_t pid = fork();
    if (pid == 0) churn(drive, outside, static_cast<unsigned>(seed));
    pids.push_back(pid);
  }
  // By name, what was made outside is listed; with the keyword, only what was written outside
  // holds it.
  struct Kind {
    const char* label;
    std::vector<std::string> args, env;
    int runs = 0, outside_seen = 0;
  } kinds[] = {
      {"names", {"T:*.*"}, {"PWK_DRIVE_T=" + drive.string()}},
      {"keyword, 1 thread",
       {"T:*.*", "/OUTSIDE"},
       {"PWK_DRIVE_T=" + drive.string(), "PWK_THREADS=1"}},
      {"keyword, all threads", {"T:*.*", "/OUTSIDE"}, {"PWK_DRIVE_T=" + drive.string()}},
  };
  for (int i = 0; i < runs; ++i) {
    Kind& kind = kinds[i % 3];
    ++kind.runs;
    const std::string listed = run(pwk, kind.args, kind.env);
    kind.outside_seen +=
        kind.args.size() == 1 ? listed.find("outside_only") != std::string::npos : !listed.empty();
  }
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  fs::remove_all(base);
  for (const Kind& kind : kinds) {
    std::printf("%-22s %6d runs, %4d %s outside the drive\n", kind.label, kind.runs,
                kind.outside_seen,
                kind.args.size() == 1 ? "listed a file made" : "read what was written");
  }
  return 0;
}
