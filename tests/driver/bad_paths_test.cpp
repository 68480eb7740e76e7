// Hostile A3k paths: every path-taking call answers them with an error code or keeps them
// inside the disk root, and nothing outside the disk root ever changes.
#include <string>

#include "tests/driver/DriverFixture.h"

namespace {

// Every path-taking entry point, in every role a path plays; the results in order.
std::vector<int32_t> TryEverything(const std::string& path, const std::string& local_file) {
  const char* p = path.c_str();
  const std::string good = std::string("0:5:0\\VOL1            \\SMPL\\GOOD");
  std::vector<int32_t> results;
  auto keep = [&](int32_t rc, bool is_descriptor) {
    results.push_back(rc);
    if (rc >= 0 && is_descriptor) a3kFClose(rc);
  };
  keep(a3kFOpen(p, 0, 0), true);
  keep(a3kFOpen(p, 1, 0), true);
  keep(a3kFCreate(p, 1, 0x1E000000), true);
  int32_t h = a3kOpenDir(p, 0);
  results.push_back(h);
  if (h >= 0) a3kCloseDir(h);
  keep(a3kMkDir(p), false);
  keep(a3kFRename(good.c_str(), p), false);
  keep(a3kFRename(p, good.c_str()), false);
  keep(a3kLocalToSfs(local_file.c_str(), p, 0x1E000000), false);
  keep(a3kFRm(p), false);
  keep(a3kFlush(p), false);
  return results;
}

}  // namespace

TEST_F(DriverTest, HostilePathsAreRefusedOrContained) {
  std::filesystem::create_directories(tmp / "outside");
  testsupport::WriteHostFile(tmp / "outside/secret", "keep me");
  testsupport::WriteHostFile(tmp / "local.bin", "local bytes");
  ASSERT_EQ(Put(Obj("GOOD"), "good"), 0);

  const std::string long_part(300, 'L');
  struct Case {
    const char* label;
    std::string path;
  };
  // None of these names anything: each call answers with a negative code and a text.
  const Case refused[] = {
      {"dot-dot part", "0:5:0\\..\\..\\outside\\secret"},
      {"dot-dot only", "0:5:0\\.."},
      {"dot-dot first", "..\\0:5:0\\VOL1"},
      {"host path", "/tmp/x"},
      {"slashes for separators", "0:5:0/../../outside/secret"},
      {"relative host path", "../outside/secret"},
      {"very long part", "0:5:0\\" + long_part},
      {"part of 30 bytes", "0:5:0\\" + std::string(30, 'x')},
      {"five parts", "0:5:0\\VOL1            \\SMPL\\GOOD\\MORE"},
      {"six parts", "0:5:0\\a\\b\\c\\d\\e"},
      {"no partition", "VOL1            \\SMPL\\GOOD"},
      {"empty", ""},
      {"backslash only", "\\"},
      {"two backslashes", "\\\\"},
      {"partition with a colon more", "0:5:0:\\X"},
      {"empty middle part", "0:5:0\\\\SMPL"},
      {"colon in a name", "0:5:0\\C:\\x"},
      {"percent partition", "%30:5:0\\X"},
  };
  const auto outside_before = testsupport::HostTree(tmp.path(), {"disk"});
  const auto disk_before = testsupport::HostTree(root);
  for (const Case& c : refused) {
    for (int32_t rc : TryEverything(c.path, tmp / "local.bin")) {
      EXPECT_LT(rc, 0) << c.label;
      std::string text = a3ksfsErrorText(rc);
      EXPECT_FALSE(text.empty() || text == "unknown error") << c.label << ": " << rc;
    }
  }
  EXPECT_EQ(testsupport::HostTree(root), disk_before) << "refused paths change nothing";

  // Odd but valid names: whatever they make stays inside the disk root.
  const Case contained[] = {
      {"slashes inside a name", "0:5:0\\../../outside"},
      {"dots and slash", "0:5:0\\VOL1            \\SMPL\\../secret"},
      {"percent escapes", "0:5:0\\%2E%2E%2F"},
      {"NUL ends the path", std::string("0:5:0\\NULCUT\0../../x", 20)},
      {"trailing backslash", "0:5:0\\TRAIL\\"},
  };
  for (const Case& c : contained) TryEverything(c.path.c_str(), tmp / "local.bin");
  EXPECT_EQ(testsupport::HostTree(tmp.path(), {"disk"}), outside_before);
  EXPECT_EQ(testsupport::ReadHostFile(tmp / "outside/secret"), "keep me");
}
