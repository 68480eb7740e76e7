// Binding of the sampler's file-system driver library, loaded by name at start.
// Every disk operation of the program calls the driver through the entry-point variables
// below; they are empty until LoadDriverDLL has bound a complete library.
#pragma once

#include <cstdint>
#include <string>

// The driver's file name on this platform, found through the program's RUNPATH ($ORIGIN)
// and then the system's library search.
inline constexpr const char* DriverLibraryName = "libzentrio.so";

// The constant the writers pass to a3kFCreate and a3kLocalToSfs.
inline constexpr int32_t A3kCreateType = 0x1E000000;

// The driver's results that the program tells apart from other errors: the end of a
// directory listing, a name that exists already and a name that is not there.
inline constexpr int32_t A3kEndOfFile = -6;
inline constexpr int32_t A3kNameExists = -3;
inline constexpr int32_t A3kNoSuchFile = -2;
// A write the driver took only in part ran out of room.
inline constexpr int32_t A3kDiskFull = -7;
// A path that goes through a file as if it were a directory.
inline constexpr int32_t A3kNotADirectory = -9;

// A directory entry as a3kReadDirEnt fills it; only the name (bytes 8..31) is used.
struct DirEntry {
  unsigned char Data[32];
};
// The entry's name, up to its first NUL byte or all 24 characters.
std::string DirEntryName(const DirEntry& entry);

// Signatures of the entry points, as the library exports them with C linkage.
using TA3kProc = int32_t (*)();
using TA3kGetVolPath = int32_t (*)(int32_t index, char* name, char* path);
using TA3kOpenDir = int32_t (*)(const char* path, int32_t flags);
using TA3kReadDirEnt = int32_t (*)(int32_t handle, void* entry);
using TA3kHandleProc = int32_t (*)(int32_t handle);
using TA3kPathProc = int32_t (*)(const char* path);
using TA3kFOpen = int32_t (*)(const char* path, int32_t mode, int32_t flags);
using TA3kFRead = int32_t (*)(int32_t fd, void* buffer, int32_t count);
using TA3kFWrite = int32_t (*)(int32_t fd, const void* buffer, int32_t count);
using TA3kFRename = int32_t (*)(const char* old_path, const char* new_path);
using TA3kErrorText = const char* (*)(int32_t code);
using TA3kLocalToSfs = int32_t (*)(const char* local_path, const char* a3k_path, int32_t type);

// True once a complete library was loaded; never reset during a run.
extern bool DriverLoaded;
// What the library load returned (null when it failed); handed to the unload at close.
extern void* DriverHandle;

extern TA3kProc a3kaspiSetup;
extern TA3kProc a3kaspiQuit;
extern TA3kProc a3kNumAdapters;
extern TA3kProc a3kNumA3kDisks;
extern TA3kProc a3kclmInitialize;
extern TA3kProc a3kpfsInitialize;
extern TA3kProc a3kVmmInitialize;
extern TA3kProc a3kMountAll;
extern TA3kProc a3kUnMountAll;
extern TA3kGetVolPath a3kgetVolPath;
extern TA3kOpenDir a3kOpenDir;
extern TA3kReadDirEnt a3kReadDirEnt;
extern TA3kHandleProc a3kCloseDir;
extern TA3kPathProc a3kMkDir;
extern TA3kFOpen a3kFOpen;
extern TA3kFOpen a3kFCreate;
extern TA3kHandleProc a3kFClose;
extern TA3kFRead a3kFRead;
extern TA3kFWrite a3kFWrite;
extern TA3kPathProc a3kFRm;
extern TA3kFRename a3kFRename;
extern TA3kHandleProc a3kGetFileSize;
extern TA3kErrorText a3ksfsErrorText;
extern TA3kPathProc a3kFlush;
extern TA3kLocalToSfs a3kLocalToSfs;

// Loads and binds the library once per run; the caller then tests DriverLoaded. A library
// that lacks any entry point the program calls is unloaded again and counts as not loaded,
// so no empty entry point can ever be called. Later calls do nothing, whatever the first found.
void LoadDriverDLL();

// Unloads the library at close, after the last driver call. The entry points are emptied;
// DriverLoaded stays as it was, since the program ends right after.
void UnloadDriverDLL();

// Forgets the binding, unloading the library if it is still loaded, so that the next
// LoadDriverDLL binds afresh. The program never calls it: it is for a test process that
// opens and closes many main windows, each closing as the last act of a run.
void ForgetDriverBinding();
