// The zentrio-disk tool, run as a user would run it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/LockHolder.h"
#include "tests/support/TempDir.h"

namespace {

struct Result {
  int status;
  std::string out;
};

// `prefix` runs before the tool, as a command that ends by running the rest of its arguments.
Result Tool(const std::string& root, const std::string& args, const std::string& prefix = "") {
  std::string cmd = prefix + std::string(ZENTRIO_DISK_TOOL) + " --root '" + root + "' " + args + " 2>&1";
  Result r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

// Runs the tool in a mount namespace of its own in which `root` is bound read-only onto itself,
// as a write-protected disk; the bind ends with the tool, whatever becomes of the test.
std::string ReadOnlyRoot(const std::string& root) {
  return "unshare --mount --propagation private sh -c "
         "'mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"' '" +
         root + "' ";
}

}  // namespace

TEST(ZentrioDiskTool, InitPutListGet) {
  testsupport::TempDir tmp;
  const std::string root = tmp / "disk";
  ASSERT_EQ(Tool(root, "init 0:5:0='MY DISK' 0:5:1").status, 0);
  EXPECT_EQ(Tool(root, "ls").out, "0:5:0 MY DISK\n0:5:1 A3000 DISK\n");

  ASSERT_EQ(Tool(root, "mkdir '0:5:0\\VOL             '").status, 0);
  ASSERT_EQ(Tool(root, "mkdir '0:5:0\\VOL             \\SMPL'").status, 0);
  // The length is given because the data holds a zero byte: without it the string would end after
  // "wave", at 4 bytes instead of the 9 that the listing must show.
  testsupport::WriteHostFile(tmp / "in.bin", std::string("wave\0data", 9));
  ASSERT_EQ(Tool(root, "put '" + tmp / "in.bin" + "' '0:5:0\\VOL             \\SMPL\\WAVE 1          '").status, 0);
  EXPECT_EQ(Tool(root, "ls '0:5:0\\VOL             \\SMPL'").out,
            "d          0 [.]\nd          0 [..]\n-          9 [WAVE 1          ]\n");
  EXPECT_EQ(Tool(root, "ls '0:5:0'").out,
            "d          0 [.]\nd          0 [..]\nd          0 [VOL             ]\n"
            "-          0 [sfserram]\n-          0 [sfserrlog]\n");
  ASSERT_EQ(Tool(root, "get '0:5:0\\VOL             \\SMPL\\WAVE 1          ' '" + tmp / "out.bin" + "'").status, 0);
  EXPECT_EQ(testsupport::ReadHostFile(tmp / "out.bin"), std::string("wave\0data", 9));

  Result missing = Tool(root, "get '0:5:0\\VOL             \\SMPL\\NONE' '" + tmp / "none.bin" + "'");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.out.find("no such file or directory"), std::string::npos) << missing.out;
  // A failed get must not leave an empty or partial host file behind.
  EXPECT_FALSE(std::filesystem::exists(tmp / "none.bin"));
  EXPECT_NE(Tool(root, "init 0:5").status, 0);
  EXPECT_NE(Tool(root, "frobnicate").status, 0);
}

TEST(ZentrioDiskTool, RefusesADiskThatAnotherProgramHolds) {
  testsupport::TempDir tmp;
  const std::string root = tmp / "disk";
  ASSERT_EQ(Tool(root, "init 0:5:0=MINE").status, 0);
  testsupport::WriteHostFile(tmp / "in.bin", "data");
  {
    // The helper holds the root only within this block. The listings after it need the lock to be
    // free again, and they show whether a refused command wrote something before it failed: the
    // name would be THEIRS, or VOL would appear in the partition.
    testsupport::LockHolder program(root);
    ASSERT_EQ(program.Reply(), "no error");
    for (const std::string& args : {std::string("init 0:5:0=THEIRS"), std::string("mkdir '0:5:0\\VOL'"),
                                    "put '" + tmp / "in.bin" + "' '0:5:0\\VOL\\X'"}) {
      Result r = Tool(root, args);
      EXPECT_NE(r.status, 0) << args;
      EXPECT_NE(r.out.find("disk in use by another program"), std::string::npos) << args << ": " << r.out;
    }
  }
  EXPECT_EQ(Tool(root, "ls").out, "0:5:0 MINE\n") << "nothing was written";
  EXPECT_EQ(Tool(root, "ls '0:5:0'").out, "d          0 [.]\nd          0 [..]\n-          0 [sfserram]\n-          0 [sfserrlog]\n");
}

TEST(ZentrioDiskTool, WriteProtectedDiskOpensForReadingAndRefusesWrites) {
  testsupport::TempDir tmp;
  const std::string made = tmp / "made";
  const std::string vol = "'0:5:0\\VOL             ";
  ASSERT_EQ(Tool(made, "init 0:5:0=MINE").status, 0);
  ASSERT_EQ(Tool(made, "mkdir " + vol + "'").status, 0);
  testsupport::WriteHostFile(tmp / "in.bin", "data");
  ASSERT_EQ(Tool(made, "put '" + tmp / "in.bin" + "' " + vol + "\\OLD'").status, 0);
  // The disk's partitions copied onto write-protected media: the root holds nothing else.
  const std::string root = tmp / "disk";
  std::filesystem::create_directory(root);
  std::filesystem::copy(made + "/0:5:0", root + "/0:5:0", std::filesystem::copy_options::recursive);
  const std::vector<std::string> before = testsupport::HostTree(root);
  const std::string ro = ReadOnlyRoot(root);
  if (std::system((ro + "true").c_str()) != 0) GTEST_SKIP() << "no mount namespace for a read-only bind here";

  EXPECT_EQ(Tool(root, "ls", ro).out, "0:5:0 MINE\n") << "the lock writes nothing into the root";
  Result got = Tool(root, "get " + vol + "\\OLD' '" + tmp / "out.bin" + "'", ro);
  EXPECT_EQ(got.status, 0) << got.out;
  EXPECT_EQ(testsupport::ReadHostFile(tmp / "out.bin"), "data");
  for (const std::string& args :
       {"put '" + tmp / "in.bin" + "' " + vol + "\\NEW'", std::string("mkdir '0:5:0\\OTHER'")}) {
    Result r = Tool(root, args, ro);
    EXPECT_NE(r.status, 0) << args;
    EXPECT_NE(r.out.find("disk is write-protected"), std::string::npos) << args << ": " << r.out;
  }
  EXPECT_EQ(testsupport::HostTree(root), before) << "nothing was written";
}
