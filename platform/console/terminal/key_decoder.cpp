// The key decoder: a small state machine over the keys curses gives, with the escape delay
// counted from the last key that came.
#include "platform/console/terminal/key_decoder.h"

#include <utility>

namespace pwk {
namespace {

constexpr uint32_t kBell = 0x07;
constexpr uint32_t kEsc = 0x1b;

bool is_character(CursesKey key, uint32_t c) {
  return !key.function_key && key.value == c;
}

// What a string holds between its start and its end: any character but a control and DEL.
bool in_string(CursesKey key) {
  return !key.function_key && key.value >= 0x20 && key.value != 0x7f;
}

bool begins_string(CursesKey key) {
  return is_character(key, ']') || is_character(key, 'P') || is_character(key, '_');
}

}  // namespace

KeyDecoder::KeyDecoder(int escape_delay_ms, std::function<void(PcKey)> take)
    : escape_delay_ms_(escape_delay_ms), take_(std::move(take)) {}

void KeyDecoder::take_key(CursesKey key, int64_t now_ms) {
  look_at_clock(now_ms);
  last_key_ms_ = now_ms;
  decode(key);
}

void KeyDecoder::look_at_clock(int64_t now_ms) {
  if (state_ != State::kKeys && now_ms - last_key_ms_ >= escape_delay_ms_) delay_over();
}

void KeyDecoder::delay_over() {
  if (state_ == State::kEscape) take_(PcKey{27, 0});
  if (state_ == State::kStringBegun) give_typed_with_alt(string_introducer_);
  state_ = State::kKeys;  // a sequence or string cut short is dropped
}

std::optional<int64_t> KeyDecoder::wait_ends_ms() const {
  if (state_ == State::kKeys) return std::nullopt;
  return last_key_ms_ + escape_delay_ms_;
}

void KeyDecoder::decode(CursesKey key) {
  switch (state_) {
    case State::kKeys:
      if (is_character(key, kEsc)) {
        state_ = State::kEscape;
      } else {
        give(key);
      }
      return;
    case State::kEscape:
      if (is_character(key, '[') || is_character(key, 'O')) {
        state_ = State::kSequence;
        control_sequence_ = key.value == '[';
        first_of_sequence_ = true;
      } else if (begins_string(key)) {
        state_ = State::kStringBegun;
        string_introducer_ = key.value;
      } else {
        state_ = State::kKeys;
        take_(PcKey{27, 0});
        decode(key);
      }
      return;
    case State::kSequence:
      if (!key.function_key && key.value >= 0x20 && key.value <= 0x7e) {
        const bool parameter = key.value <= 0x3f;
        const bool linux_function_key = control_sequence_ && first_of_sequence_ && key.value == '[';
        first_of_sequence_ = false;
        if (!parameter && !linux_function_key) state_ = State::kKeys;  // the final byte
        return;
      }
      state_ = State::kKeys;  // cut short by a key of its own
      decode(key);
      return;
    case State::kStringBegun:
      if (in_string(key) || is_character(key, kBell) || is_character(key, kEsc)) {
        state_ = State::kString;
      } else {
        state_ = State::kKeys;
        give_typed_with_alt(string_introducer_);
      }
      decode(key);
      return;
    case State::kString:
      if (in_string(key)) return;
      if (is_character(key, kEsc)) {
        state_ = State::kStringEscape;
        return;
      }
      state_ = State::kKeys;
      if (!is_character(key, kBell)) decode(key);
      return;
    case State::kStringEscape:
      if (is_character(key, '\\')) {
        state_ = State::kKeys;
      } else {
        state_ = State::kEscape;
        decode(key);
      }
      return;
  }
}

void KeyDecoder::give(CursesKey key) {
  std::optional<PcKey> pc = key.function_key ? pc_key_for_function_key(static_cast<int>(key.value))
                                             : pc_key_for_character(key.value);
  if (pc) take_(*pc);
}

// ESC ], ESC P or ESC _ with nothing of a string after it: Alt with the key, where the PC
// keyboard has such a key, else Escape and the character.
void KeyDecoder::give_typed_with_alt(uint32_t character) {
  if (std::optional<PcKey> alt = pc_key_for_alt(static_cast<char32_t>(character))) {
    take_(*alt);
    return;
  }
  take_(PcKey{27, 0});
  give(CursesKey{false, character});
}

}  // namespace pwk
