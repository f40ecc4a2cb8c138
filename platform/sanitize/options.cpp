// Linked into the sanitized build's programs only (ROVNODUKH_SANITIZE); ASAN_OPTIONS still
// overrides it.
//
// intercept_tls_get_addr=0: this runtime (GCC 12's) sizes each block of dynamic thread-local
// storage by a guess made for old C libraries. When a block starts 16 bytes past a 4 KB line, it
// takes the allocator's own chunk header in front of it for a TLS header, and at exit the leak
// checker scans the "range" it read there (it starts near address 0) and dies ("Tracer caught
// signal 11"). Where a block lands is chance: the count of earlier small allocations, down to
// the length of an environment variable. The GL driver's LLVM keeps such a block on the main
// thread. With interception off, nothing is lost on this C library: every other block is already
// guessed to be empty, and the blocks themselves are scanned as allocations the dynamic linker
// made.
extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier): the runtime's hook
    return "intercept_tls_get_addr=0";
}
