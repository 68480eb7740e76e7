// The count of driver calls that changed the disk: each kind of change counts once when it
// succeeds; reads, listings, failed calls and the commit count nothing.
#include <gtest/gtest.h>

#include <functional>

#include "disk/DiskChangeCounter.h"
#include "disk/zentrioInterface.h"
#include "tests/support/TestDisk.h"

namespace {

// At namespace scope, so that the lambdas below can use it without a capture.
const std::string V = "0:5:0\\VOL             ";

// The rows form one sequence and depend on each other: B is created, written and closed before it
// is renamed to C, and C is removed before the row that removes it in vain. Moving or dropping a
// row changes what later ones find.
TEST(DiskChangeCounter, CountsExactlyTheCallsThatChangedTheDisk) {
  testsupport::TestDisk disk;
  testsupport::TempDir pc;
  testsupport::WriteHostFile(pc / "in.bin", "pc bytes");
  ASSERT_EQ(a3kaspiSetup(), 0);
  ASSERT_EQ(a3kVmmInitialize(), 0);
  ASSERT_TRUE(testsupport::MakeVolume("0:5:0", "VOL             "));
  ASSERT_TRUE(testsupport::PutA3kFile(V + "\\SBNK\\A", "old"));
  const std::string local = pc / "in.bin";
  // Shared by the lambdas through their reference captures: a row that creates or opens a file
  // stores the descriptor that the following write, read and close rows use.
  int32_t fd = -1;
  struct Case {
    const char* label;
    // A callable rather than a result, so that the driver call runs between the two readings of
    // the counter and not while the table is being built.
    std::function<int32_t()> call;
    bool counts;
  } cases[] = {
      {"directory made", [] { return a3kMkDir((V + "\\SEQU").c_str()); }, true},
      {"directory that exists", [] { return a3kMkDir((V + "\\SEQU").c_str()); }, false},
      {"file created", [&] { return fd = a3kFCreate((V + "\\SBNK\\B").c_str(), 1, A3kCreateType); }, true},
      {"bytes written", [&] { return a3kFWrite(fd, "data", 4); }, true},
      {"nothing written", [&] { return a3kFWrite(fd, "", 0); }, false},
      {"closed", [&] { return a3kFClose(fd); }, false},
      {"opened for reading", [&] { return fd = a3kFOpen((V + "\\SBNK\\A").c_str(), 0, 0); }, false},
      {"read", [&] { char b[4]; return a3kFRead(fd, b, 3); }, false},
      {"write to a bad descriptor", [] { return a3kFWrite(999, "x", 1); }, false},
      {"closed after reading", [&] { return a3kFClose(fd); }, false},
      {"opened for writing (emptied)", [&] { return fd = a3kFOpen((V + "\\SBNK\\A").c_str(), 1, 0); }, true},
      {"closed after writing", [&] { return a3kFClose(fd); }, false},
      {"missing file opened", [] { return a3kFOpen((V + "\\SBNK\\NONE").c_str(), 1, 0); }, false},
      {"renamed", [] { return a3kFRename((V + "\\SBNK\\B").c_str(), (V + "\\SBNK\\C").c_str()); }, true},
      {"missing file renamed", [] { return a3kFRename((V + "\\SBNK\\B").c_str(), (V + "\\SBNK\\D").c_str()); }, false},
      {"removed", [] { return a3kFRm((V + "\\SBNK\\C").c_str()); }, true},
      {"missing file removed", [] { return a3kFRm((V + "\\SBNK\\C").c_str()); }, false},
      {"PC file copied in",
       [&] { return a3kLocalToSfs(local.c_str(), (V + "\\SMPL\\W").c_str(), A3kCreateType); }, true},
      {"missing PC file",
       [&] { return a3kLocalToSfs((local + "x").c_str(), (V + "\\SMPL\\X").c_str(), A3kCreateType); }, false},
      {"committed", [] { return a3kFlush("0:5:0"); }, false},
      {"listed", [] { const int32_t h = a3kOpenDir(V.c_str(), 0); return h < 0 ? h : a3kCloseDir(h); }, false},
  };
  for (const Case& c : cases) {
    // Only the difference is checked, because the preparations above have already moved the
    // counter. Creating B and writing 4 bytes add 1 each; the write of 0 bytes and the close add
    // nothing.
    const uint64_t before = DiskChangeCount();
    const int32_t r = c.call();
    EXPECT_EQ(DiskChangeCount() - before, c.counts ? 1u : 0u) << c.label << " (result " << r << ")";
  }

  // A call the driver fails counts nothing, whatever it is.
  ASSERT_EQ(testsupport::DriverHarness::Get().FailCall("a3kFCreate", 1, -7), 0);
  // The path is a new one in an existing directory, so the call fails only because the harness was
  // told to fail it.
  const uint64_t before = DiskChangeCount();
  EXPECT_LT(a3kFCreate((V + "\\SBNK\\E").c_str(), 1, A3kCreateType), 0);
  EXPECT_EQ(DiskChangeCount(), before);
  // Covers the whole test: each descriptor opened in the table has its closing row, and the failed
  // creation must leave none behind.
  EXPECT_EQ(testsupport::DriverHarness::Get().OpenFiles(), 0);
}

}  // namespace
