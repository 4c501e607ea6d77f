// Child processes with deadlines for the tests.
#include "tests/bounded_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace pwk {
namespace {

using Clock = std::chrono::steady_clock;

// ThreadSanitizer slows every memory access of the scan several times over: its build gives
// children longer.
#ifdef PWK_SLOW_MEMORY_ACCESS
constexpr int kDeadlineScale = 4;
#else
// The default deadline of 20000 ms stays 20 s at this scale and becomes 80 s at scale 4.
constexpr int kDeadlineScale = 1;
#endif

// Runs in the forked child before anything else. A failed step ends the child with its own code,
// 120 for the streams, 121 for the directory, 122 for the user, so that the outcome tells which
// one it was.
void become_child(const ChildOptions& options, int out_fd, int err_fd) {
  setpgid(0, 0);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The copies dup2 makes lack close-on-exec, so descriptors 0 to 2 survive execve while the
  // originals close there.
  if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(120);
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(121);
  // The group goes first: once setuid has given up root, setgid would be refused.
  if (options.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
    _exit(122);
}

// Reads both pipes until they close or the deadline passes.
bool drain(int out_fd, int err_fd, Clock::time_point deadline, ChildOutcome& outcome) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    // Worked out anew each round, so output that keeps coming cannot extend the deadline. Less
    // than 1 ms left rounds to 0 and counts as passed.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors. A read error ends the stream like end of file, which a
        // pseudo-terminal needs: on Linux its read side fails with EIO once the child's side is
        // closed.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return true;
}

// A pseudo-terminal of 80x25 as the pair a pipe gives: the side read, and the terminal the
// child writes to. False when the host has none to give.
bool open_terminal(int ends[2]) {
  ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ends[0] < 0) return false;
  // Rows come before columns in winsize.
  const winsize size{25, 80, 0, 0};
  const char* name = grantpt(ends[0]) == 0 && unlockpt(ends[0]) == 0 ? ptsname(ends[0]) : nullptr;
  ends[1] = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (ends[1] < 0 || ioctl(ends[1], TIOCSWINSZ, &size) != 0) {
    close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
    return false;
  }
  return true;
}

ChildOutcome run_child(const std::function<void()>& in_child, const ChildOptions& options) {
  ChildOutcome outcome;
  int out_pipe[2], err_pipe[2];
  const bool out_made =
      options.terminal_output ? open_terminal(out_pipe) : pipe2(out_pipe, O_CLOEXEC) == 0;
  if (!out_made || pipe2(err_pipe, O_CLOEXEC) != 0) {
    outcome.err = options.terminal_output ? "no terminal" : "no pipe";
    return outcome;
  }
  // Text still buffered here would be copied by fork and written a second time by the child's own
  // flush.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    become_child(options, out_pipe[1], err_pipe[1]);
    // Streams, directory and user are already the child's, so what this prints is captured too.
    if (options.before_start && !options.before_start()) _exit(123);
    in_child();
    std::fflush(nullptr);
    // _exit skips the exit handlers inherited from the parent, among them the one that removes the
    // copied binary's folder.
    _exit(0);
  }
  // While the parent held a write end, drain would never see the end of that stream.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (child < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    outcome.err = "no fork";
    return outcome;
  }
  // Both sides set the group, so it exists whichever runs first and the kill below reaches the
  // child's own children as well.
  setpgid(child, child);
  bool finished =
      drain(out_pipe[0], err_pipe[0], Clock::now() + kDeadlineScale * options.deadline, outcome);
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (!finished) {
    outcome.timed_out = true;
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed at the deadline keeps exit_code -1 and has signal 9.
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

// The binary where an unprivileged child can reach it: the build may lie in a folder only root
// may enter, so the child of a root test runs a copy in a folder of its own under /tmp.
const std::string& reachable_binary() {
  // Made once per test process, at the first call, and then shared by later runs.
  static const std::string path = [] {
    char folder[] = "/tmp/pwk-bin-XXXXXX";
    // mkdtemp creates the folder for its owner alone; 0755 lets user 65534 enter it.
    if (!mkdtemp(folder) || chmod(folder, 0755) != 0) return std::string(PWK_BINARY);
    const std::string copy = std::string(folder) + "/pwk";
    const int in = open(PWK_BINARY, O_RDONLY | O_CLOEXEC);
    const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    char buffer[65536];
    bool copied = in >= 0 && out >= 0;
    for (ssize_t n; copied && (n = read(in, buffer, sizeof buffer)) != 0;)
      copied = n > 0 && write(out, buffer, static_cast<std::size_t>(n)) == n;
    if (in >= 0) close(in);
    // Closed before the copy is run, since Linux refuses to execute a file open for writing.
    if (out >= 0) close(out);
    // Static because an exit handler cannot capture. Being constructed before atexit is called, it
    // is destroyed only after the handler has run.
    static const std::string remove_at_exit = folder;
    std::atexit([] {
      unlink((remove_at_exit + "/pwk").c_str());
      rmdir(remove_at_exit.c_str());
    });
    return copied ? copy : std::string(PWK_BINARY);
  }();
  return path;
}

}  // namespace

ChildOutcome run_bounded(const std::function<void()>& body, const ChildOptions& options) {
  return run_child(body, options);
}

ChildOutcome run_pwk(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const ChildOptions& options) {
  const std::string& binary =
      options.unprivileged && geteuid() == 0 ? reachable_binary() : std::string(PWK_BINARY);
  return run_child(
      [&] {
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& item : env) envp.push_back(const_cast<char*>(item.c_str()));
        envp.push_back(nullptr);
        execve(binary.c_str(), argv.data(), envp.data());
        // Reached only when execve fails.
        _exit(127);
      },
      options);
}

std::string describe(const ChildOutcome& outcome) {
  std::string text = outcome.timed_out ? "timed out" : "exit " + std::to_string(outcome.exit_code);
  if (outcome.signal) text += ", signal " + std::to_string(outcome.signal);
  text += "\nstdout: " + outcome.out.substr(0, 2000) + "\nstderr: " + outcome.err.substr(0, 2000);
  return text;
}

}  // namespace pwk
