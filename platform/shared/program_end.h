// The end of the program, which both rooms of the platform may bring about: the DOS services
// when the program asks to end, the console when the keyboard input has ended.
#pragma once

namespace pwk {

// Thrown by end_program and caught where the program was started (main, or a test's run).
struct ProgramEnd {
  int code;
};

[[noreturn]] inline void end_program(int code) {
  throw ProgramEnd{code};
}

}  // namespace pwk
