#include "tests/support/TestDisk.h"

#include <dlfcn.h>

#include <stdexcept>

#include "disk/zentrioInterface.h"

namespace testsupport {

namespace {
template <typename T>
void Resolve(void* lib, const char* name, T& out) {
  out = reinterpret_cast<T>(dlsym(lib, name));
  if (!out) throw std::runtime_error(std::string("driver harness lacks ") + name);
}
}  // namespace

DriverHarness& DriverHarness::Get() {
  static DriverHarness h = [] {
    LoadDriverDLL();
    if (!DriverLoaded) throw std::runtime_error("the driver library cannot be loaded");
    void* lib = dlopen(DriverLibraryName, RTLD_NOW | RTLD_NOLOAD);
    DriverHarness d{};
    Resolve(lib, "zentrioTestFailCall", d.FailCall);
    Resolve(lib, "zentrioTestSetCapacity", d.SetCapacity);
    Resolve(lib, "zentrioTestCallCount", d.CallCount);
    Resolve(lib, "zentrioTestOpenFiles", d.OpenFiles);
    Resolve(lib, "zentrioTestOpenDirs", d.OpenDirs);
    Resolve(lib, "zentrioTestReset", d.Reset);
    Resolve(lib, "zentrioTestMakePartition", d.MakePartition);
    return d;
  }();
  return h;
}

TestDisk::TestDisk(const std::vector<PartitionSpec>& partitions)
    : root_(dir_ / "disk"), env_("ZENTRIO_DISK", root_) {
  DriverHarness& h = DriverHarness::Get();
  h.Reset();
  for (const PartitionSpec& p : partitions)
    if (h.MakePartition(p.path.c_str(), p.name.c_str()) != 0)
      throw std::runtime_error("cannot make partition " + p.path);
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "brimvale-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

FakeSystem::FakeSystem() : now(QDateTime(QDate(2026, 12, 21), QTime(17, 30, 5))) { vcl::SetSystemSeam(this); }
FakeSystem::~FakeSystem() { vcl::SetSystemSeam(nullptr); }

int32_t FakeSystem::Random(int32_t) { return next_ < draws.size() ? draws[next_++] : 0; }

}  // namespace testsupport
