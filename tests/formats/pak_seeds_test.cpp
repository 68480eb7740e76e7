// Writes the seed corpus of the archive fuzz harness with the archive's own writers:
//   BRIMVALE_PAK_SEEDS=fuzz/corpus/pak build/default/bin/formats_tests --gtest_filter=PakSeeds.*
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "formats/Pak.h"
#include "tests/support/TempDir.h"

namespace {

void Add(TzulPak& pak, const std::string& data, const std::string& name, uint16_t kind = 1) {
  vcl::TMemoryStream m;
  m.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  pak.AddFile(m, name, kind, 1, 0);
}

// The description argument becomes the data of the first entry, not the header's Description
// field, which gets the fixed tag. The archive therefore holds files + 1 entries, even when the
// description is empty.
void Export(const std::string& file, const std::string& description, int files) {
  TzulPak pak(file, true);
  pak.Header().SetDescription("BrimvalePC");
  pak.Header().SetVersion(1);
  pak.Header().SetRevision(0);
  Add(pak, description, "/A3kFileInfo.txt", 0);
  for (int i = 0; i < files; ++i) Add(pak, "object file " + std::to_string(i), "VOL1\\SMPL\\WAVE " + std::to_string(i));
  pak.Pack();
  pak.Destroy();
}

// A header and directory of the writer's own classes, in any layout.
void Layout(const std::string& file, const TzulPakHeader& header, const std::string& data,
            const std::vector<TzulPakDirectoryItem*>& entries) {
  vcl::TFileStream f(file, vcl::fmCreate);
  header.WriteToStream(f);
  f.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  // The directory goes where the header says, not simply behind the data, so a caller can leave a
  // gap or point elsewhere. The offset must be set in the header before this call.
  f.SetPosition(header.DirOffset());
  for (auto* e : entries) e->WriteToStream(f);
}

}  // namespace

TEST(PakSeeds, Write) {
  const char* out = std::getenv("BRIMVALE_PAK_SEEDS");
  // Without the variable the test skips before touching the disk.
  if (!out) GTEST_SKIP() << "set BRIMVALE_PAK_SEEDS to the corpus folder to write the seeds";
  const std::string dir = out;
  std::filesystem::create_directories(dir);
  auto at = [&](const std::string& name) { return dir + "/" + name; };

  TzulPak(at("new-empty.a3k"), true).Destroy();
  Export(at("export-two-files.a3k"), "\r\nA3k ArKive\r\n---\r\n", 2);
  Export(at("export-empty-description.a3k"), "", 1);
  {
    const std::string f = at("appended-unpacked.a3k");
    Export(f, "first\r\n", 1);
    // Unlike Export, this second session ends without Pack.
    TzulPak pak(f, true);
    Add(pak, "appended", "VOL1\\SBNK\\LATER");
    pak.Destroy();
  }
  const std::string whole = testsupport::ReadHostFile(at("export-two-files.a3k"));
  // An entry takes 271 bytes, so cutting 100 leaves the last one with 171.
  testsupport::WriteHostFile(at("truncated-directory.a3k"), whole.substr(0, whole.size() - 100));
  // 600 bytes end inside the reserved area, which starts at 86; the fields before it are whole.
  testsupport::WriteHostFile(at("short-header.a3k"), whole.substr(0, 600));
  {
    TzulPakHeader h;
    h.SetDescription("BrimvalePC");
    // 777 lies inside the 1110-byte header, but with no entries nothing is written there.
    h.SetDirOffset(777);
    Layout(at("no-entries-odd-offset.a3k"), h, "bytes behind the header", {});
    // The file ends at 1110, exactly where this directory should start, so not one of the promised
    // entries exists.
    h.SetEntryCount(0xFFFFFFFF);
    h.SetDirOffset(1110);
    Layout(at("huge-count.a3k"), h, "", {});
  }
  {
    // Two blocks stored in the reverse order of their entries, with a gap: readable, not packable.
    TzulPakHeader h;
    h.SetVersion(1);
    h.SetRevision(0);
    h.SetDescription("BrimvalePC");
    h.SetEntryCount(2);
    // b fills 1110 to 1115, four filler bytes follow, a fills 1120 to 1123, and six more bytes
    // bring the directory to 1130.
    h.SetDirOffset(1130);
    TzulPakDirectoryItem a, b;
    a.SetName("a");
    a.SetOffset(1120);
    a.SetSize(4);
    b.SetName("b");
    b.SetOffset(1110);
    b.SetSize(6);
    Layout(at("blocks-out-of-order.a3k"), h, std::string("BBBBBB....AAAA") + std::string(6, '.'), {&a, &b});
  }
}
