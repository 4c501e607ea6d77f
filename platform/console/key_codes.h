// The codes of the keys the program asks for by name, as the console delivers them.
#pragma once

#include <cstdint>

namespace pwk {

// CTRL-C and Ctrl-Break both give kCtrlC.
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;

}  // namespace pwk
