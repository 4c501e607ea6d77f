// Test help for whole-program runs: text cut into lines, and the program run in a child on the
// headless console over the host's DOS services, with what each of its screens showed.
#pragma once

#include <string>
#include <vector>

#include "tests/bounded_child.h"

namespace pwk {

using Lines = std::vector<std::string>;

Lines lines_of(const std::string& text, char end = '\n');

// What the screen showed at each key the program asked for and at the end, run in a child on the
// headless console in the environment `env` (nothing else of ours) with the parameters `args`:
// the rows of each screen, one after another, and `keys` the keys typed at the program's waits
// for a key (the keyboard input ends after them).
struct ScreenRun {
  ChildOutcome outcome;
  std::vector<Lines> screens;
  Lines last;  // the screen as it stood at the end
};
ScreenRun run_on_screen(std::vector<std::string> env, const Lines& args, const std::string& keys);

// The result lines in the results window of a screen (rows 10 to 20, columns 8 to 73).
Lines result_lines(const Lines& screen);

bool screen_holds(const Lines& screen, const std::string& text);

// The number written after `label` on the screen; -2 when it is not there.
long long number_after(const Lines& screen, const std::string& label);

}  // namespace pwk
