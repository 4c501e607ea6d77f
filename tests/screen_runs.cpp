// Whole-program runs on the headless console, and the lines of their screens.
#include "tests/screen_runs.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>

#include "app/program_testing.h"
#include "platform/console/headless_console.h"
#include "platform/dos/host/host_dos.h"

namespace pwk {

// Runs the whole program in a child process and turns what the child prints into screens that a
// test can query. The child prints 25 rows for each screen, then a marker line: "--" after a
// screen shown at a key read, "==" after the final one. The parent cuts the captured output into
// lines, where a closing separator adds no empty line, and groups them at the markers. The
// remaining helpers search those rows.
Lines lines_of(const std::string& text, char end) {
  Lines lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line, end);) lines.push_back(line);
  return lines;
}

ScreenRun run_on_screen(std::vector<std::string> env, const Lines& args, const std::string& keys) {
  ScreenRun run;
  run.outcome = run_bounded([&] {
    std::vector<char*> envp;
    for (std::string& variable : env) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {"pwk"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once `words` is complete: growing the vector could move its strings
    // and leave them dangling.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::unique_ptr<DosServices> dos =
        open_host_dos(static_cast<int>(words.size()), argv.data(), envp.data());
    HeadlessConsole console;
    // Each key is typed when the program waits for one, not before: the checks for keys between
    // entries and blocks find none until then.
    for (char key : keys) {
      console.no_key_yet(100000);
      console.press(static_cast<uint8_t>(key));
    }
    console.end_input();
    run_program(console, *dos);
    for (const ScreenImage& shown : console.screens_at_key_reads()) {
      for (int row = 1; row <= 25; ++row) std::printf("%s\n", screen_row_text(shown, row).c_str());
      std::printf("--\n");
    }
    const ScreenImage& last = console.last_presented();
    for (int row = 1; row <= 25; ++row) std::printf("%s\n", screen_row_text(last, row).c_str());
    std::printf("==\n");
  });
  Lines rows;
  // Printed text is what comes back from the child. If it ends before "==", `last` stays empty and
  // rows after the last marker are dropped.
  for (const std::string& line : lines_of(run.outcome.out)) {
    if (line == "--") {
      run.screens.push_back(std::exchange(rows, {}));
    } else if (line == "==") {
      run.last = std::exchange(rows, {});
    } else {
      rows.push_back(line);
    }
  }
  return run;
}

Lines result_lines(const Lines& screen) {
  Lines lines;
  for (int row = 10; row <= 20 && row <= static_cast<int>(screen.size()); ++row) {
    // Each row's glyphs in UTF-8: the window's columns are its 8th to 73rd characters.
    const std::string& text = screen[row - 1];
    std::string inside;
    int column = 0;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(text[at]);
      // The lead byte gives the glyph's length, tested from the highest down because 0xE2, which
      // starts the three bytes of "╔", is also at least 0xC0.
      if (lead >= 0xF0) {
        length = 4;
      } else if (lead >= 0xE0) {
        length = 3;
      } else if (lead >= 0xC0) {
        length = 2;
      }
      ++column;
      if (column >= 8 && column <= 73) inside += text.substr(at, length);
      at += length;
    }
    while (!inside.empty() && inside.back() == ' ') inside.pop_back();
    // Blank rows are left out, so an index here does not give the screen row.
    if (!inside.empty()) lines.push_back(inside);
  }
  return lines;
}

// Rows are searched singly, so text running over two rows is not found.
bool screen_holds(const Lines& screen, const std::string& text) {
  for (const std::string& row : screen) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

long long number_after(const Lines& screen, const std::string& label) {
  for (const std::string& row : screen) {
    const std::size_t at = row.find(label);
    // Leading blanks are skipped and reading stops after the digits: "   12 x" gives 12. A label
    // with no number after it throws.
    if (at != std::string::npos) return std::stoll(row.substr(at + label.size()));
  }
  return -2;
}

}  // namespace pwk
