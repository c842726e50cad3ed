// Linked into each window test executable (not into the shared helpers, which other test
// suites link beside their own suppressions).
//
// Fontconfig keeps its caches until the process ends and Qt never asks it to free them;
// LeakSanitizer would report them after every window test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
