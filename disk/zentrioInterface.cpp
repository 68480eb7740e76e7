/*
 * Loads the driver library at run time and fills the entry-point variables, all of them or none.
 * One table pairs each exported name with a function that stores into the matching variable, and
 * both loading and clearing walk it. LoadDriverDLL must run before the first driver call and
 * UnloadDriverDLL after the last. LoadTried, DriverLoaded and DriverHandle record separately that
 * a load was attempted, that it succeeded and what there is to close.
 */
#include "disk/zentrioInterface.h"

#include <cstring>
#include <dlfcn.h>
#include <type_traits>

#include "disk/DiskChangeCounter.h"
#include "platform/vcl/FieldText.h"

bool DriverLoaded = false;
void* DriverHandle = nullptr;

// A variable added here also needs a row in Bindings; without one it stays null even after a
// successful load.
TA3kProc a3kaspiSetup = nullptr;
TA3kProc a3kaspiQuit = nullptr;
TA3kProc a3kNumAdapters = nullptr;
TA3kProc a3kNumA3kDisks = nullptr;
TA3kProc a3kclmInitialize = nullptr;
TA3kProc a3kpfsInitialize = nullptr;
TA3kProc a3kVmmInitialize = nullptr;
TA3kProc a3kMountAll = nullptr;
TA3kProc a3kUnMountAll = nullptr;
TA3kGetVolPath a3kgetVolPath = nullptr;
TA3kOpenDir a3kOpenDir = nullptr;
TA3kReadDirEnt a3kReadDirEnt = nullptr;
TA3kHandleProc a3kCloseDir = nullptr;
TA3kPathProc a3kMkDir = nullptr;
TA3kFOpen a3kFOpen = nullptr;
TA3kFOpen a3kFCreate = nullptr;
TA3kHandleProc a3kFClose = nullptr;
TA3kFRead a3kFRead = nullptr;
TA3kFWrite a3kFWrite = nullptr;
TA3kPathProc a3kFRm = nullptr;
TA3kFRename a3kFRename = nullptr;
TA3kHandleProc a3kGetFileSize = nullptr;
TA3kErrorText a3ksfsErrorText = nullptr;
TA3kPathProc a3kFlush = nullptr;
TA3kLocalToSfs a3kLocalToSfs = nullptr;

namespace {

// Whether LoadDriverDLL ran already; kept apart from DriverLoaded, since a load that failed
// is not tried again either.
bool LoadTried = false;

// The variables have different function types, so each row carries a setter taking a plain
// address, which lets one table hold them all.
struct Binding {
  const char* name;
  void (*bind)(void* address);  // stores the address, or clears the variable for null
};

// Instantiated once per variable. decltype(Var) is a reference type here, so the reference is
// stripped to get the pointer type for the cast.
template <auto& Var>
void Bind(void* address) {
  Var = reinterpret_cast<std::remove_reference_t<decltype(Var)>>(address);
}

// The entry points the program calls, in the library's binding order.
const Binding Bindings[] = {
    {"a3kaspiSetup", Bind<a3kaspiSetup>},       {"a3kaspiQuit", Bind<a3kaspiQuit>},
    {"a3kNumAdapters", Bind<a3kNumAdapters>},   {"a3kNumA3kDisks", Bind<a3kNumA3kDisks>},
    {"a3kclmInitialize", Bind<a3kclmInitialize>}, {"a3kpfsInitialize", Bind<a3kpfsInitialize>},
    {"a3kVmmInitialize", Bind<a3kVmmInitialize>}, {"a3kMountAll", Bind<a3kMountAll>},
    {"a3kUnMountAll", Bind<a3kUnMountAll>},     {"a3kgetVolPath", Bind<a3kgetVolPath>},
    {"a3kOpenDir", Bind<a3kOpenDir>},           {"a3kCloseDir", Bind<a3kCloseDir>},
    {"a3kMkDir", Bind<a3kMkDir>},               {"a3kFOpen", Bind<a3kFOpen>},
    {"a3kFCreate", Bind<a3kFCreate>},           {"a3kFClose", Bind<a3kFClose>},
    {"a3kReadDirEnt", Bind<a3kReadDirEnt>},     {"a3kFWrite", Bind<a3kFWrite>},
    {"a3kFRead", Bind<a3kFRead>},               {"a3kFRm", Bind<a3kFRm>},
    {"a3kFRename", Bind<a3kFRename>},           {"a3kGetFileSize", Bind<a3kGetFileSize>},
    {"a3ksfsErrorText", Bind<a3ksfsErrorText>}, {"a3kFlush", Bind<a3kFlush>},
    {"a3kLocalToSfs", Bind<a3kLocalToSfs>},
};

void ClearEntryPoints() {
  for (const Binding& b : Bindings) b.bind(nullptr);
}

}  // namespace

std::string DirEntryName(const DirEntry& entry) {
  // The driver puts the size and the attributes in the first 8 bytes; the name takes the remaining
  // 24.
  return vcl::FieldText(entry.Data + 8, 24);
}

void LoadDriverDLL() {
  if (LoadTried) return;
  // Set before the attempt, so that each early return below also counts as a try.
  LoadTried = true;
  // RTLD_NOW makes unresolved functions fail the load here instead of at a later call; RTLD_LOCAL
  // keeps the driver's symbols out of other libraries' lookups.
  DriverHandle = dlopen(DriverLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!DriverHandle) {
    DriverLoaded = false;
    return;
  }
  for (const Binding& b : Bindings) {
    void* address = dlsym(DriverHandle, b.name);
    if (!address) {
      // An incomplete library is as good as none.
      ClearEntryPoints();
      // Rows before the missing one were already bound, so they are cleared before the code they
      // point to is unloaded.
      dlclose(DriverHandle);
      DriverHandle = nullptr;
      DriverLoaded = false;
      return;
    }
    // The calls that change the disk go through the counter, so an operation can tell
    // whether it changed anything.
    b.bind(CountingEntryPoint(b.name, address));
  }
  DriverLoaded = true;
}

void UnloadDriverDLL() {
  // Covers a failed load as well as a second unload. LoadTried stays set, so LoadDriverDLL does
  // not load again after this.
  if (!DriverHandle) return;
  ClearEntryPoints();
  dlclose(DriverHandle);
  DriverHandle = nullptr;
}

void ForgetDriverBinding() {
  UnloadDriverDLL();
  // Both flags survive the unload: a set LoadTried would make the next load return at once, and
  // DriverLoaded would still report the old library.
  LoadTried = false;
  DriverLoaded = false;
}
