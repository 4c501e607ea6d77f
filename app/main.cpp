// pwk: starts the program on this machine's terminal and file system.
#include <cstdio>

int main() {
  std::fputs("pwk: not built yet\n", stderr);
  return 0;
}
