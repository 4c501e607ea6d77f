// Runs a piece of a test, or the real pwk binary, in a child process with a deadline: the child
// is killed when the deadline passes, and what it wrote and how it ended are handed back.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pwk {

struct ChildOutcome {
  bool timed_out = false;
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal ended it
  std::string out, err;
};

struct ChildOptions {
  std::chrono::milliseconds deadline{20000};
  std::string directory;      // the child's working directory, when set
  bool unprivileged = false;  // as root, the child runs as user and group 65534
  // Standard output is a terminal of 80x25 (a pseudo-terminal), what is written to it read as
  // `out`; standard input stays /dev/null.
  bool terminal_output = false;
  // Runs in the child before the body or the program starts; false ends the child with code 123.
  std::function<bool()> before_start;
};

// Runs `body` in a child (standard input /dev/null, standard output and error captured); the
// child ends with exit code 0 when `body` returns.
ChildOutcome run_bounded(const std::function<void()>& body, const ChildOptions& options = {});

// Runs the pwk binary with `args` in the environment `env` (nothing else of ours is passed on),
// standard output a pipe.
ChildOutcome run_pwk(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const ChildOptions& options = {});

// A readable account of an outcome for failure messages.
std::string describe(const ChildOutcome& outcome);

}  // namespace pwk
