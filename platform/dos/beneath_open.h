// Opening host paths beneath a directory descriptor: never above it, never through a magic
// link, and through symbolic links only where the caller allows it and only while they stay
// beneath it.
#pragma once

namespace pwk {

enum class Links {
  kRefused,          // no component may be a symbolic link
  kFollowedBeneath,  // links are followed while they resolve beneath the directory
};

// Opens `path`, relative and "/"-separated, beneath the directory open at `dir_fd`, with the
// open flags `flags` (O_CLOEXEC is added). An empty path opens the directory itself. On
// failure -1 and errno: ELOOP for a link where links are refused, EXDEV for a link that leads
// out (it climbs above `dir_fd`, or its target is absolute). An open that a signal interrupts
// is made again. Uses openat2 where the kernel has it, and else walks the path one component at
// a time without following any link by itself. With openat2, or for a single name, it
// allocates nothing, so that a reading thread may call it whatever memory is left.
int open_beneath(int dir_fd, const char* path, int flags, Links links);

// Makes open_beneath walk component by component even where openat2 is there, so that the
// tests can try both ways on one kernel. False puts openat2 back where the kernel has it.
void use_component_walk(bool on);

}  // namespace pwk
