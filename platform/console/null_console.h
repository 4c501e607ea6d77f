// The console when there is no screen: nothing is shown, no key ever arrives, no time passes.
#pragma once

#include "platform/console/console_backend.h"

namespace pwk {

class NullConsole : public ConsoleBackend {
 public:
  void present(const ScreenImage&) override {}
  bool key_ready() override { return false; }
  // Nothing reads the keyboard when there is no screen; should something ask, the input has
  // ended.
  std::optional<uint8_t> next_code() override { return std::nullopt; }
  bool take_ctrl_c() override { return false; }
  void pause(uint16_t) override {}
  void tone_on(uint16_t) override {}
  void tone_off() override {}
  void bell() override {}
  void set_break_check(bool) override {}
  uint16_t equipment_list() override { return 0x0020; }
};

}  // namespace pwk
