/* The driver library's own interface: the A3000 file-system calls that libzentrio.so
 * exports with C linkage, and the test harness exported beside them.
 * Paths are NUL-terminated 8-bit A3k paths: "H:S:P\VOLUME\TYPE\OBJECT". */
#ifndef ZENTRIO_H
#define ZENTRIO_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZENTRIO_API __attribute__((visibility("default")))
#else
#define ZENTRIO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes: every failure is one of these negative values. */
enum {
  ZERR_IO = -1,
  ZERR_NOENT = -2,
  ZERR_EXIST = -3,
  ZERR_INVAL = -4,
  ZERR_BADF = -5,
  ZERR_EOF = -6,
  ZERR_NOSPC = -7,
  ZERR_MFILE = -8,
  ZERR_NOTDIR = -9,
  ZERR_ISDIR = -10,
  ZERR_NOTEMPTY = -11,
  ZERR_ACCESS = -12,
  ZERR_BADARG = -13,
  ZERR_NOTMOUNTED = -14,
  ZERR_NOTREADY = -15,
  ZERR_ROFS = -16,
  ZERR_NOMEM = -17,
  ZERR_BUSY = -18,   /* the disk root is held by another process */
  ZERR_NOTREG = -19  /* a PC file to copy is not a regular file */
};

enum {
  ZENTRIO_MAX_OPEN_FILES = 16,
  ZENTRIO_MAX_OPEN_DIRS = 8,
  ZENTRIO_NAME_MAX = 24,      /* bytes of a name; a directory entry holds exactly this many */
  ZENTRIO_PATH_MAX = 255,     /* bytes of a whole A3k path */
  ZENTRIO_DIRENT_SIZE = 32,
  ZENTRIO_VOLNAME_SIZE = 64,  /* a3kgetVolPath's name buffer */
  ZENTRIO_VOLPATH_SIZE = 12   /* a3kgetVolPath's path buffer */
};

/* Directory entry filled by a3kReadDirEnt (ZENTRIO_DIRENT_SIZE bytes):
 *   0..3   size in bytes (little-endian; 0 for a directory)
 *   4..7   attributes (little-endian; ZENTRIO_ATTR_DIR for a directory)
 *   8..31  name, NUL-padded when shorter than 24 bytes */
#define ZENTRIO_ATTR_DIR 1

/* a3kaspiSetup takes an exclusive lock on the disk root for this process (ZERR_BUSY while
 * another process holds it); a3kaspiQuit, zentrioTestReset and the process's end release it. */
ZENTRIO_API int32_t a3kaspiSetup(void);
ZENTRIO_API int32_t a3kaspiQuit(void);
ZENTRIO_API int32_t a3kNumAdapters(void);
ZENTRIO_API int32_t a3kNumA3kDisks(void);
ZENTRIO_API int32_t a3kclmInitialize(void);
ZENTRIO_API int32_t a3kpfsInitialize(void);
ZENTRIO_API int32_t a3kVmmInitialize(void);
ZENTRIO_API int32_t a3kMountAll(void);
ZENTRIO_API int32_t a3kUnMountAll(void);
ZENTRIO_API int32_t a3kgetVolPath(int32_t index, char* name, char* path);
ZENTRIO_API int32_t a3kOpenDir(const char* path, int32_t flags);
ZENTRIO_API int32_t a3kReadDirEnt(int32_t handle, void* entry);
ZENTRIO_API int32_t a3kCloseDir(int32_t handle);
ZENTRIO_API int32_t a3kMkDir(const char* path);
ZENTRIO_API int32_t a3kFOpen(const char* path, int32_t mode, int32_t flags);
ZENTRIO_API int32_t a3kFCreate(const char* path, int32_t mode, int32_t type);
ZENTRIO_API int32_t a3kFClose(int32_t fd);
ZENTRIO_API int32_t a3kFRead(int32_t fd, void* buffer, int32_t count);
ZENTRIO_API int32_t a3kFWrite(int32_t fd, const void* buffer, int32_t count);
/* Removes a file, or a volume or type directory that is empty (else "directory not empty"). */
ZENTRIO_API int32_t a3kFRm(const char* path);
ZENTRIO_API int32_t a3kFRename(const char* old_path, const char* new_path);
ZENTRIO_API int32_t a3kGetFileSize(int32_t fd);
ZENTRIO_API const char* a3ksfsErrorText(int32_t code);
/* Makes durable what was written under the partition since its last flush: each file
 * written or created, each directory whose entries changed. A failed sync fails this flush
 * and every later one of the partition until that file is written anew or removed. */
ZENTRIO_API int32_t a3kFlush(const char* partition_path);
ZENTRIO_API int32_t a3kLocalToSfs(const char* local_path, const char* a3k_path, int32_t type);

/* Test harness. The program never binds these names. */

/* The nth call (1 = the next one) of the named entry point returns code without doing its
 * work (a3kFClose and a3kCloseDir still release the descriptor or handle). Returns 0, or
 * ZERR_BADARG for a name that is not an injectable entry point or nth < 1. */
ZENTRIO_API int32_t zentrioTestFailCall(const char* entry, int32_t nth, int32_t code);
/* Total bytes the disk may hold; writes past it fail with ZERR_NOSPC. Negative: no limit. */
ZENTRIO_API void zentrioTestSetCapacity(int64_t bytes);
/* Calls of the named entry point since the last reset; -1 for an unknown name. */
ZENTRIO_API int32_t zentrioTestCallCount(const char* entry);
/* The crash seam: ends the process as a crash would (SIGKILL: nothing flushed, closed or
 * released) at the start of the nth entry-point call from now, counting the calls of every
 * entry point, or right after the nth host write from now: each change the driver makes on
 * the host counts one (bytes written, a file created or truncated, a directory made, a
 * rename, a removal). 0: not on that count. */
ZENTRIO_API void zentrioTestCrashAt(int32_t nth_call, int32_t nth_write);
/* Entry-point calls (of all entry points) and host writes since the last reset. */
ZENTRIO_API int32_t zentrioTestCalls(void);
ZENTRIO_API int32_t zentrioTestHostWrites(void);
/* The paths the last a3kFlush synced, in its order: A3k paths, one a line ("0:5:0" for the
 * partition's own directory). Writes at most size - 1 bytes and a NUL; returns the length of
 * the whole text. */
ZENTRIO_API int32_t zentrioTestFlushedPaths(char* buffer, int32_t size);
/* The next fsync of the path (a file or directory) fails with the given negative code, as
 * the host's lost write would. Returns 0, or the path's resolution error, or ZERR_BADARG. */
ZENTRIO_API int32_t zentrioTestFailSync(const char* a3k_path, int32_t code);
/* The host path an A3k path names on the mounted disk, as zentrioTestFlushedPaths writes its
 * text: so tests need no copy of the driver's name mapping. Returns the whole length, or the
 * path's resolution error. */
ZENTRIO_API int32_t zentrioTestHostPath(const char* a3k_path, char* buffer, int32_t size);
ZENTRIO_API int32_t zentrioTestOpenFiles(void);
ZENTRIO_API int32_t zentrioTestOpenDirs(void);
/* Makes a partition (H:S:P) with the given name in the current disk root, making the root
 * when it is missing; it shows after the next a3kMountAll. Returns 0 or ZERR_BADARG. */
ZENTRIO_API int32_t zentrioTestMakePartition(const char* path, const char* name);
/* Back to the state at load: nothing set up or mounted, the disk root's lock, every
 * descriptor and directory handle released, rules, counts, crash points, capacity, pending
 * and failed syncs and the last flush's paths cleared. */
ZENTRIO_API void zentrioTestReset(void);

#ifdef __cplusplus
}
#endif

#endif
