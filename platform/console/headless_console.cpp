// The scripted, recorded console backend the tests run the program on.
#include "platform/console/headless_console.h"

#include "platform/shared/cp437.h"

namespace pwk {
namespace {

// Key codes are bytes, 0 to 255, so the markers are negative and a test for >= 0 tells the two
// apart.
constexpr int kNoKeyYet = -1;
constexpr int kEndOfInput = -2;
// With the script used up, this much virtual time without a key counts as the input's end,
// so a program that waits for ever cannot hang a test.
constexpr uint64_t kIdleLimitMs = 10 * 60 * 1000;

}  // namespace

void HeadlessConsole::press(uint8_t code) {
  script_.push_back(code);
}

void HeadlessConsole::press(std::string_view codes) {
  // Without the cast a signed char would turn the byte 0x82 into -126, which no longer counts as a
  // key code.
  for (char c : codes) script_.push_back(static_cast<unsigned char>(c));
}

void HeadlessConsole::press_extended(uint8_t scan) {
  script_.push_back(0);
  script_.push_back(scan);
}

void HeadlessConsole::no_key_yet(int times) {
  for (int i = 0; i < times; ++i) script_.push_back(kNoKeyYet);
}

void HeadlessConsole::end_input() {
  script_.push_back(kEndOfInput);
}

void HeadlessConsole::type_now(uint8_t code) {
  auto later = script_.begin();
  while (later != script_.end() && *later >= 0) ++later;
  // With the script 'a', no key yet, 'b', typing 'c' now gives 'a', 'c', no key yet, 'b'.
  script_.insert(later, code);
}

std::size_t HeadlessConsole::keys_left() const {
  std::size_t n = 0;
  // Counts codes, not keys: an extended key still in the script adds two.
  for (int step : script_) n += step >= 0;
  return n;
}

void HeadlessConsole::present(const ScreenImage& screen) {
  last_presented_ = screen;
  ++presents_;
}

bool HeadlessConsole::key_ready() {
  if (input_ended_) return true;
  if (script_.empty()) {
    // Time runs from the last code taken by next_code and moves only in pause, so a polling loop
    // must pause to reach this limit.
    if (clock_ms_ - idle_since_ms_ > kIdleLimitMs) input_ended_ = true;
    return input_ended_;
  }
  if (script_.front() == kNoKeyYet) {
    script_.pop_front();
    return false;
  }
  // The marker stays in the script. Answering true sends the caller on to next_code, which then
  // reports the end instead of a key.
  if (script_.front() == kEndOfInput) input_ended_ = true;
  return true;
}

// The keys typed so far are those before the first "no key yet".
bool HeadlessConsole::take_ctrl_c() {
  auto typed_end = script_.begin();
  while (typed_end != script_.end() && *typed_end >= 0) ++typed_end;
  const std::size_t through = codes_through_ctrl_c(script_.begin(), typed_end);
  script_.erase(script_.begin(), script_.begin() + static_cast<std::ptrdiff_t>(through));
  return through > 0;
}

std::optional<uint8_t> HeadlessConsole::next_code() {
  key_read_screens_.push_back(last_presented_);
  while (!script_.empty() && script_.front() == kNoKeyYet) script_.pop_front();
  if (script_.empty() || script_.front() == kEndOfInput || input_ended_) {
    // An end set by end_input leaves its marker in the script, so only a script with nothing left
    // counts as run out.
    if (script_.empty()) ran_out_ = true;
    input_ended_ = true;
    return std::nullopt;
  }
  int code = script_.front();
  script_.pop_front();
  idle_since_ms_ = clock_ms_;
  return static_cast<uint8_t>(code);
}

void HeadlessConsole::pause(uint16_t ms) {
  clock_ms_ += ms;
  // A pause under a tone is part of that tone's length: 500 Hz on, pause 50, off records just
  // "tone 500Hz 50ms".
  if (tone_hz_ == 0) sounds_.push_back("pause " + std::to_string(ms) + "ms");
}

void HeadlessConsole::tone_on(uint16_t hz) {
  tone_hz_ = hz;
  tone_started_ms_ = clock_ms_;
}

void HeadlessConsole::tone_off() {
  if (tone_hz_ == 0) return;
  sounds_.push_back("tone " + std::to_string(tone_hz_) + "Hz " +
                    std::to_string(clock_ms_ - tone_started_ms_) + "ms");
  tone_hz_ = 0;
}

void HeadlessConsole::bell() {
  sounds_.push_back("bell");
}

std::string screen_text_at(const ScreenImage& screen, int column, int row, int length) {
  std::string bytes;
  // Cells past the right edge are left out: column 78 with length 10 gives columns 78 to 80. The
  // row is not clipped and must be 1 to 25.
  for (int x = column; x < column + length && x <= kScreenColumns; ++x)
    bytes += static_cast<char>(screen.cells[row - 1][x - 1].glyph);
  return cp437_to_utf8(bytes);
}

std::string screen_row_text(const ScreenImage& screen, int row) {
  return screen_text_at(screen, 1, row, kScreenColumns);
}

}  // namespace pwk
