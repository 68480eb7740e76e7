#include "disk/DiskChangeCounter.h"

#include <atomic>
#include <cstring>

#include "disk/zentrioInterface.h"

namespace {

std::atomic<uint64_t> Changes{0};

int32_t Counted(int32_t result, bool changed) {
  if (changed) Changes.fetch_add(1, std::memory_order_relaxed);
  return result;
}

TA3kPathProc RealMkDir = nullptr;
TA3kFOpen RealFOpen = nullptr;
TA3kFOpen RealFCreate = nullptr;
TA3kFWrite RealFWrite = nullptr;
TA3kPathProc RealFRm = nullptr;
TA3kFRename RealFRename = nullptr;
TA3kLocalToSfs RealLocalToSfs = nullptr;

int32_t MkDir(const char* path) {
  const int32_t r = RealMkDir(path);
  return Counted(r, r >= 0);
}
int32_t FOpen(const char* path, int32_t mode, int32_t flags) {
  const int32_t r = RealFOpen(path, mode, flags);
  return Counted(r, r >= 0 && mode == 1);  // mode 1 writes: the file is emptied
}
int32_t FCreate(const char* path, int32_t mode, int32_t type) {
  const int32_t r = RealFCreate(path, mode, type);
  return Counted(r, r >= 0);
}
int32_t FWrite(int32_t fd, const void* buffer, int32_t count) {
  const int32_t r = RealFWrite(fd, buffer, count);
  return Counted(r, r > 0);
}
int32_t FRm(const char* path) {
  const int32_t r = RealFRm(path);
  return Counted(r, r >= 0);
}
int32_t FRename(const char* old_path, const char* new_path) {
  const int32_t r = RealFRename(old_path, new_path);
  return Counted(r, r >= 0);
}
int32_t LocalToSfs(const char* local_path, const char* a3k_path, int32_t type) {
  const int32_t r = RealLocalToSfs(local_path, a3k_path, type);
  return Counted(r, r >= 0);
}

template <typename F>
void* Stand(F& real, F stand_in, void* address) {
  real = reinterpret_cast<F>(address);
  return reinterpret_cast<void*>(stand_in);
}

}  // namespace

uint64_t DiskChangeCount() { return Changes.load(std::memory_order_relaxed); }

void* CountingEntryPoint(const char* name, void* address) {
  if (!address) return nullptr;
  if (std::strcmp(name, "a3kMkDir") == 0) return Stand(RealMkDir, &MkDir, address);
  if (std::strcmp(name, "a3kFOpen") == 0) return Stand(RealFOpen, &FOpen, address);
  if (std::strcmp(name, "a3kFCreate") == 0) return Stand(RealFCreate, &FCreate, address);
  if (std::strcmp(name, "a3kFWrite") == 0) return Stand(RealFWrite, &FWrite, address);
  if (std::strcmp(name, "a3kFRm") == 0) return Stand(RealFRm, &FRm, address);
  if (std::strcmp(name, "a3kFRename") == 0) return Stand(RealFRename, &FRename, address);
  if (std::strcmp(name, "a3kLocalToSfs") == 0) return Stand(RealLocalToSfs, &LocalToSfs, address);
  return address;
}
