/* A driver library that lacks one entry point the program calls (a3kLocalToSfs). Each load
 * leaves a line in the file named by $LACKING_DRIVER_LOG, so a test can count the loads. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* The constructor attribute runs this as the library is loaded, before its entry points can be
   called, so a load is counted even if the missing symbol then makes the program give the library
   up. Append mode adds a line per load instead of replacing the earlier ones. With the variable
   unset, or a log that cannot be opened, the load goes unrecorded and nothing else changes. */
__attribute__((constructor)) static void loaded(void) {
  const char* log = getenv("LACKING_DRIVER_LOG");
  FILE* f = log ? fopen(log, "a") : NULL;
  if (f) {
    fputs("loaded\n", f);
    fclose(f);
  }
}

#define STUB0(name) int32_t name(void) { return 0; }
STUB0(a3kaspiSetup)
STUB0(a3kaspiQuit)
STUB0(a3kNumAdapters)
STUB0(a3kNumA3kDisks)
STUB0(a3kclmInitialize)
STUB0(a3kpfsInitialize)
STUB0(a3kVmmInitialize)
STUB0(a3kMountAll)
STUB0(a3kUnMountAll)
int32_t a3kgetVolPath(int32_t i, char* n, char* p) { (void)i; (void)n; (void)p; return -1; }
/* The stubs that would hand out a handle or data return -1, while closing and flushing return 0,
   so a caller gets no descriptor from here. */
int32_t a3kOpenDir(const char* p, int32_t f) { (void)p; (void)f; return -1; }
int32_t a3kReadDirEnt(int32_t h, void* e) { (void)h; (void)e; return -1; }
int32_t a3kCloseDir(int32_t h) { (void)h; return 0; }
int32_t a3kMkDir(const char* p) { (void)p; return -1; }
int32_t a3kFOpen(const char* p, int32_t m, int32_t f) { (void)p; (void)m; (void)f; return -1; }
int32_t a3kFCreate(const char* p, int32_t m, int32_t t) { (void)p; (void)m; (void)t; return -1; }
int32_t a3kFClose(int32_t fd) { (void)fd; return 0; }
int32_t a3kFRead(int32_t fd, void* b, int32_t n) { (void)fd; (void)b; (void)n; return -1; }
int32_t a3kFWrite(int32_t fd, const void* b, int32_t n) { (void)fd; (void)b; (void)n; return -1; }
int32_t a3kFRm(const char* p) { (void)p; return -1; }
int32_t a3kFRename(const char* a, const char* b) { (void)a; (void)b; return -1; }
int32_t a3kGetFileSize(int32_t fd) { (void)fd; return -1; }
const char* a3ksfsErrorText(int32_t c) { (void)c; return "stub"; }
int32_t a3kFlush(const char* p) { (void)p; return 0; }
