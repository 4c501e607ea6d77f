// The catalogue of the dialogs and the usage screen: each one's box, texts and ways of beeping
// and ending, as data that the screen drawing and a plain-text report can both read.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pwk {

// What a catalogue text shows: its own words, or one of the fields filled in when drawn.
enum class DialogField : uint8_t { kNone, kDriveSpec, kFileName };

struct DialogText {
  // Position in the dialog's inner area; column 0 means the text follows the previous one
  // where it ended, without a cursor move.
  uint8_t column;
  uint8_t row;
  uint8_t foreground;
  uint8_t background;
  std::string_view text;  // empty for a field
  DialogField field = DialogField::kNone;
};

struct Dialog {
  // Corners of the box, frame included, on the screen.
  uint8_t x1, y1, x2, y2;
  std::span<const DialogText> texts;
  // The first beep sounds after the first text rather than before the box.
  bool beep_after_headline = false;
  // The second beep sounds after the sign-off line rather than before it.
  bool beep_after_sign_off = false;
  // Ends with the sign-off line under the box; without it the dialog waits for ENTER instead.
  bool signs_off = true;
};

extern const Dialog usage_screen;
extern const Dialog drive_unreachable_dialog;
extern const Dialog media_not_ready_dialog;
extern const Dialog keyword_too_short_dialog;
extern const Dialog bad_mask_dialog;
extern const Dialog missing_slash_dialog;
extern const Dialog critical_file_dialog;

}  // namespace pwk
