// The typed keys of the tests: a pipe for the keyboard, a thread for a second piece.
#include "platform/console/terminal/typed_keys_testing.h"

#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/console/terminal/key_table.h"

namespace pwk {

// Runs curses on a pipe, so that bytes written to one end reach the keyboard as typed keys. Typing
// comes first, then decoding until no sequence is pending, and the codes come back as text. When
// the pipe or the screen cannot be made, no keyboard exists, so usable() must hold before codes
// are asked for.
TypedKeys::TypedKeys(const char* terminal_type, int escape_delay_ms) {
  int ends[2];
  if (pipe(ends) != 0) return;
  typed_ = ends[1];
  input_ = fdopen(ends[0], "r");
  output_ = std::fopen("/dev/null", "w");
  screen_ = newterm(terminal_type, output_, input_);
  if (!screen_) return;
  raw();
  nonl();
  keypad(stdscr, TRUE);
  bind_pc_keys();
  keyboard_.emplace(ends[0], escape_delay_ms);
}

// The screen goes before its streams, since endwin still writes to the output.
TypedKeys::~TypedKeys() {
  keyboard_.reset();
  if (screen_) {
    endwin();
    delscreen(screen_);
  }
  if (output_) std::fclose(output_);
  if (input_) std::fclose(input_);
  if (typed_ >= 0) close(typed_);
}

bool TypedKeys::type(std::string_view bytes) {
  return write(typed_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string TypedKeys::decoded() {
  // Takes what is already there without blocking; the unlimited waits that follow end with the
  // escape delay of the pending sequence.
  keyboard_->wait_for_input(0);
  while (keyboard_->waits_for_more()) keyboard_->wait_for_input(-1);
  std::string codes;
  for (uint8_t code : keyboard_->codes())
    codes += (codes.empty() ? "" : " ") + std::to_string(code);
  keyboard_->codes().clear();
  return codes;
}

std::string TypedKeys::codes_for(std::string_view bytes) {
  if (!type(bytes)) return "(not typed)";
  return decoded();
}

std::string TypedKeys::codes_for(std::string_view first, std::chrono::milliseconds gap,
                                 std::string_view second, std::chrono::milliseconds& took) {
  using Clock = std::chrono::steady_clock;
  if (!type(first)) return "(not typed)";
  const Clock::time_point first_typed = Clock::now();
  std::atomic<bool> done = false;
  std::thread typist([&] {
    std::this_thread::sleep_for(gap);
    type(second);
    took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first_typed);
    // Set last, so the waiting loop ends only after the second piece is written and timed.
    done = true;
  });
  while (!done) keyboard_->wait_for_input(10);
  typist.join();
  return decoded();
}

}  // namespace pwk
