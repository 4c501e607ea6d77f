// Output that reaches the user while the search runs: the walk held at a chosen entry by the
// test DOS, and what the console's backend or a pipe had received by then; CTRL-C typed during
// a walk; beeps after the text drawn before them; nothing sent when nothing changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "app/plain_output.h"
#include "app/program_testing.h"
#include "platform/console/console.h"
#include "platform/console/headless_console.h"
#include "platform/dos/fake_dos.h"
#include "tests/bounded_child.h"

namespace pwk {
namespace {

using namespace std::chrono_literals;

// The text of the results window's row `row` (1 to 11), blanks at its end taken off.
std::string result_row(const ScreenImage& screen, int row) {
  std::string text = screen_text_at(screen, 8, 9 + row, 66);
  return text.erase(text.find_last_not_of(' ') + 1);
}

// The walk reaches C:\B\SLOW.TXT, in a directory that may take long to list, after the hit
// C:\A\FIRST.TXT: the main screen, the panel and the hit have reached the backend by then.
TEST(OutputFlow, TheScreenReachesTheTerminalWhileTheWalkGoesOn) {
  FakeDos dos;
  dos.add_file("C:\\A\\FIRST.TXT");
  dos.add_file("C:\\B\\SLOW.TXT");
  dos.set_params("*.TXT");
  HeadlessConsole console;
  console.press(' ');
  ScreenImage at_slow_listing;
  dos.on_entry([&](const std::string& path) {
    if (path == "C:\\B\\SLOW.TXT") at_slow_listing = console.last_presented();
  });
  EXPECT_EQ(run_program(console, dos), 0);
  EXPECT_EQ(screen_text_at(at_slow_listing, 23, 3, 32), "The Pathwhisker - 086 Version 2.");
  EXPECT_EQ(screen_text_at(at_slow_listing, 7, 5, 14), "Drive     = C:");
  EXPECT_EQ(result_row(at_slow_listing, 1), "C:\\A\\FIRST.TXT");
  EXPECT_EQ(result_row(at_slow_listing, 2), "");
}

// A poll of the keyboard between two blocks of a scan sends nothing when nothing changed.
TEST(OutputFlow, NothingIsSentWhenNothingChanged) {
  FakeDos dos;
  dos.add_file("C:\\BIG.DAT", std::string(10 * 32768, 'x'));
  dos.add_file("C:\\NEXT.DAT", "cash");
  dos.set_params("*.* /CASH");
  HeadlessConsole console;
  console.press(' ');
  std::size_t before_scan = 0, after_scan = 0;
  dos.on_entry([&](const std::string& path) {
    if (path == "C:\\BIG.DAT") before_scan = console.presents();
    if (path == "C:\\NEXT.DAT") after_scan = console.presents();
  });
  EXPECT_EQ(run_program(console, dos), 0);
  EXPECT_GT(before_scan, 0u);
  EXPECT_EQ(after_scan, before_scan) << "the scan of ten blocks sent the screen again";
}

// Each beep comes after what was drawn before it: the backend has the screen as it stands when
// the tone starts.
TEST(OutputFlow, ABeepComesAfterTheTextDrawnBeforeIt) {
  class ToneWatchingConsole : public HeadlessConsole {
   public:
    int tones = 0, behind = 0;
    void tone_on(uint16_t hz) override {
      ++tones;
      const ScreenImage& now = screen_image();
      if (std::memcmp(now.cells, last_presented().cells, sizeof now.cells) != 0) ++behind;
      HeadlessConsole::tone_on(hz);
    }
  };
  for (const char* params : {"", "*.TXT CASH", "Q:X"}) {
    SCOPED_TRACE(params);
    FakeDos dos;
    dos.set_params(params);
    ToneWatchingConsole console;
    console.press(' ');
    run_program(console, dos);
    EXPECT_GE(console.tones, 2);
    EXPECT_EQ(console.behind, 0);
  }
}

class CtrlCDuringTheWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    for (char dir : {'A', 'B'}) {
      for (int i = 1; i <= 6; ++i) {
        dos.add_file(std::string("C:\\") + dir + "\\F" + std::to_string(i) + ".TXT");
      }
    }
    dos.set_params("*.*");
    console.no_key_yet();
    console.press(' ');  // typed later, on the end screen
  }
  FakeDos dos;
  HeadlessConsole console;
};

// A search by name that finds fewer than ten files before the CTRL-C, and so never pauses,
// ends at the next entry with the aborted end screen; a key typed before the CTRL-C goes with it.
TEST_F(CtrlCDuringTheWalk, EndsASearchByNameAtOnce) {
  dos.on_entry([&](const std::string& path) {
    if (path == "C:\\A\\F2.TXT") console.type_now('x');
    if (path == "C:\\B\\F3.TXT") console.type_now(3);
  });
  EXPECT_EQ(run_program(console, dos), 0);
  const ScreenImage& at_end = console.screens_at_key_reads().back();
  EXPECT_NE(screen_row_text(at_end, 9).find("Aborted per user request."), std::string::npos);
  EXPECT_EQ(result_row(at_end, 8), "C:\\B\\F2.TXT");
  EXPECT_EQ(result_row(at_end, 9), "");
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_FALSE(console.ran_out_of_keys());
}

// Any other key typed during the walk waits for the next pause, and lets it pass.
TEST_F(CtrlCDuringTheWalk, OtherKeysWaitForThePause) {
  dos.on_entry([&](const std::string& path) {
    if (path == "C:\\A\\F2.TXT") console.type_now('x');
  });
  EXPECT_EQ(run_program(console, dos), 0);
  ASSERT_EQ(console.screens_at_key_reads().size(), 2u);  // the pause, then the end screen
  EXPECT_EQ(result_row(console.screens_at_key_reads()[0], 11),
            "Hit the space bar to continue or CTRL-C to exit.");
  const ScreenImage& at_end = console.screens_at_key_reads().back();
  EXPECT_EQ(screen_row_text(at_end, 9).find("Aborted"), std::string::npos);
  EXPECT_EQ(result_row(at_end, 10), "C:\\B\\F6.TXT");
}

// Plain output into a pipe: a hit that follows another soon still reaches the reader while the
// walk goes on without another hit, and before the walk ends.
TEST(OutputFlow, PlainOutputReachesThePipeWhileTheWalkGoesOn) {
  ChildOutcome outcome = run_bounded([] {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0 || dup2(pipe_fds[1], STDOUT_FILENO) < 0) _exit(10);
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    FakeDos dos;
    dos.add_file("C:\\A\\FIRST.TXT");
    dos.add_file("C:\\A\\SECOND.TXT");
    for (int i = 0; i < 20; ++i) dos.add_file("C:\\B\\F" + std::to_string(i) + ".DAT");
    dos.add_file("C:\\C\\LAST.TXT");
    dos.set_params("*.TXT");
    std::string received;
    dos.on_entry([&](const std::string& path) {
      if (path.rfind("C:\\B\\", 0) == 0) std::this_thread::sleep_for(5ms);  // a slow folder
      if (path == "C:\\C\\LAST.TXT") {
        char text[256];
        for (ssize_t n; (n = read(pipe_fds[0], text, sizeof text)) > 0;) received.append(text, n);
      }
    });
    run_plain(dos);
    std::fprintf(stderr, "%s", received.c_str());
  });
  ASSERT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.err, "C:\\A\\FIRST.TXT\nC:\\A\\SECOND.TXT\n");
}

// An early hit, then a long walk: many folders, or one folder whose listing takes many reads,
// each step of it a millisecond. With reading threads the hit's file is read only once the long
// walk has begun, and every step waits until it is read. `at_end` runs at the last step.
struct EarlyHit {
  EarlyHit(const std::string& threads, bool one_long_listing, std::function<void()> at_end) {
    dos.add_file("C:\\A\\EARLY.TXT", "cash");
    for (int i = 0; i < kSteps; ++i) {
      if (one_long_listing) {
        for (std::size_t f = 0; f < FakeDos::kEntriesPerListingRead; ++f)
          dos.add_file("C:\\B\\F" + std::to_string(i) + "-" + std::to_string(f) + ".DAT");
      } else {
        dos.add_dir("C:\\B\\D" + std::to_string(1000 + i));
      }
    }
    dos.set_params("*.TXT /CASH");
    dos.set_env("PWK_THREADS", threads);
    dos.set_processors(16);
    dos.on_read([this, threaded = threads != "1"](const std::string& path) {
      if (path != "C:\\A\\EARLY.TXT") return;
      for (int waited = 0; threaded && !long_walk_begun && waited < 10000; ++waited)
        std::this_thread::sleep_for(1ms);
      hit_read = true;
    });
    // A step: a read of B's listing, or the entry of a folder in B.
    auto step = [this, at_end, steps = 0]() mutable {
      long_walk_begun = true;
      for (int waited = 0; !(hit_read && dos.open_files().empty()) && waited < 10000; ++waited)
        std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(1ms);
      if (++steps == kSteps) at_end();
    };
    if (one_long_listing) {
      dos.on_listing_read([step](const std::string& dir_path) mutable {
        if (dir_path == "C:\\B\\") step();
      });
    } else {
      dos.on_entry([step](const std::string& path) mutable {
        if (path.rfind("C:\\B\\", 0) == 0 && path.find('\\', 5) == std::string::npos) step();
      });
    }
  }
  static constexpr int kSteps = 100;
  std::atomic<bool> long_walk_begun = false, hit_read = false;
  FakeDos dos;
};

// At every thread count the early hit reaches the screen, and the pipe, before the walk ends.
class AnEarlyHit : public ::testing::TestWithParam<std::string> {};

TEST_P(AnEarlyHit, ReachesTheScreenWhileTheWalkGoesOn) {
  for (const bool one_long_listing : {false, true}) {
    SCOPED_TRACE(one_long_listing ? "one long listing" : "many folders");
    HeadlessConsole console;
    console.press(' ');
    ScreenImage at_end;
    EarlyHit tree(GetParam(), one_long_listing, [&] { at_end = console.last_presented(); });
    EXPECT_EQ(run_program(console, tree.dos), 0);
    EXPECT_EQ(result_row(at_end, 1), "C:\\A\\EARLY.TXT");
  }
}

TEST_P(AnEarlyHit, ReachesThePipeWhileTheWalkGoesOn) {
  for (const bool one_long_listing : {false, true}) {
    SCOPED_TRACE(one_long_listing ? "one long listing" : "many folders");
    ChildOutcome outcome = run_bounded([&] {
      int pipe_fds[2];
      if (pipe(pipe_fds) != 0 || dup2(pipe_fds[1], STDOUT_FILENO) < 0) _exit(10);
      fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
      std::string received;
      EarlyHit tree(GetParam(), one_long_listing, [&] {
        char text[256];
        for (ssize_t n; (n = read(pipe_fds[0], text, sizeof text)) > 0;) received.append(text, n);
      });
      run_plain(tree.dos);
      std::fprintf(stderr, "%s", received.c_str());
    });
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.err, "C:\\A\\EARLY.TXT\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, AnEarlyHit, ::testing::Values("1", "2", "16"));

// CTRL-C typed while a folder of many reads is listed ends the search at the end of that read,
// before any entry of the folder: by name, and by keyword with one thread and with reading
// threads, whose hit before the folder is listed all the same.
TEST(OutputFlow, CtrlCDuringALongListingEndsTheSearchThere) {
  struct Case {
    std::string params, threads;
  } cases[] = {{"*.TXT", "1"}, {"*.TXT /CASH", "1"}, {"*.TXT /CASH", "16"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params + " with PWK_THREADS=" + c.threads);
    FakeDos dos;
    dos.add_file("C:\\A.TXT", "cash");
    for (int i = 0; i < 40; ++i) dos.add_file("C:\\BIG\\F" + std::to_string(i) + ".TXT", "cash");
    dos.set_params(c.params);
    dos.set_env("PWK_THREADS", c.threads);
    dos.set_processors(16);
    HeadlessConsole console;
    console.no_key_yet();
    console.press(' ');
    int reads = 0;
    bool entry_of_big = false;
    std::atomic<bool> hit_read = c.params.find('/') == std::string::npos;
    dos.on_read([&](const std::string& path) {
      if (path == "C:\\A.TXT") hit_read = true;
    });
    dos.on_listing_read([&](const std::string& dir_path) {
      if (dir_path != "C:\\BIG\\" || ++reads != 2) return;
      // The hit before the folder is read by now, wherever it is read.
      for (int waited = 0; !(hit_read && dos.open_files().empty()) && waited < 10000; ++waited)
        std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(20ms);
      console.type_now(3);
    });
    dos.on_entry([&](const std::string& path) {
      if (path.rfind("C:\\BIG\\", 0) == 0) entry_of_big = true;
    });
    EXPECT_EQ(run_program(console, dos), 0);
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(entry_of_big);
    const ScreenImage& at_end = console.screens_at_key_reads().back();
    EXPECT_NE(screen_row_text(at_end, 9).find("Aborted per user request."), std::string::npos);
    EXPECT_EQ(result_row(at_end, 1), "C:\\A.TXT");
    EXPECT_EQ(result_row(at_end, 2), "");
  }
}

}  // namespace
}  // namespace pwk
