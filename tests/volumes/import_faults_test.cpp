// The archive and floppy imports with one driver call failing at a time, and on a disk that
// fills up at each write: an object already on the disk stays whole until the new one stands
// complete under its name, nothing temporary stays behind unreported, and an import counts
// as done only when every object it meant to write was written.
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "formats/Pak.h"
#include "platform/vcl/Classes.h"
#include "tests/disk/SymFileWriter.h"
#include "tests/volumes/VolumeFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t ZERR_IO = -1;

// Answers every box with OK and keeps it.
class AnyBoxes : public vcl::DialogResponder {
 public:
  explicit AnyBoxes(vcl::DialogResponder* previous) : previous_(previous) { vcl::SetDialogResponder(this); }
  ~AnyBoxes() override { vcl::SetDialogResponder(previous_); }
  int Box(const vcl::BoxRecord& record) override {
    texts.push_back(record.text);
    return record.answers.front();
  }
  bool Save(vcl::TSaveDialog&) override { return false; }
  bool Folder(const std::string&, std::string&) override { return false; }
  int Modal(QDialog&) override { return 0; }
  std::vector<std::string> texts;

 private:
  vcl::DialogResponder* previous_;
};

struct Object {
  std::string item;  // "TYPE\\NAME" inside the volume
  std::string old_bytes, new_bytes;  // old empty: not on the disk before
};

const std::vector<Object> kObjects = {{"SMPL\\A", "old waveform A", "new waveform A, longer than the old"},
                                      {"SBNK\\B", "old sample B, the longer one", "new sample B"},
                                      {"SMPL\\C", "", "new waveform C"}};
const std::string kKeep = "PROG\\KEEP";

class ImportFaultsTest : public VolumeTest {
 protected:
  ImportFaultsTest() { window.partition_path = "0:5:0"; }
  testsupport::TempDir pc;

  std::string VolumeHost() const { return disk.Root() + "/0:5:0/KIT"; }
  static std::string HostPath(const std::string& item) {
    std::string p = item;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
  }

  // The volume as it stands before each run, made on the host, and the driver started anew.
  void Prepare(bool existing) {
    Harness().Reset();
    fs::remove_all(VolumeHost());
    if (existing) {
      for (const char* t : {"PROG", "SMPL", "SBNK", "SBAC", "SEQU"}) fs::create_directories(VolumeHost() + "/" + t);
      for (const Object& o : kObjects)
        if (!o.old_bytes.empty()) testsupport::WriteHostFile(VolumeHost() + "/" + HostPath(o.item), o.old_bytes);
      testsupport::WriteHostFile(VolumeHost() + "/" + HostPath(kKeep), "kept as it was");
    }
    ASSERT_EQ(a3kaspiSetup(), 0);
    ASSERT_EQ(a3kVmmInitialize(), 0);
    ASSERT_GE(a3kMountAll(), 0);
  }

  std::string Archive() {
    std::string path = pc / "kit.a3k";
    if (fs::exists(path)) return path;
    TzulPak pak(path, true);
    BeginVolumeArchive(pak, "\r\nKit\r\n");
    for (const Object& o : kObjects) {
      vcl::TMemoryStream data;
      data.WriteBuffer(o.new_bytes.data(), static_cast<int64_t>(o.new_bytes.size()));
      pak.AddFile(data, "KIT\\" + o.item, 1, 1, 0);
    }
    pak.Destroy();
    return path;
  }

  std::string Floppy() {
    std::string path = pc / "YAMAHA.SYM";
    if (fs::exists(path)) return path;
    std::map<int, std::string> entries;
    for (size_t i = 0; i < kObjects.size(); ++i) {
      entries[static_cast<int>(i) + 1] = "\\" + kObjects[i].item;
      testsupport::WriteHostFile(pc / ("X.00" + std::to_string(i + 1)), kObjects[i].new_bytes);
    }
    testsupport::WriteHostFile(path, testsupport::SymDirectory("KIT", entries));
    return path;
  }

  struct Run {
    bool result = false, raised = false;
    std::vector<std::string> reports;  // boxes and the log's failure lines
  };

  Run Import(bool floppy) {
    Run run;
    const std::string file = floppy ? Floppy() : Archive();
    window.log.clear();
    AnyBoxes boxes(&dialogs);
    try {
      run.result = floppy ? ImportSymFile(file) : ImportPakArchive(file);
    } catch (const std::exception& e) {
      run.raised = true;
      run.reports.push_back(e.what());
    }
    run.reports.insert(run.reports.end(), boxes.texts.begin(), boxes.texts.end());
    for (const std::string& line : window.log)
      if (line.rfind("Could not", 0) == 0) run.reports.push_back(line);
    return run;
  }

  // What is wrong with the disk and the answer after one run; empty when nothing is.
  std::vector<std::string> Violations(bool existing, const Run& run) {
    std::vector<std::string> v;
    if (Harness().OpenFiles() != 0 || Harness().OpenDirs() != 0) v.push_back("left a descriptor or handle open");
    bool complete = true;
    for (const Object& o : kObjects) {
      const std::string host = VolumeHost() + "/" + HostPath(o.item);
      const bool there = fs::exists(host);
      const std::string bytes = there ? testsupport::ReadHostFile(host) : "";
      const bool old_whole = existing && !o.old_bytes.empty() ? there && bytes == o.old_bytes : !there;
      if (!there || bytes != o.new_bytes) complete = false;
      if (!old_whole && !(there && bytes == o.new_bytes)) v.push_back(o.item + " is neither the old object nor the new");
    }
    if (existing && testsupport::ReadHostFile(VolumeHost() + "/" + HostPath(kKeep)) != "kept as it was")
      v.push_back("an object the import does not write changed");
    const std::string all_reports = [&] {
      std::string s;
      for (const std::string& r : run.reports) s += r + "\n";
      return s;
    }();
    bool stray = false;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(VolumeHost(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const std::string name = it->path().filename().string();
      const std::string type = it->path().parent_path().filename().string();
      const std::string item = type + "\\" + name;
      if (item == kKeep && existing) continue;
      if (std::any_of(kObjects.begin(), kObjects.end(), [&](const Object& o) { return o.item == item; })) continue;
      stray = true;
      if (all_reports.find(name) == std::string::npos) v.push_back("unreported stray object " + item);
    }
    if (run.result && (!complete || stray)) v.push_back("success claimed for an incomplete import");
    if (!run.result && run.reports.empty()) v.push_back("failed without a report");
    if (!complete && run.reports.empty()) v.push_back("objects missing without a report");
    return v;
  }

  struct Figures {
    int runs = 0, violations = 0;
  };

  // A run with the fault `arm` sets up; the violations are added to the figures.
  void Once(bool existing, bool floppy, const std::function<void()>& arm, const std::string& label, Figures& f) {
    Prepare(existing);
    arm();
    Run run = Import(floppy);
    Harness().SetCapacity(-1);
    ++f.runs;
    std::vector<std::string> v = Violations(existing, run);
    if (!v.empty()) {
      ++f.violations;
      ADD_FAILURE() << label << ": " << ::testing::PrintToString(v) << " reports " << ::testing::PrintToString(run.reports);
    }
  }
};

}  // namespace

TEST_F(ImportFaultsTest, EveryFailingCallAndFullDiskLeavesOldOrNewObjects) {
  struct Op {
    const char* label;
    bool existing, floppy;
  } ops[] = {{"archive into a new volume", false, false},
             {"archive into an existing volume", true, false},
             {"floppy into a new volume", false, true},
             {"floppy into an existing volume", true, true}};
  for (const Op& op : ops) {
    SCOPED_TRACE(op.label);
    Figures f;
    // The road without faults, which also counts the calls of each entry point.
    Prepare(op.existing);
    std::map<std::string, int32_t> counts = Harness().CallCounts();
    Run clean = Import(op.floppy);
    EXPECT_TRUE(clean.result);
    EXPECT_THAT(clean.reports, ::testing::IsEmpty());
    EXPECT_THAT(Violations(op.existing, clean), ::testing::IsEmpty());
    for (auto& [entry, count] : Harness().CallCounts()) counts[entry] = count - counts[entry];

    for (const auto& [name, count] : counts) {
      const std::string entry = name;  // a lambda cannot capture a structured binding here
      for (int32_t n = 1; n <= count; ++n)
        Once(op.existing, op.floppy, [&] { ASSERT_EQ(Harness().FailCall(entry.c_str(), n, ZERR_IO), 0); },
             entry + " #" + std::to_string(n), f);
    }

    // A disk that fills up anywhere from the first byte to the last of the new objects.
    size_t total = 0;
    for (const Object& o : kObjects) total += o.new_bytes.size();
    int64_t used = 0;
    Prepare(op.existing);
    for (auto& e : fs::recursive_directory_iterator(disk.Root() + "/0:5:0"))
      if (e.is_regular_file() && e.path().filename() != ".name") used += static_cast<int64_t>(e.file_size());
    for (size_t room = 0; room <= total; ++room)
      Once(op.existing, op.floppy, [&] { Harness().SetCapacity(used + static_cast<int64_t>(room)); },
           "room for " + std::to_string(room) + " bytes", f);
    std::cout << "[ figures  ] " << op.label << ": " << f.runs << " runs, " << f.violations << " violations\n";
  }
}

// The two results the program tells apart from other errors are the driver's.
TEST_F(ImportFaultsTest, DriverCodesForTheEndOfAListingAndAMissingName) {
  Volume("0:5:0", "KIT");
  int32_t h = a3kOpenDir("0:5:0\\KIT\\SMPL", 0);
  ASSERT_GE(h, 0);
  DirEntry entry;
  int32_t r;
  while ((r = a3kReadDirEnt(h, &entry)) == 0) {
  }
  EXPECT_EQ(r, A3kEndOfFile);
  a3kCloseDir(h);
  EXPECT_EQ(a3kFRm("0:5:0\\KIT\\SMPL\\NONE"), A3kNoSuchFile);
}
