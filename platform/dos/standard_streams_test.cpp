// Plain output to a pipe: a line reaches a waiting reader soon though nothing follows it, and a
// reader that has gone ends the program quietly, in a child process of its own and in the
// program itself.
#include "platform/dos/standard_streams.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

std::string read_all(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  return text;
}

TEST(StandardOutput, ALineReachesTheReaderSoonWhenNothingFollowsIt) {
  int out[2], hold[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(hold), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(hold[1]);
    usleep(100 * 1000);  // a search that took a while to find its first hit
    write_standard_output("first hit\n");
    char byte;
    if (read(hold[0], &byte, 1) < 0) _exit(1);  // searches on until the parent lets go
    _exit(0);
  }
  close(out[1]);
  close(hold[0]);
  pollfd ready{out[0], POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 5000), 1) << "the line stayed in the buffer";
  char text[64] = {};
  EXPECT_EQ(std::string(text, read(out[0], text, sizeof text)), "first hit\n");
  close(hold[1]);
  int status;
  waitpid(child, &status, 0);
  close(out[0]);
}

// The whole program over a tree with more hits than one output block, writing to a pipe whose
// reader has gone: it ends without a word on standard error and without dying of SIGPIPE.
TEST(StandardOutput, AClosedPipeEndsTheRunQuietly) {
  const fs::path root = fs::temp_directory_path() / ("pwk_pipe_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  for (int i = 0; i < 2000; ++i) {
    std::ofstream(root / ("a_long_file_name_to_fill_the_output_" + std::to_string(i))) << "x";
  }
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const std::string drive = "PWK_DRIVE_T=" + root.string();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    char* env[] = {const_cast<char*>(drive.c_str()), nullptr};
    execle(PWK_BINARY, "pwk", "T:*.*", static_cast<char*>(nullptr), env);
    _exit(127);
  }
  close(out[0]);  // the reader has gone before the first write
  close(out[1]);
  close(err[1]);
  const std::string errors = read_all(err[0]);
  close(err[0]);
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  fs::remove_all(root);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(errors, "");
}

}  // namespace
}  // namespace pwk
