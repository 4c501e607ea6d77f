// Helpers for the screen tests: a DOS stand-in that records what the screens ask of it, a
// headless console that keeps the screen as it stood at every beep, and a probe of the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/headless_console.h"

namespace pwk {

class ScreenTestDos : public DosServices {
 public:
  int64_t free_bytes = 0;
  int64_t size_bytes = 0;
  std::vector<std::string> calls;  // "change_dir C:\WORK", "disk_free 4", "set_ctrl_break 1"
  // The screen as it stood at each change_dir.
  std::vector<ScreenImage> screens_at_change_dir;

  uint8_t get_dos_version() override { return 6; }
  bool get_ctrl_break() override { return true; }
  void set_ctrl_break(bool on) override { calls.push_back("set_ctrl_break " + std::to_string(on)); }
  std::string get_current_dir() override { return "C:\\"; }
  void change_dir(std::string_view path) override;
  bool set_dir_on_drive(std::string_view) override { return true; }
  uint16_t get_extended_error() override { return 0; }
  uint16_t find_first(std::string_view, uint8_t, FoundEntry&) override { return 18; }
  int64_t disk_free(uint8_t drive) override;
  int64_t disk_size(uint8_t drive) override;
  int open_for_reading(std::string_view, uint8_t) override { return -1; }
  uint32_t read_block(int, uint8_t*, uint32_t) override { return 0; }
  void close_file(int) override {}
  uint16_t file_status() override { return 0; }
  std::string get_env(std::string_view) override { return ""; }
  int param_count() override { return 0; }
  std::string param_text(int) override { return ""; }
  std::string host_path(std::string_view dos_path) override { return std::string(dos_path); }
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
