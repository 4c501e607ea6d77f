// Helpers for the screen tests: the test DOS recording what the screens ask of it, a
// headless console that keeps the screen as it stood at every beep, and a probe of the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/headless_console.h"
#include "platform/dos/fake_dos.h"

namespace pwk {

// The in-memory DOS, also recording the disk figures asked for and the screen as it stood at
// each change of directory.
class ScreenTestDos : public FakeDos {
 public:
  std::vector<std::string> disk_calls;  // "disk_free 4", "disk_size 4"
  std::vector<ScreenImage> screens_at_change_dir;

  void change_dir(std::string_view path) override;
  int64_t disk_free(uint8_t drive) override;
  int64_t disk_size(uint8_t drive) override;
};

class BeepWatchingConsole : public HeadlessConsole {
 public:
  // The screen as it stood at each tone.
  std::vector<ScreenImage> screens_at_tones;

  void tone_on(uint16_t hz) override;
  void pause(uint16_t ms) override;

 private:
  bool tone_started_ = false;
};

// The active window's corners on the screen, found by moving the cursor; the cursor is put
// back where it was.
struct WindowCorners {
  int x1, y1, x2, y2;
  friend bool operator==(const WindowCorners&, const WindowCorners&) = default;
};
WindowCorners active_window();

}  // namespace pwk
