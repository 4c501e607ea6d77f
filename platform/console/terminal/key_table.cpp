// The one table from terminal keys to PC key codes: each key by its terminfo name and the forms
// other terminals send for it, Alt with the keys of the PC keyboard, typed characters as code
// page 437.
#include "platform/console/terminal/key_table.h"

#include <array>
#include <cctype>
#include <cstring>
#include <iterator>

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

#include "platform/shared/cp437.h"

namespace pwk {
namespace {

struct KeyEntry {
  const char* terminfo_name;
  // What xterm and the VT220 family send for the key, bound wherever the terminal's entry gives
  // the sequence to no key of its own: a terminal inside another (tmux, screen) often sends
  // these whatever TERM says.
  std::array<const char*, 3> other_forms;
  PcKey pc;
};

constexpr PcKey extended(uint8_t scan) {
  return PcKey{0, scan};
}

// The keypad keys (ka1 ... kc3) and the Find/Select names some terminals use for Home and End
// give the same codes as the keys they stand for. The function keys from F13 on are numbered
// as xterm numbers them: twelve with Shift, twelve with Ctrl, twelve with both (no PC code),
// twelve with Alt. Of F13 to F20, xterm's forms come first and the VT220's second.
const KeyEntry kKeys[] = {
    {"kbs", {}, {8, 0}},
    {"kent", {"\x1bOM"}, {13, 0}},
    {"kcbt", {"\x1b[Z"}, extended(15)},
    {"kcuu1", {"\x1b[A", "\x1bOA"}, extended(72)},
    {"kcud1", {"\x1b[B", "\x1bOB"}, extended(80)},
    {"kcub1", {"\x1b[D", "\x1bOD"}, extended(75)},
    {"kcuf1", {"\x1b[C", "\x1bOC"}, extended(77)},
    {"khome", {"\x1b[1~", "\x1b[H", "\x1bOH"}, extended(71)},
    {"kend", {"\x1b[4~", "\x1b[F", "\x1bOF"}, extended(79)},
    {"kpp", {"\x1b[5~"}, extended(73)},
    {"knp", {"\x1b[6~"}, extended(81)},
    {"kich1", {"\x1b[2~"}, extended(82)},
    {"kdch1", {"\x1b[3~"}, extended(83)},
    {"ka1", {}, extended(71)},
    {"ka3", {}, extended(73)},
    {"kb2", {}, extended(76)},
    {"kc1", {}, extended(79)},
    {"kc3", {}, extended(81)},
    {"kfnd", {}, extended(71)},
    {"kslt", {}, extended(79)},
    {"kLFT5", {"\x1b[1;5D"}, extended(115)},
    {"kRIT5", {"\x1b[1;5C"}, extended(116)},
    {"kEND5", {"\x1b[1;5F"}, extended(117)},
    {"kNXT5", {"\x1b[6;5~"}, extended(118)},
    {"kHOM5", {"\x1b[1;5H"}, extended(119)},
    {"kPRV5", {"\x1b[5;5~"}, extended(132)},
    {"kf1", {"\x1bOP", "\x1b[11~"}, extended(59)},
    {"kf2", {"\x1bOQ", "\x1b[12~"}, extended(60)},
    {"kf3", {"\x1bOR", "\x1b[13~"}, extended(61)},
    {"kf4", {"\x1bOS", "\x1b[14~"}, extended(62)},
    {"kf5", {"\x1b[15~"}, extended(63)},
    {"kf6", {"\x1b[17~"}, extended(64)},
    {"kf7", {"\x1b[18~"}, extended(65)},
    {"kf8", {"\x1b[19~"}, extended(66)},
    {"kf9", {"\x1b[20~"}, extended(67)},
    {"kf10", {"\x1b[21~"}, extended(68)},
    {"kf11", {"\x1b[23~"}, extended(133)},
    {"kf12", {"\x1b[24~"}, extended(134)},
    {"kf13", {"\x1b[1;2P", "\x1b[25~"}, extended(84)},  // Shift-F1
    {"kf14", {"\x1b[1;2Q", "\x1b[26~"}, extended(85)},
    {"kf15", {"\x1b[1;2R", "\x1b[28~"}, extended(86)},
    {"kf16", {"\x1b[1;2S", "\x1b[29~"}, extended(87)},
    {"kf17", {"\x1b[15;2~", "\x1b[31~"}, extended(88)},
    {"kf18", {"\x1b[17;2~", "\x1b[32~"}, extended(89)},
    {"kf19", {"\x1b[18;2~", "\x1b[33~"}, extended(90)},
    {"kf20", {"\x1b[19;2~", "\x1b[34~"}, extended(91)},
    {"kf21", {"\x1b[20;2~"}, extended(92)},
    {"kf22", {"\x1b[21;2~"}, extended(93)},
    {"kf23", {"\x1b[23;2~"}, extended(135)},
    {"kf24", {"\x1b[24;2~"}, extended(136)},
    {"kf25", {"\x1b[1;5P"}, extended(94)},  // Ctrl-F1
    {"kf26", {"\x1b[1;5Q"}, extended(95)},
    {"kf27", {"\x1b[1;5R"}, extended(96)},
    {"kf28", {"\x1b[1;5S"}, extended(97)},
    {"kf29", {"\x1b[15;5~"}, extended(98)},
    {"kf30", {"\x1b[17;5~"}, extended(99)},
    {"kf31", {"\x1b[18;5~"}, extended(100)},
    {"kf32", {"\x1b[19;5~"}, extended(101)},
    {"kf33", {"\x1b[20;5~"}, extended(102)},
    {"kf34", {"\x1b[21;5~"}, extended(103)},
    {"kf35", {"\x1b[23;5~"}, extended(137)},
    {"kf36", {"\x1b[24;5~"}, extended(138)},
    {"kf49", {"\x1b[1;3P"}, extended(104)},  // Alt-F1
    {"kf50", {"\x1b[1;3Q"}, extended(105)},
    {"kf51", {"\x1b[1;3R"}, extended(106)},
    {"kf52", {"\x1b[1;3S"}, extended(107)},
    {"kf53", {"\x1b[15;3~"}, extended(108)},
    {"kf54", {"\x1b[17;3~"}, extended(109)},
    {"kf55", {"\x1b[18;3~"}, extended(110)},
    {"kf56", {"\x1b[19;3~"}, extended(111)},
    {"kf57", {"\x1b[20;3~"}, extended(112)},
    {"kf58", {"\x1b[21;3~"}, extended(113)},
    {"kf59", {"\x1b[23;3~"}, extended(139)},
    {"kf60", {"\x1b[24;3~"}, extended(140)},
};

// The keys that give a scan code with Alt, by rows of the PC keyboard, each row with the scan
// code of its first key. Alt with a letter is the same key in either case.
struct KeyboardRow {
  const char* keys;
  uint8_t first_scan;
};
constexpr KeyboardRow kAltRows[] = {
    {"1234567890-=", 120}, {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};

// The codes curses reports for the bound keys: the table's entries in their order, then Alt
// with each character. Above every code curses gives keys of its own.
constexpr int kFirstKeyCode = 0x1000;
constexpr int kFirstAltCode = 0x1400;

// The terminal's sequence for the key named `name`, or null when its entry has none.
const char* terminfo_sequence(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') return nullptr;
  return value;
}

// Binds `sequence` to `code` unless curses knows it already, or it begins another key's.
void bind_if_free(const char* sequence, int code) {
  if (key_defined(sequence) == 0) define_key(sequence, code);
}

}  // namespace

void bind_pc_keys() {
  // A key of one byte (the Linux console names CTRL-Z its suspend key) is the character it
  // sends; Backspace is bound again below.
  for (int i = 0; strnames[i] != nullptr; ++i)
    if (const char* sequence = strnames[i][0] == 'k' ? terminfo_sequence(strnames[i]) : nullptr)
      if (sequence[1] == '\0') define_key(sequence, 0);
  constexpr int kKeyCount = static_cast<int>(std::size(kKeys));
  // The entry's own sequences first, so that no other form takes one the entry gives a key.
  for (int i = 0; i < kKeyCount; ++i)
    if (const char* sequence = terminfo_sequence(kKeys[i].terminfo_name))
      define_key(sequence, kFirstKeyCode + i);
  for (int i = 0; i < kKeyCount; ++i)
    for (const char* form : kKeys[i].other_forms)
      if (form) bind_if_free(form, kFirstKeyCode + i);
  // ESC and the key; ESC O and ESC [ begin other keys, so Alt-Shift-O is not bound, and ESC P
  // begins a string the terminal sends, which the key decoder tells from Alt-Shift-P.
  for (const KeyboardRow& row : kAltRows)
    for (const char* key = row.keys; *key; ++key)
      for (char c : {*key, static_cast<char>(std::toupper(static_cast<unsigned char>(*key)))}) {
        const char sequence[] = {'\x1b', c, '\0'};
        if (c != 'P') bind_if_free(sequence, kFirstAltCode + c);
      }
}

std::optional<PcKey> pc_key_for_function_key(int curses_key) {
  // Compared before they are subtracted: any int may arrive, and the difference must not overflow.
  if (curses_key >= kFirstKeyCode &&
      curses_key - kFirstKeyCode < static_cast<int>(std::size(kKeys)))
    return kKeys[curses_key - kFirstKeyCode].pc;
  if (curses_key > kFirstAltCode && curses_key - kFirstAltCode < 0x80)
    return pc_key_for_alt(static_cast<char32_t>(curses_key - kFirstAltCode));
  return std::nullopt;
}

std::optional<PcKey> pc_key_for_alt(char32_t c) {
  if (c == 0 || c >= 0x80) return std::nullopt;
  const auto key = static_cast<char>(std::tolower(static_cast<int>(c)));
  for (const KeyboardRow& row : kAltRows)
    if (const char* at = std::strchr(row.keys, key))
      return extended(static_cast<uint8_t>(row.first_scan + (at - row.keys)));
  return std::nullopt;
}

std::optional<PcKey> pc_key_for_character(char32_t c) {
  if (c == 0) return extended(3);    // CTRL-@, as the PC keyboard gives it
  if (c == 127) return PcKey{8, 0};  // the Backspace of terminals that send DEL
  if (c < 0x80) return PcKey{static_cast<uint8_t>(c), 0};
  int byte = cp437_byte_for(c);
  if (byte < 0) return std::nullopt;
  return PcKey{static_cast<uint8_t>(byte), 0};
}

}  // namespace pwk
