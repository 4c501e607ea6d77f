// What ThreadSanitizer passes over in the builds it checks, compiled into each of their programs.
//
// Reading threads each have a table of descriptors of their own, while ThreadSanitizer keeps one
// table for the whole process: to it, a number closed in one table and used in another is a race
// on that descriptor. These entries pass over such reports by the call on a descriptor at the
// top of a stack; a race on memory is reported as ever.

extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions() {
  return "race_top:^__interceptor_close$\n";
}
