// The screen tests' DOS, beep-watching console and window probe.
#include "ui/screen_testing.h"

#include "platform/console/console.h"

namespace pwk {

// The picture is taken before the directory changes, so it holds what the user was looking at when
// the change was asked for.
void ScreenTestDos::change_dir(std::string_view path) {
  screens_at_change_dir.push_back(screen_image());
  FakeDos::change_dir(path);
}

int64_t ScreenTestDos::disk_free(uint8_t drive) {
  disk_calls.push_back("disk_free " + std::to_string(drive));
  return FakeDos::disk_free(drive);
}

int64_t ScreenTestDos::disk_size(uint8_t drive) {
  disk_calls.push_back("disk_size " + std::to_string(drive));
  return FakeDos::disk_size(drive);
}

void BeepWatchingConsole::tone_on(uint16_t hz) {
  tone_started_ = true;
  HeadlessConsole::tone_on(hz);
}

void BeepWatchingConsole::pause(uint16_t ms) {
  // The console presents the screen before every pause, so the last presented one is current.
  if (tone_started_) screens_at_tones.push_back(last_presented());
  // Cleared so that a pause without a new tone, such as the 70 ms between a dialog's two beeps,
  // adds no picture.
  tone_started_ = false;
  HeadlessConsole::pause(ms);
}

// Positions are relative to the window, so its cell 1,1 read from the screen image gives x1 and
// y1. Each side then grows until the cursor no longer arrives where it was sent: in a window over
// columns 5 to 76, column 73 is not reached, width stays 72 and x2 is 5 + 72 - 1 = 76.
WindowCorners active_window() {
  const uint8_t column = cursor_column(), row = cursor_row();
  move_cursor(1, 1);
  WindowCorners corners{screen_image().cursor_column, screen_image().cursor_row, 0, 0};
  int width = 1, height = 1;
  while (width < kScreenColumns &&
         (move_cursor(static_cast<uint8_t>(width + 1), 1), cursor_column() == width + 1))
    ++width;
  while (height < kScreenRows &&
         (move_cursor(1, static_cast<uint8_t>(height + 1)), cursor_row() == height + 1))
    ++height;
  corners.x2 = corners.x1 + width - 1;
  corners.y2 = corners.y1 + height - 1;
  move_cursor(column, row);
  return corners;
}

}  // namespace pwk
