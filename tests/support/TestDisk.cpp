/*
 * Sets up a driver disk for a test and offers shortcuts for filling and reading it. The harness
 * functions are looked up once, in the library the program itself has loaded, so they act on the
 * same copy as the program's calls. A TestDisk comes first: it points ZENTRIO_DISK at its own
 * directory, binds the driver again if its handle is gone, resets the harness and makes the
 * partitions. MakeVolume then mounts and makes directories, and the file helpers work inside those
 * through ordinary driver calls. FakeSystem separately replaces the clock and the random numbers.
 */
#include "tests/support/TestDisk.h"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

#include "disk/zentrioInterface.h"
#include "tests/support/WidgetEvents.h"

namespace testsupport {

namespace {
template <typename T>
void Resolve(void* lib, const char* name, T& out) {
  out = reinterpret_cast<T>(dlsym(lib, name));
  if (!out) throw std::runtime_error(std::string("driver harness lacks ") + name);
}
}  // namespace

DriverHarness& DriverHarness::Get() {
  // Should the lookup throw, the static stays uninitialised and the next Get tries again, so a
  // half-filled harness is never handed out.
  static DriverHarness h = [] {
    LoadDriverDLL();
    if (!DriverLoaded) throw std::runtime_error("the driver library cannot be loaded");
    // RTLD_NOLOAD yields a handle only to a library already in memory, never a second copy. The
    // reference is not given back, which keeps the resolved pointers valid after the program
    // closes its own handle.
    void* lib = dlopen(DriverLibraryName, RTLD_NOW | RTLD_NOLOAD);
    DriverHarness d{};
    Resolve(lib, "zentrioTestFailCall", d.FailCall);
    Resolve(lib, "zentrioTestSetCapacity", d.SetCapacity);
    Resolve(lib, "zentrioTestCallCount", d.CallCount);
    Resolve(lib, "zentrioTestOpenFiles", d.OpenFiles);
    Resolve(lib, "zentrioTestOpenDirs", d.OpenDirs);
    Resolve(lib, "zentrioTestReset", d.Reset);
    Resolve(lib, "zentrioTestMakePartition", d.MakePartition);
    Resolve(lib, "zentrioTestCrashAt", d.CrashAt);
    Resolve(lib, "zentrioTestCalls", d.Calls);
    Resolve(lib, "zentrioTestHostWrites", d.HostWrites);
    Resolve(lib, "zentrioTestFlushedPaths", d.FlushedPaths);
    Resolve(lib, "zentrioTestFailSync", d.FailSync);
    Resolve(lib, "zentrioTestHostPath", d.HostPathOf);
    return d;
  }();
  return h;
}

std::string DriverHarness::HostPath(const std::string& a3k) {
  DriverHarness& h = Get();
  // The first call only asks for the length, without the terminator: for 5 the buffer gets 6 bytes
  // and is then cut back to 5. A negative length gives an empty path.
  const int32_t n = h.HostPathOf(a3k.c_str(), nullptr, 0);
  if (n < 0) return "";
  std::string text(static_cast<size_t>(n) + 1, '\0');
  text.resize(static_cast<size_t>(h.HostPathOf(a3k.c_str(), text.data(), n + 1)));
  return text;
}

std::vector<std::string> DriverHarness::LastFlushed() {
  DriverHarness& h = Get();
  std::string text(static_cast<size_t>(std::max(h.FlushedPaths(nullptr, 0), 0)) + 1, '\0');
  text.resize(static_cast<size_t>(std::max(h.FlushedPaths(text.data(), static_cast<int32_t>(text.size())), 0)));
  std::vector<std::string> paths;
  // Splits at newlines: "a\nb" gives "a" from 0 to 1, then "b" from 2 to 3, and start 4 ends the
  // loop. A trailing newline adds no empty entry.
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

const std::vector<std::string>& DriverHarness::FailableEntryPoints() {
  static const std::vector<std::string> names = {
      "a3kaspiSetup", "a3kaspiQuit",  "a3kNumAdapters", "a3kNumA3kDisks", "a3kclmInitialize", "a3kpfsInitialize",
      "a3kVmmInitialize", "a3kMountAll", "a3kUnMountAll", "a3kgetVolPath", "a3kOpenDir", "a3kReadDirEnt",
      "a3kCloseDir", "a3kMkDir", "a3kFOpen", "a3kFCreate", "a3kFClose", "a3kFRead", "a3kFWrite", "a3kFRm",
      "a3kFRename", "a3kGetFileSize", "a3kFlush", "a3kLocalToSfs"};
  return names;
}

void BindDriverAgain() {
  // A driver that was never loaded is left to DriverHarness::Get, and one whose handle is still
  // held needs nothing.
  if (!DriverLoaded || DriverHandle) return;
  ForgetDriverBinding();
  LoadDriverDLL();
  if (!DriverLoaded) throw std::runtime_error("the driver library cannot be loaded again");
}

// Each initialiser reads the member before it, so dir_, root_ and env_ must be declared in that
// order. The variable is then set before the body makes its first driver call.
TestDisk::TestDisk(const std::vector<PartitionSpec>& partitions)
    : root_(dir_ / "disk"), env_("ZENTRIO_DISK", root_) {
  BindDriverAgain();
  DriverHarness& h = DriverHarness::Get();
  h.Reset();
  for (const PartitionSpec& p : partitions)
    if (h.MakePartition(p.path.c_str(), p.name.c_str()) != 0)
      throw std::runtime_error("cannot make partition " + p.path);
}

bool PutA3kFile(const std::string& path, const std::string& bytes) {
  int32_t fd = a3kFCreate(path.c_str(), 1, A3kCreateType);
  if (fd < 0) return false;
  // An empty file needs no write; creating it is enough. A short write counts as failure, and the
  // descriptor is closed either way.
  bool ok = bytes.empty() ||
            a3kFWrite(fd, bytes.data(), static_cast<int32_t>(bytes.size())) == static_cast<int32_t>(bytes.size());
  a3kFClose(fd);
  return ok;
}

std::string GetA3kFile(const std::string& path) {
  int32_t fd = a3kFOpen(path.c_str(), 0, 0);
  // A marker rather than "", so that a file that cannot be opened differs from an empty one.
  if (fd < 0) return "<missing>";
  std::string out;
  char buf[4096];
  for (int32_t n; (n = a3kFRead(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  a3kFClose(fd);
  return out;
}

bool MakeVolume(const std::string& partition, const std::string& name, const std::vector<std::string>& types) {
  if (a3kMountAll() < 0) return false;
  bool ok = a3kMkDir((partition + "\\" + name).c_str()) == 0;
  // The call stands before `&& ok`, so the remaining types are still made after one has failed.
  for (const std::string& t : types) ok = a3kMkDir((partition + "\\" + name + "\\" + t).c_str()) == 0 && ok;
  return ok;
}

// Longer names come back uncut; the size test also keeps the unsigned subtraction from wrapping.
std::string Pad16(const std::string& name) { return name.size() >= 16 ? name : name + std::string(16 - name.size(), ' '); }

std::string ProgramFileBytes(const std::string& name8, const std::vector<std::string>& banks, int count) {
  // A 288-byte header and 56 bytes for each bank: two banks start at 288 and 344 and make 400
  // bytes.
  std::string b(288 + 56 * banks.size(), '\0');
  b.replace(0, 16, "FSFSDEV3SPLXPROG");
  b.replace(120, std::min<size_t>(8, name8.size()), name8.substr(0, 8));
  // A negative count means the real number of banks; another value lets the header disagree with
  // the banks that follow. It is stored high byte first, so 300 becomes 0x01 0x2C.
  auto n = static_cast<uint16_t>(count < 0 ? banks.size() : static_cast<size_t>(count));
  b[150] = static_cast<char>(n >> 8);
  b[151] = static_cast<char>(n & 0xFF);
  for (size_t i = 0; i < banks.size(); ++i) b.replace(288 + 56 * i, std::min<size_t>(16, banks[i].size()), banks[i]);
  return b;
}

QApplication& App() {
  EnsureQApplication();
  return *qApp;
}

// The clock starts at a fixed moment, so that results showing the time can be compared exactly.
FakeSystem::FakeSystem() : now(QDateTime(QDate(2026, 12, 21), QTime(17, 30, 5))) { vcl::SetSystemSeam(this); }
FakeSystem::~FakeSystem() { vcl::SetSystemSeam(nullptr); }

// The argument is ignored, so `draws` must hold values that suit the caller. Once they are used up
// each further draw is 0: {3, 1} gives 3, 1, 0, 0.
int32_t FakeSystem::Random(int32_t) { return next_ < draws.size() ? draws[next_++] : 0; }

}  // namespace testsupport
