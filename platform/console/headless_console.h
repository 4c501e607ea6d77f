// A console backend without a terminal: keys come from a script, time is a virtual clock,
// and what was shown and sounded is recorded for reading back.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"  // the console its users run over it
#include "platform/console/console_backend.h"

namespace pwk {

class HeadlessConsole : public ConsoleBackend {
 public:
  // The script of keys, in the order they are read.
  void press(uint8_t code);
  void press(std::string_view codes);  // each byte one key code
  void press_extended(uint8_t scan);   // 0, then the scan code
  // key_ready answers false this many times first; the keys pressed after it are typed later,
  // when the program waits for a key.
  void no_key_yet(int times = 1);
  void end_input();  // the keyboard input ends here
  // Types `code` now: it waits before every key of the script that is typed later (after a
  // "no key yet"), as a key typed while the program runs.
  void type_now(uint8_t code);
  void set_equipment(uint16_t word) { equipment_ = word; }

  // What happened. Sounds and pauses, in order: "tone 500Hz 50ms", "pause 70ms", "bell".
  const std::vector<std::string>& sounds() const { return sounds_; }
  uint64_t clock_ms() const { return clock_ms_; }
  // The screen as it stood each time a key code was asked for.
  const std::vector<ScreenImage>& screens_at_key_reads() const { return key_read_screens_; }
  const ScreenImage& last_presented() const { return last_presented_; }
  // How many times the screen was sent.
  std::size_t presents() const { return presents_; }
  bool break_check() const { return break_check_; }
  // True when a key was asked for after the script had run out.
  bool ran_out_of_keys() const { return ran_out_; }
  std::size_t keys_left() const;

  void present(const ScreenImage& screen) override;
  bool key_ready() override;
  std::optional<uint8_t> next_code() override;
  bool take_ctrl_c() override;
  void pause(uint16_t ms) override;
  void tone_on(uint16_t hz) override;
  void tone_off() override;
  void bell() override;
  void set_break_check(bool on) override { break_check_ = on; }
  uint16_t equipment_list() override { return equipment_; }

 private:
  // A script step: a key code, or -1 for one "no key yet" answer, or -2 for the input's end.
  std::deque<int> script_;
  std::vector<std::string> sounds_;
  std::vector<ScreenImage> key_read_screens_;
  ScreenImage last_presented_;
  std::size_t presents_ = 0;
  uint64_t clock_ms_ = 0;
  uint64_t idle_since_ms_ = 0;
  uint64_t tone_started_ms_ = 0;
  uint16_t tone_hz_ = 0;
  uint16_t equipment_ = 0x0020;  // an 80x25 colour adapter
  bool break_check_ = true;
  bool input_ended_ = false;
  bool ran_out_ = false;
};

// Each row of `screen` as text: every cell's glyph in UTF-8 (row is 1-based).
std::string screen_row_text(const ScreenImage& screen, int row);
// The cells from (column, row), `length` of them, as UTF-8 text.
std::string screen_text_at(const ScreenImage& screen, int column, int row, int length);

}  // namespace pwk
