// What LeakSanitizer passes over in the builds it checks, compiled into the test binary and the
// fuzz targets.
//
// libvhdi 20210425 leaks an entry of a VHDX's metadata table (24 bytes) when it refuses a
// damaged table; that is the library's, once for each image it refuses, and no fault of pwk's.
// A leak of pwk's own code is reported as ever.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvhdi.so\n";
}
