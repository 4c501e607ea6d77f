// Fuzzing the key decoder: every key gives one code or 0 and a scan code, and a typed character
// gives the code page 437 byte that shows it; fed what curses gives at times the input chooses,
// the decoder gives only such keys, waits for nothing once the escape delay has run out, and
// drops a terminal's string whole wherever it stands between keys.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "platform/console/terminal/key_decoder.h"
#include "platform/console/terminal/key_table.h"
#include "platform/shared/cp437.h"

namespace pwk::fuzz {
namespace {

constexpr int kDelayMs = 150;

void check_tables(const uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    uint32_t value;
    std::memcpy(&value, data + at, 4);
    if (std::optional<PcKey> key = pc_key_for_function_key(static_cast<int>(value))) {
      if ((key->code == 0) == (key->scan == 0))
        finding("a function key is neither plain nor extended");
    }
    char32_t c = value % 0x110000;
    std::optional<PcKey> typed = pc_key_for_character(c);
    if (c == 0) {
      if (!typed || typed->code != 0 || typed->scan != 3) finding("CTRL-@");
    } else if (c == 127) {
      if (!typed || typed->code != 8) finding("DEL as backspace");
    } else if (c < 0x80) {
      if (!typed || typed->code != c || typed->scan != 0) finding("a character below 128");
    } else if (typed) {
      if (typed->scan != 0 || kCp437Glyphs[typed->code] != c) finding("a character's glyph");
    } else if (cp437_byte_for(c) >= 0) {
      finding("a character of the code page is dropped");
    }
  }
}

// What curses gives, read from the input: 0xFF and two bytes is a function key of that code
// (bound keys and curses' own lie there), 0xFE and a byte lets that many milliseconds pass
// (times four), 0xFD is the escape delay running out, and any other byte is that character.
struct Event {
  enum Kind { kKey, kTime, kDelayOver } kind;
  CursesKey key;
  int64_t ms = 0;
};

std::vector<Event> events_of(const uint8_t* data, std::size_t size) {
  std::vector<Event> events;
  for (std::size_t at = 0; at < size; ++at) {
    if (data[at] == 0xFF && at + 2 < size) {
      events.push_back({Event::kKey, {true, 0x100u + data[at + 1] * 0x100u + data[at + 2]}});
      at += 2;
    } else if (data[at] == 0xFE && at + 1 < size) {
      events.push_back({Event::kTime, {}, data[++at] * 4});
    } else if (data[at] == 0xFD) {
      events.push_back({Event::kDelayOver, {}});
    } else {
      events.push_back({Event::kKey, {false, data[at]}});
    }
  }
  return events;
}

// The codes `events` give, each key checked as it comes.
std::string decode(const std::vector<Event>& events) {
  std::string codes;
  KeyDecoder decoder(kDelayMs, [&](PcKey pc) {
    if ((pc.code == 0) == (pc.scan == 0)) finding("a decoded key is neither plain nor extended");
    codes += static_cast<char>(pc.code);
    if (pc.code == 0) codes += static_cast<char>(pc.scan);
  });
  int64_t now = 0;
  for (const Event& event : events) {
    switch (event.kind) {
      case Event::kKey:
        decoder.take_key(event.key, now);
        break;
      case Event::kTime:
        now += event.ms;
        decoder.look_at_clock(now);
        break;
      case Event::kDelayOver:
        decoder.delay_over();
        if (decoder.wait_ends_ms()) finding("something waits after the escape delay ran out");
        break;
    }
  }
  decoder.look_at_clock(now + kDelayMs);
  if (decoder.wait_ends_ms()) finding("something waits after the escape delay passed");
  return codes;
}

void check_decoder(const uint8_t* data, std::size_t size) {
  const std::vector<Event> events = events_of(data, size);
  decode(events);
  // The same with an OSC, DCS or APC string (content from the input, a character from a byte
  // on) put in where the delay has run out.
  const std::size_t at = size == 0 ? 0 : data[0] % (events.size() + 1);
  std::vector<Event> with_string(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(at));
  with_string.push_back({Event::kDelayOver, {}});
  const std::vector<Event> after(events.begin() + static_cast<std::ptrdiff_t>(at), events.end());
  std::vector<Event> without_string = with_string;
  without_string.insert(without_string.end(), after.begin(), after.end());
  const char introducer = "]P_"[size > 1 ? data[1] % 3 : 0];
  for (const char c : {'\x1b', introducer})
    with_string.push_back({Event::kKey, {false, static_cast<uint8_t>(c)}});
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] >= 0x20 && data[i] != 0x7f) with_string.push_back({Event::kKey, {false, data[i]}});
  if (size > 2 && data[2] % 2) {
    with_string.push_back({Event::kKey, {false, 0x07}});
  } else {
    for (const char c : {'\x1b', '\\'})
      with_string.push_back({Event::kKey, {false, static_cast<uint8_t>(c)}});
  }
  with_string.insert(with_string.end(), after.begin(), after.end());
  if (decode(with_string) != decode(without_string)) finding("a string changed the keys around it");
}

}  // namespace

int key_decoder_target(const uint8_t* data, std::size_t size) {
  check_tables(data, size);
  check_decoder(data, size);
  return 0;
}

}  // namespace pwk::fuzz
