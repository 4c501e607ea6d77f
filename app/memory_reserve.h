// The room that telling of memory that has run out needs. The C++ runtime takes the exception
// that tells of a failed allocation from the heap, and when the heap has nothing left, from a
// pool of its own that it takes as the program starts: a limit of memory that leaves it without
// that pool would leave the first failed allocation no way out but an abort.
#pragma once

namespace pwk {

// Takes a reserve from the heap, and has the first allocation that fails give it back before
// the failure is thrown, so that the exception can be had. False when not even the reserve can
// be had: memory has run out already.
bool hold_memory_reserve();

}  // namespace pwk
