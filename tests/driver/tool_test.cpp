// The zentrio-disk tool, run as a user would run it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/LockHolder.h"
#include "tests/support/TempDir.h"

namespace {

struct Result {
  int status;
  std::string out;
};

// Runs the tool through the shell and returns its exit state and what it printed. Error output is
// merged into the same pipe, so callers can search out for messages. Single quotes keep
// backslashes and padding spaces as they are, which means that root itself must not contain a
// single quote.
Result Tool(const std::string& root, const std::string& args) {
  std::string cmd = std::string(ZENTRIO_DISK_TOOL) + " --root '" + root + "' " + args + " 2>&1";
  // The status stays -1 if the pipe cannot be opened, so such a run never passes for a success.
  Result r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // This is the wait status and not the plain exit code, so callers only compare it with 0. The
  // loop before it reads to the end of the output, so the tool is not cut off while it is still
  // printing.
  r.status = pclose(p);
  return r;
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
