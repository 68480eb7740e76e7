// What the program relies on of each driver entry point, and the harness the tests use.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "tests/driver/DriverFixture.h"
#include "tests/support/ChildProcess.h"

using testsupport::ReadHostFile;
using testsupport::WriteHostFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A path handed to one driver call and the exact result wanted: 0 for success, otherwise the error
// code.
struct PathCase {
  const char* label;
  std::string path;
  int32_t expected;
};

// Pads a name with blanks to the 16 bytes of a sampler name. It takes at most 16 bytes, since the
// unsigned difference would wrap for a longer one.
std::string Pad16(const std::string& s) { return s + std::string(16 - s.size(), ' '); }

}  // namespace

TEST_F(DriverTest, StartUpOrderAndPartitions) {
  // Undoes the fixture's start-up so that each layer can be tried too early. The partitions made
  // on the disk stay, which is why the later mount finds them again.
  zentrioTestReset();
  EXPECT_EQ(a3kMountAll(), ZERR_NOTREADY);
  EXPECT_EQ(a3kVmmInitialize(), ZERR_NOTREADY) << "the volume manager needs the SCSI layer";
  ASSERT_EQ(a3kaspiSetup(), 0);
  ASSERT_EQ(a3kVmmInitialize(), 0);
  EXPECT_EQ(a3kclmInitialize(), 0);
  EXPECT_EQ(a3kpfsInitialize(), 0);
  // The first two numbers of a path tell adapter and disk: 0:5:0 and 0:5:1 are two partitions of
  // one disk on one adapter. Adding 1:2:0 brings a second adapter and a second disk, and the mount
  // then counts three partitions.
  EXPECT_EQ(a3kNumAdapters(), 1);
  EXPECT_EQ(a3kNumA3kDisks(), 1);
  ASSERT_EQ(zentrioTestMakePartition("1:2:0", "OTHER DISK"), 0);
  EXPECT_EQ(a3kNumAdapters(), 2);
  EXPECT_EQ(a3kNumA3kDisks(), 2);
  ASSERT_EQ(a3kMountAll(), 3);

  // Partitions come in H:S:P order with their names; the path buffer holds 12 bytes.
  const char* paths[] = {"0:5:0", "0:5:1", "1:2:0"};
  const char* names[] = {"A3000 DISK", "SECOND", "OTHER DISK"};
  for (int i = 0; i < 3; ++i) {
    char name[64], path[12];
    ASSERT_EQ(a3kgetVolPath(i, name, path), 0);
    EXPECT_STREQ(name, names[i]);
    // The path is read as a field bounded by its 12 bytes, so the check does not depend on a
    // terminator. The name above is compared as a C string and has to have one.
    EXPECT_EQ(vcl::FieldText(path, sizeof path), paths[i]);
  }
  char name[64], path[12];
  // Valid indexes run from 0 to the count less one, so 3 is the first past the end.
  EXPECT_EQ(a3kgetVolPath(3, name, path), ZERR_NOENT);
  EXPECT_EQ(a3kgetVolPath(-1, name, path), ZERR_NOENT);

  EXPECT_EQ(a3kUnMountAll(), 0);
  EXPECT_EQ(a3kOpenDir(P, 0), ZERR_NOTMOUNTED);
  // Index 0 was valid a moment ago: with nothing mounted the answer is "not mounted" and not "no
  // such entry", so a caller can tell the two apart.
  EXPECT_EQ(a3kgetVolPath(0, name, path), ZERR_NOTMOUNTED);
  EXPECT_EQ(a3kMountAll(), 3) << "a rescan mounts again";
  EXPECT_EQ(a3kaspiQuit(), 0);
  // Quitting the SCSI layer takes the driver back to the state before start-up, where even
  // mounting is refused.
  EXPECT_EQ(a3kMountAll(), ZERR_NOTREADY);
}

TEST_F(DriverTest, NoDiskMeansNoPartitions) {
  struct Case {
    const char* label;
    bool make_root;
  } cases[] = {{"missing root", false}, {"empty root", true}};
  for (const Case& c : cases) {
    testsupport::TempDir other;
    if (c.make_root) std::filesystem::create_directory(other / "disk");
    // Replaces the fixture's disk root for this round. Mounting reads the variable anew and drops
    // the two partitions mounted before, so the count falls from 2 to 0.
    testsupport::ScopedEnv e("ZENTRIO_DISK", other / "disk");
    EXPECT_EQ(a3kMountAll(), 0) << c.label;
    char name[64], path[12];
    EXPECT_EQ(a3kgetVolPath(0, name, path), ZERR_NOENT) << c.label;
    EXPECT_EQ(a3kNumA3kDisks(), 0) << c.label;
    // One adapter is reported even when no disk is found, so an adapter count above zero does not
    // mean there is something to open.
    EXPECT_EQ(a3kNumAdapters(), 1) << c.label;
  }
}

TEST_F(DriverTest, DirectoryWalks) {
  ASSERT_EQ(a3kMkDir((std::string(P) + "\\ANOTHER VOL     ").c_str()), 0);
  ASSERT_EQ(a3kMkDir((Vol() + "\\SBNK").c_str()), 0);
  // Written in the order B, A, so a listing in order of creation would fail the checks below.
  // Order goes by byte value, which puts the lower-case sfserram and sfserrlog behind the
  // capitals.
  ASSERT_EQ(Put(Obj(Pad16("B WAVE")), "bb"), 0);
  ASSERT_EQ(Put(Obj(Pad16("A WAVE")), "a"), 0);

  // Only the partition's directory holds the driver's two own entries; all in name order.
  EXPECT_THAT(List(P), ElementsAre(".", "..", "ANOTHER VOL     ", "VOL1            ", "sfserram", "sfserrlog"));
  EXPECT_THAT(List(Vol()), ElementsAre(".", "..", "SBNK", "SMPL"));
  EXPECT_THAT(List(Smpl() + "\\"), ElementsAre(".", "..", Pad16("A WAVE"), Pad16("B WAVE")))
      << "a directory path may end in a backslash";

  // Sizes and the directory flag in the entry's first eight bytes.
  int32_t h = a3kOpenDir(Smpl().c_str(), 0);
  ASSERT_GE(h, 0);
  unsigned char e[32];
  // Passes "." and ".." and stops at "A WAVE", whose one byte of content shows in e[0]; e[4] is
  // the directory flag, 0 for a file. The next entry, "B WAVE", holds two bytes.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(a3kReadDirEnt(h, e), 0);
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(e[4], 0);
  ASSERT_EQ(a3kReadDirEnt(h, e), 0);
  EXPECT_EQ(e[0], 2);
  EXPECT_NE(a3kReadDirEnt(h, e), 0) << "end of the walk";
  EXPECT_NE(a3kReadDirEnt(h, e), 0) << "and it stays at the end";
  EXPECT_EQ(a3kCloseDir(h), 0);

  // "0:6:0" has the form of a partition but none is there, so it is not found, whereas "VOL1" does
  // not have the form at all and is invalid.
  PathCase errors[] = {
      {"missing directory", Vol() + "\\PROG", ZERR_NOENT},
      {"a file", Obj(Pad16("A WAVE")), ZERR_NOTDIR},
      {"unknown partition", "0:6:0", ZERR_NOENT},
      {"not a partition", "VOL1", ZERR_INVAL},
  };
  for (const PathCase& c : errors) EXPECT_EQ(a3kOpenDir(c.path.c_str(), 0), c.expected) << c.label;

  EXPECT_EQ(a3kReadDirEnt(7, e), ZERR_BADF);
  EXPECT_EQ(a3kReadDirEnt(-1, e), ZERR_BADF);
  EXPECT_EQ(a3kCloseDir(3), ZERR_BADF);

  std::vector<int32_t> handles;
  // Takes every directory handle there is, so the next open must fail with its own code instead of
  // reusing one in use. All of them are closed again below, as the fixture's teardown demands.
  for (int i = 0; i < ZENTRIO_MAX_OPEN_DIRS; ++i) {
    handles.push_back(a3kOpenDir(P, 0));
    ASSERT_GE(handles.back(), 0);
  }
  EXPECT_EQ(a3kOpenDir(P, 0), ZERR_MFILE);
  EXPECT_EQ(zentrioTestOpenDirs(), ZENTRIO_MAX_OPEN_DIRS);
  for (int32_t handle : handles) EXPECT_EQ(a3kCloseDir(handle), 0);
  EXPECT_EQ(a3kCloseDir(handles[0]), ZERR_BADF) << "a closed handle is gone";
}

TEST_F(DriverTest, MkDir) {
  // Names the driver cannot store give ZERR_INVAL, well-formed paths that lead nowhere ZERR_NOENT,
  // and taken names ZERR_EXIST. A name has at most 24 bytes, the width of the name field in a
  // directory entry, so 25 is the first length refused. A path has at most four parts: partition,
  // volume, type directory and object.
  PathCase cases[] = {
      {"new volume", std::string(P) + "\\" + Pad16("NEW"), 0},
      {"type directory", Vol() + "\\SEQU", 0},
      {"exists", Vol(), ZERR_EXIST},
      {"parent missing", std::string(P) + "\\NOPE\\SMPL", ZERR_NOENT},
      {"the partition", P, ZERR_EXIST},
      {"driver's own entry", std::string(P) + "\\sfserrlog", ZERR_EXIST},
      {"colon in a name", std::string(P) + "\\A:B", ZERR_INVAL},
      {"dot", std::string(P) + "\\.", ZERR_INVAL},
      {"dot dot", std::string(P) + "\\..", ZERR_INVAL},
      {"empty part", std::string(P) + "\\\\SMPL", ZERR_INVAL},
      {"name of 25 bytes", std::string(P) + "\\" + std::string(25, 'N'), ZERR_INVAL},
      {"five parts", Obj("X") + "\\Y", ZERR_INVAL},
      {"unknown partition", "0:5:9\\X", ZERR_NOENT},
  };
  for (const PathCase& c : cases) {
    int32_t rc = a3kMkDir(c.path.c_str());
    EXPECT_EQ(rc, c.expected) << c.label << ": " << a3ksfsErrorText(rc);
  }
  // Only the one successful call added a directory here; the refused ones left nothing behind.
  EXPECT_THAT(List(Vol()), ElementsAre(".", "..", "SEQU", "SMPL"));
}

TEST_F(DriverTest, FOpenAndFCreate) {
  const std::string existing = Obj(Pad16("EXISTING"));
  ASSERT_EQ(Put(existing, "old contents"), 0);

  PathCase opens[] = {
      {"missing file", Obj("NONE"), ZERR_NOENT},
      {"directory", Smpl(), ZERR_ISDIR},
      {"partition", P, ZERR_ISDIR},
      {"driver's own entry", std::string(P) + "\\sfserram", ZERR_ACCESS},
  };
  // Mode 0 reads and mode 1 writes; the refusals are the same in both.
  for (int mode = 0; mode <= 1; ++mode)
    for (const PathCase& c : opens)
      EXPECT_EQ(a3kFOpen(c.path.c_str(), mode, 0), c.expected) << c.label << " mode " << mode;
  EXPECT_EQ(a3kFOpen(existing.c_str(), 2, 0), ZERR_BADARG);
  // Looked up on the host, independently of the driver's own view. A blank in a name is stored as
  // %20, so the padded VOL1 carries twelve of them.
  EXPECT_FALSE(std::filesystem::exists(root + "/0:5:0/VOL1%20%20%20%20%20%20%20%20%20%20%20%20/SMPL/NONE"))
      << "opening for writing never creates";

  // Opening an existing file for writing truncates it.
  int32_t fd = a3kFOpen(existing.c_str(), 1, 0);
  ASSERT_GE(fd, 0);
  // The size is already 0 here: the old content goes at the open, not at the first write.
  EXPECT_EQ(a3kGetFileSize(fd), 0);
  ASSERT_EQ(a3kFWrite(fd, "new", 3), 3);
  EXPECT_EQ(a3kGetFileSize(fd), 3);
  EXPECT_EQ(a3kFClose(fd), 0);
  EXPECT_EQ(Get(existing), "new");

  // a3kFCreate creates or replaces.
  ASSERT_EQ(Put(existing, "replaced"), 0);
  EXPECT_EQ(Get(existing), "replaced");
  ASSERT_EQ(Put(Obj("FRESH"), ""), 0);
  EXPECT_EQ(Get(Obj("FRESH")), "");

  // The last row needs LOOSE to be a file, which is made just before the loop: a path that goes
  // through a file gives ZERR_NOTDIR, not ZERR_NOENT.
  PathCase creates[] = {
      {"parent missing", Vol() + "\\PROG\\X", ZERR_NOENT},
      {"directory", Smpl(), ZERR_ISDIR},
      {"partition", P, ZERR_ISDIR},
      {"below a file", Vol() + "\\LOOSE\\X", ZERR_NOTDIR},
  };
  ASSERT_EQ(Put(Vol() + "\\LOOSE", "x"), 0);
  for (const PathCase& c : creates) EXPECT_EQ(a3kFCreate(c.path.c_str(), 1, 0x1E000000), c.expected) << c.label;
  // Creating accepts only the writing mode.
  EXPECT_EQ(a3kFCreate(Obj("X").c_str(), 0, 0x1E000000), ZERR_BADARG);

  // Descriptors run out.
  std::vector<int32_t> fds;
  // Opening one file repeatedly uses up the descriptors, since each open takes one of its own.
  for (int i = 0; i < ZENTRIO_MAX_OPEN_FILES; ++i) {
    fds.push_back(a3kFOpen(existing.c_str(), 0, 0));
    ASSERT_GE(fds.back(), 0);
  }
  EXPECT_EQ(a3kFOpen(existing.c_str(), 0, 0), ZERR_MFILE);
  EXPECT_EQ(a3kFCreate(Obj("MORE").c_str(), 1, 0x1E000000), ZERR_MFILE);
  EXPECT_EQ(zentrioTestOpenFiles(), ZENTRIO_MAX_OPEN_FILES);
  for (int32_t d : fds) EXPECT_EQ(a3kFClose(d), 0);
  EXPECT_EQ(a3kFClose(fds[0]), ZERR_BADF);
  // The create that found no free descriptor must not have made the file first, or a failed call
  // would leave an empty object on the disk.
  EXPECT_FALSE(std::filesystem::exists(root + "/0:5:0/VOL1%20%20%20%20%20%20%20%20%20%20%20%20/SMPL/MORE"));
}

TEST_F(DriverTest, ReadWriteAndSize) {
  // Larger than the driver's read-ahead, in pieces that straddle its refills.
  std::string data(200000, '\0');
  // The 256 values of i * 7 repeat every 256 bytes, and i / 256 shifts each such run by one:
  // data[0] is 0 and data[256] is 1. Data taken from a neighbouring run therefore does not compare
  // equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 256);
  const std::string path = Obj("BIG");
  ASSERT_EQ(Put(path, data), 0);
  for (int32_t chunk : {1, 1000, 1024, 65536, 100000, 300000}) EXPECT_EQ(Get(path, chunk), data) << chunk;

  int32_t fd = a3kFOpen(path.c_str(), 0, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(a3kGetFileSize(fd), 200000);
  std::vector<char> buf(150000);
  // Of 200000 bytes the first read takes 150000 and the second returns the 50000 left. A short
  // count is not an error; the end is reported only by the read after it, and as a negative code,
  // not as 0.
  EXPECT_EQ(a3kFRead(fd, buf.data(), 150000), 150000);
  EXPECT_EQ(a3kFRead(fd, buf.data(), 150000), 50000) << "the rest";
  EXPECT_EQ(a3kFRead(fd, buf.data(), 10), ZERR_EOF);
  // Asking for nothing gives 0 even at the end of the file, so 0 never stands for the end here.
  EXPECT_EQ(a3kFRead(fd, buf.data(), 0), 0);
  EXPECT_EQ(a3kFWrite(fd, "x", 1), ZERR_BADF) << "opened for reading";
  EXPECT_EQ(a3kFRead(fd, buf.data(), -1), ZERR_BADARG);
  a3kFClose(fd);

  fd = a3kFCreate(Obj("W").c_str(), 1, 0x1E000000);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(a3kFRead(fd, buf.data(), 1), ZERR_BADF) << "opened for writing";
  EXPECT_EQ(a3kFWrite(fd, buf.data(), -5), ZERR_BADARG);
  a3kFClose(fd);

  // A negative number, one that is not open, the first past the table and one far beyond it: all
  // four calls must check the range before they use the descriptor.
  for (int32_t bad : {-1, 5, static_cast<int32_t>(ZENTRIO_MAX_OPEN_FILES), 1000}) {
    EXPECT_EQ(a3kFRead(bad, buf.data(), 1), ZERR_BADF);
    EXPECT_EQ(a3kFWrite(bad, "x", 1), ZERR_BADF);
    EXPECT_EQ(a3kGetFileSize(bad), ZERR_BADF);
    EXPECT_EQ(a3kFClose(bad), ZERR_BADF);
  }
}

// The capacity counts the bytes of the whole disk. With 600 in A and a limit of 1000, B takes 300,
// is refused 200 more because that makes 1100, and then takes 100, which fills the disk exactly.
// Rewriting A with 550 works only because its 600 are given back first: 400 + 550 is 950.
TEST_F(DriverTest, DiskFull) {
  ASSERT_EQ(Put(Obj("A"), std::string(600, 'a')), 0);
  zentrioTestSetCapacity(1000);
  int32_t fd = a3kFCreate(Obj("B").c_str(), 1, 0x1E000000);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(a3kFWrite(fd, std::string(300, 'b').data(), 300), 300);
  EXPECT_EQ(a3kFWrite(fd, std::string(200, 'b').data(), 200), ZERR_NOSPC);
  EXPECT_STREQ(a3ksfsErrorText(ZERR_NOSPC), "disk full");
  EXPECT_EQ(a3kFWrite(fd, std::string(100, 'b').data(), 100), 100) << "what still fits is written";
  a3kFClose(fd);
  // 300 + 100: the refused write of 200 left no part of itself in the file.
  EXPECT_EQ(Get(Obj("B")).size(), 400u);

  // Replacing a file gives its space back first.
  ASSERT_EQ(Put(Obj("A"), std::string(550, 'c')), 0);
  ASSERT_EQ(a3kFRm(Obj("B").c_str()), 0);
  // A negative capacity lifts the limit.
  zentrioTestSetCapacity(-1);
  EXPECT_EQ(Put(Obj("C"), std::string(5000, 'c')), 0);
}

TEST_F(DriverTest, FRm) {
  ASSERT_EQ(Put(Obj("GONE"), "x"), 0);
  ASSERT_EQ(Put(Obj("KEPT"), "x"), 0);
  ASSERT_EQ(a3kMkDir((Vol() + "\\SBNK").c_str()), 0);
  // The rows run in order and build on each other: the second finds GONE already deleted by the
  // first. One call removes files and empty directories alike, and refuses a directory that still
  // holds something.
  PathCase cases[] = {
      {"file", Obj("GONE"), 0},
      {"gone now", Obj("GONE"), ZERR_NOENT},
      {"directory that holds a file", Smpl(), ZERR_NOTEMPTY},
      {"volume that holds a directory", Vol(), ZERR_NOTEMPTY},
      {"empty directory", Vol() + "\\SBNK", 0},
      {"partition", P, ZERR_ACCESS},
      {"driver's own entry", std::string(P) + "\\sfserrlog", ZERR_ACCESS},
      {"invalid name", Smpl() + "\\A:B", ZERR_INVAL},
  };
  for (const PathCase& c : cases) EXPECT_EQ(a3kFRm(c.path.c_str()), c.expected) << c.label;
  EXPECT_THAT(List(Smpl()), ElementsAre(".", "..", "KEPT"));
  EXPECT_THAT(List(Vol()), ElementsAre(".", "..", "SMPL"));
}

TEST_F(DriverTest, FRenameWithinADirectory) {
  ASSERT_EQ(Put(Obj(Pad16("OLD")), "payload"), 0);
  ASSERT_EQ(Put(Obj(Pad16("TAKEN")), "other"), 0);
  ASSERT_EQ(a3kMkDir((Vol() + "\\SBNK").c_str()), 0);

  // Every row renames the same OLD, so the refused renames must leave it in place for the next
  // one. The row that succeeds has to stay last.
  PathCase cases[] = {
      {"target exists", Obj(Pad16("TAKEN")), ZERR_EXIST},
      {"into another directory", Vol() + "\\SBNK\\" + Pad16("NEW"), ZERR_BADARG},
      {"invalid target", Obj("A:B"), ZERR_INVAL},
      {"file renamed", Obj(Pad16("NEW")), 0},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(a3kFRename(Obj(Pad16("OLD")).c_str(), c.path.c_str()), c.expected) << c.label;
  EXPECT_EQ(a3kFRename(Obj(Pad16("OLD")).c_str(), Obj("X").c_str()), ZERR_NOENT);
  EXPECT_EQ(Get(Obj(Pad16("NEW"))), "payload");
  EXPECT_EQ(Get(Obj(Pad16("TAKEN"))), "other");
  // A name that is taken is normally refused, but an object's own name does not count as taken.
  EXPECT_EQ(a3kFRename(Obj(Pad16("NEW")).c_str(), Obj(Pad16("NEW")).c_str()), 0) << "same name";

  // Volumes are renamed the same way, with all they hold.
  const std::string renamed = std::string(P) + "\\" + Pad16("RENAMED VOL");
  // From here on Vol(), Smpl() and Obj() lead nowhere, because the volume they name has a new
  // name.
  ASSERT_EQ(a3kFRename(Vol().c_str(), renamed.c_str()), 0);
  EXPECT_EQ(Get(renamed + "\\SMPL\\" + Pad16("NEW")), "payload");
  // The driver's own entries count as taken names, and a partition itself cannot be renamed.
  EXPECT_EQ(a3kFRename(renamed.c_str(), (std::string(P) + "\\sfserrlog").c_str()), ZERR_EXIST);
  EXPECT_EQ(a3kFRename(P, "0:5:1"), ZERR_ACCESS);
}

TEST_F(DriverTest, SmallWritesAreSeenByEveryOtherCallBeforeTheClose) {
  // A writer that has made small writes and not closed yet: each other call on the same file
  // sees those bytes, and what it does to the file stays done after the writer's close.
  const std::string pc = tmp / "pc.bin";
  WriteHostFile(pc, "from the PC");
  // 4001 bytes, written below in pieces of 1000, 3000 and 1. The three parts differ in their
  // letters, so a lost or misplaced piece shows.
  const std::string written = std::string(1000, 'a') + std::string(3000, 'b') + "c";
  // `call` runs while the writer is still open; `after_close` is what must be left once the writer
  // has closed too, so a close that wrote its bytes again over a copy or into an emptied file
  // would fail.
  struct Case {
    const char* label;
    std::function<void(int32_t writer)> call;
    std::string after_close;  // the file then; "<missing>" when it is gone
    bool reader_first = false;  // a reader of the file is open before the writes
  } cases[] = {
      {"size of the writer's own descriptor", [&](int32_t w) { EXPECT_EQ(a3kGetFileSize(w), 4001); }, written},
      {"a reader opened meanwhile",
       [&](int32_t) {
         int32_t r = a3kFOpen(Obj("F").c_str(), 0, 0);
         ASSERT_GE(r, 0);
         EXPECT_EQ(a3kGetFileSize(r), 4001);
         std::vector<char> buf(5000);
         EXPECT_EQ(a3kFRead(r, buf.data(), 5000), 4001);
         EXPECT_EQ(std::string(buf.data(), 4001), written);
         EXPECT_EQ(a3kFClose(r), 0);
       },
       written},
      {"a reader opened before the writes", [&](int32_t) {}, written, true},
      {"the directory's listing",
       [&](int32_t) {
         int32_t h = a3kOpenDir(Smpl().c_str(), 0);
         ASSERT_GE(h, 0);
         unsigned char e[ZENTRIO_DIRENT_SIZE];
         for (int i = 0; i < 3; ++i) ASSERT_EQ(a3kReadDirEnt(h, e), 0);
         // The size is stored low byte first: 4001 is 0x0FA1, so e[0] is 161 and e[1] is 15, and
         // 15 * 256 + 161 gives 4001 again. F is the only object, hence the third entry after "."
         // and "..".
         EXPECT_EQ(e[0] | e[1] << 8, 4001);
         EXPECT_EQ(a3kCloseDir(h), 0);
       },
       written},
      {"a rename", [&](int32_t) { EXPECT_EQ(a3kFRename(Obj("F").c_str(), Obj("G").c_str()), 0); EXPECT_EQ(Get(Obj("G")), written); },
       "<missing>"},
      {"a copy from the PC over it",
       [&](int32_t) { EXPECT_EQ(a3kLocalToSfs(pc.c_str(), Obj("F").c_str(), 0x1E000000), 0); }, "from the PC"},
      {"a second writer, which empties it", [&](int32_t) { EXPECT_EQ(Put(Obj("F"), ""), 0); }, ""},
      {"a delete", [&](int32_t) { EXPECT_EQ(a3kFRm(Obj("F").c_str()), 0); }, "<missing>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The results are ignored, as F or G may not exist after the case before.
    a3kFRm(Obj("F").c_str());
    a3kFRm(Obj("G").c_str());
    int32_t early = -1;
    if (c.reader_first) {
      // The reader opens F while it is empty, and the create below replaces that file. The reader
      // must still see what the writer then adds.
      ASSERT_EQ(Put(Obj("F"), ""), 0);
      early = a3kFOpen(Obj("F").c_str(), 0, 0);
      ASSERT_GE(early, 0);
    }
    int32_t w = a3kFCreate(Obj("F").c_str(), 1, 0x1E000000);
    ASSERT_GE(w, 0);
    // No close and no flush follows the writes, so whatever the calls below see of them comes from
    // the driver passing on what it holds for the open writer.
    for (const std::string& piece : {written.substr(0, 1000), written.substr(1000, 3000), written.substr(4000)})
      ASSERT_EQ(a3kFWrite(w, piece.data(), static_cast<int32_t>(piece.size())), static_cast<int32_t>(piece.size()));
    if (early >= 0) {
      std::vector<char> buf(5000);
      EXPECT_EQ(a3kGetFileSize(early), 4001);
      EXPECT_EQ(a3kFRead(early, buf.data(), 5000), 4001);
      EXPECT_EQ(std::string(buf.data(), 4001), written);
      EXPECT_EQ(a3kFClose(early), 0);
    }
    c.call(w);
    EXPECT_EQ(a3kFClose(w), 0);
    std::string now = "<missing>";
    // The host is asked first, because Get reports a failure of its own for a missing file, and
    // here a missing file can be the right outcome.
    if (std::filesystem::exists(root + "/0:5:0/VOL1%20%20%20%20%20%20%20%20%20%20%20%20/SMPL/F")) now = Get(Obj("F"));
    EXPECT_EQ(now, c.after_close);
  }
}

TEST_F(DriverTest, AHostErrorOfGatheredWritesComesBackFromTheClose) {
  // The host refuses to grow the file past 10000 bytes; the small writes that go beyond it
  // were taken, and a flush and the close report that the file is not whole.
  struct sigaction ignore {}, old {};
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignored, it lets
  // the host's write fail with an error that the driver can pass on.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit limit{}, saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  int32_t w = a3kFCreate(Obj("F").c_str(), 1, 0x1E000000);
  ASSERT_GE(w, 0);
  limit.rlim_cur = 10000;
  // Only the soft limit is lowered. An unprivileged process could not raise the hard limit again,
  // and the limit has to be restored below.
  limit.rlim_max = saved.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string piece(3000, 'x');
  // Four writes of 3000 make 12000 bytes, past the limit of 10000. Each still returns its full
  // count, because the bytes are only gathered at that point.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a3kFWrite(w, piece.data(), 3000), 3000);
  // Both results are stored and checked only after the limit is back, so that a failure message is
  // not itself written under it.
  const int32_t flushed = a3kFlush(P);
  const int32_t closed = a3kFClose(w);
  // The limit goes up before the signal's old handling returns; the other way round, a write in
  // between could end the process.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(flushed, ZERR_NOSPC) << "a flush meanwhile does not claim the file is safe";
  EXPECT_EQ(closed, ZERR_NOSPC);
}

TEST_F(DriverTest, FlushAndLocalToSfs) {
  EXPECT_EQ(a3kFlush(P), 0);
  EXPECT_EQ(a3kFlush("0:5:7"), ZERR_NOENT);
  // A flush takes a partition and nothing below it.
  EXPECT_EQ(a3kFlush(Vol().c_str()), ZERR_BADARG);

  std::string bytes(70000, 'q');
  // A NUL early in the data: a copy that treated it as text would end after five bytes.
  bytes[5] = '\0';
  WriteHostFile(tmp / "pc.bin", bytes);
  ASSERT_EQ(Put(Obj("0001"), "old"), 0);
  EXPECT_EQ(a3kLocalToSfs((tmp / "pc.bin").c_str(), Obj("0001").c_str(), 0x1E000000), 0);
  EXPECT_EQ(Get(Obj("0001")), bytes) << "copies and replaces";

  EXPECT_EQ(a3kLocalToSfs((tmp / "none").c_str(), Obj("0002").c_str(), 0x1E000000), ZERR_NOENT);
  EXPECT_EQ(a3kLocalToSfs((tmp / "pc.bin").c_str(), (Vol() + "\\PROG\\X").c_str(), 0x1E000000), ZERR_NOENT);
  // 0001 already takes 70000 of the 100000 bytes, so a second copy of 70000 runs out of space. The
  // partly written 0002 has to be removed again.
  zentrioTestSetCapacity(100000);
  EXPECT_EQ(a3kLocalToSfs((tmp / "pc.bin").c_str(), Obj("0002").c_str(), 0x1E000000), ZERR_NOSPC);
  EXPECT_THAT(List(Smpl()), ElementsAre(".", "..", "0001")) << "nothing half-copied stays";
}

namespace {

// The paths the last flush synced, in its order.
std::vector<std::string> Flushed() {
  // The first call, without a buffer, returns the length needed. The second passes one byte more
  // for the terminator, which falls on the string's own closing NUL.
  std::string text(static_cast<size_t>(zentrioTestFlushedPaths(nullptr, 0)), '\0');
  EXPECT_EQ(zentrioTestFlushedPaths(text.data(), static_cast<int32_t>(text.size()) + 1),
            static_cast<int32_t>(text.size()));
  std::vector<std::string> paths;
  // Counts on a newline after every path, the last one included: without it find() would return
  // npos, end + 1 would wrap to 0 and the loop would start over.
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    paths.push_back(text.substr(start, end - start));
  }
  return paths;
}

// Tries to open the path as a directory and closes the handle at once, since a handle left open
// would fail the fixture's teardown.
bool IsDir(const std::string& path) {
  const int32_t h = a3kOpenDir(path.c_str(), 0);
  if (h >= 0) a3kCloseDir(h);
  return h >= 0;
}

}  // namespace

TEST_F(DriverTest, FlushSyncsExactlyWhatChangedUnderThePartition) {
  // Each case starts after a flush; what its calls change is what the next flush syncs:
  // the files first, then the directories, the deepest first.
  const std::string pc = tmp / "pc.bin";
  WriteHostFile(pc, std::string(100000, 'p'));
  const std::string p(P), renamed = p + "\\" + Pad16("RENAMED"), made = p + "\\" + Pad16("MADE");
  const std::string brief = p + "\\" + Pad16("BRIEF");
  const std::string host_long = root + "/0:5:0/VOL1%20%20%20%20%20%20%20%20%20%20%20%20/SMPL/LONG";
  int32_t writer = -1;  // a writer that stays open across the flush before the case
  // `synced` lists the exact paths in the exact order, so a sync too many fails a case just as a
  // missing one does.
  struct Case {
    const char* label;
    std::function<void()> before, calls;  // `before` comes ahead of the flush that starts the case
    std::vector<std::string> synced;
  } cases[] = {
      {"nothing", [] {}, [] {}, {}},
      {"a file written over: its directory's entries stay as they were",
       [&] { ASSERT_EQ(Put(Obj("A"), "old"), 0); },
       [&] {
         // Opening an existing file empties it but adds no name, so its directory does not have to
         // be synced along with it.
         int32_t fd = a3kFOpen(Obj("A").c_str(), 1, 0);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(a3kFWrite(fd, "new", 3), 3);
         ASSERT_EQ(a3kFClose(fd), 0);
       },
       {Obj("A")}},
      {"a file created, then renamed", [] {},
       [&] {
         // The file waits to be synced as NEW and must be found as NAMED: what is pending follows
         // the rename. The directory gained an entry, so it comes after the file.
         ASSERT_EQ(Put(Obj("NEW"), "x"), 0);
         ASSERT_EQ(a3kFRename(Obj("NEW").c_str(), Obj("NAMED").c_str()), 0);
       },
       {Obj("NAMED"), Smpl()}},
      {"a file renamed that was flushed", [&] { ASSERT_EQ(Put(Obj("OLD"), "x"), 0); },
       [&] { ASSERT_EQ(a3kFRename(Obj("OLD").c_str(), Obj("RENAMED").c_str()), 0); }, {Smpl()}},
      {"an object removed", [&] { ASSERT_EQ(Put(Obj("GONE"), "x"), 0); },
       [&] { ASSERT_EQ(a3kFRm(Obj("GONE").c_str()), 0); }, {Smpl()}},
      {"a file created and removed", [] {},
       [&] {
         // Nothing is left of the file to sync, but its directory's entries did change.
         ASSERT_EQ(Put(Obj("BRIEF"), "x"), 0);
         ASSERT_EQ(a3kFRm(Obj("BRIEF").c_str()), 0);
       },
       {Smpl()}},
      {"a volume made", [] {},
       [&] {
         // Each new directory changes the one above it, so three are synced, from SMPL up to the
         // partition.
         ASSERT_EQ(a3kMkDir(made.c_str()), 0);
         ASSERT_EQ(a3kMkDir((made + "\\SMPL").c_str()), 0);
       },
       {made + "\\SMPL", made, p}},
      {"a volume made and removed again", [] {},
       [&] {
         // The two directories are gone by the flush and drop out of the list; the partition's own
         // directory changed and remains.
         ASSERT_EQ(a3kMkDir(brief.c_str()), 0);
         ASSERT_EQ(a3kMkDir((brief + "\\SMPL").c_str()), 0);
         ASSERT_EQ(a3kFRm((brief + "\\SMPL").c_str()), 0);
         ASSERT_EQ(a3kFRm(brief.c_str()), 0);
       },
       {p}},
      {"a volume renamed with files pending inside", [] {},
       [&] {
         // Renaming the volume moves everything pending below it to the new path. The partition is
         // synced because it holds the volume's name.
         ASSERT_EQ(Put(Obj("INSIDE"), "x"), 0);
         ASSERT_EQ(a3kFRename(Vol().c_str(), renamed.c_str()), 0);
       },
       {renamed + "\\SMPL\\INSIDE", renamed + "\\SMPL", p}},
      {"a copy from the PC", [] {},
       [&] { ASSERT_EQ(a3kLocalToSfs(pc.c_str(), Obj("COPY").c_str(), 0x1E000000), 0); }, {Obj("COPY"), Smpl()}},
      {"a copy from the PC that failed", [] {},
       [&] {
         // 100000 bytes do not fit within 50000. The failed copy must leave nothing pending, not
         // even its directory. The limit is lifted here because the later cases write too.
         zentrioTestSetCapacity(50000);
         ASSERT_EQ(a3kLocalToSfs(pc.c_str(), Obj("COPY").c_str(), 0x1E000000), ZERR_NOSPC);
         zentrioTestSetCapacity(-1);
       },
       {}},
      {"gathered writes of a writer open since before the last flush",
       [&] {
         // The flush that starts the case syncs "first" and the new directory entry. The later
         // write then changes only the content, so LONG alone is expected.
         writer = a3kFCreate(Obj("LONG").c_str(), 1, 0x1E000000);
         ASSERT_GE(writer, 0);
         ASSERT_EQ(a3kFWrite(writer, "first", 5), 5);
       },
       [&] { ASSERT_EQ(a3kFWrite(writer, " second", 7), 7); }, {Obj("LONG")}},
      {"a change on another partition", [] {},
       [&] { ASSERT_EQ(a3kMkDir("0:5:1\\OTHER"), 0); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.before();
    // Clears what `before` and the end of the previous case left pending, so the next flush shows
    // only the work of `calls`.
    ASSERT_EQ(a3kFlush(P), 0);
    c.calls();
    ASSERT_EQ(a3kFlush(P), 0);
    EXPECT_THAT(Flushed(), ElementsAreArray(c.synced));
    if (writer >= 0) {
      // Read straight from the host, because the driver would show gathered bytes to its own
      // readers whether or not they had been written out.
      EXPECT_EQ(ReadHostFile(host_long), "first second") << "the gathered bytes went to the host first";
      EXPECT_EQ(a3kFClose(writer), 0);
      writer = -1;
    }
    ASSERT_EQ(a3kFlush(P), 0);
    EXPECT_THAT(Flushed(), ElementsAre()) << "a second flush has nothing to sync";
    // Back to the fixture's one volume.
    if (IsDir(renamed)) {
      // This rename is itself a change, which the next case's first flush takes care of.
      ASSERT_EQ(a3kFRename(renamed.c_str(), Vol().c_str()), 0);
    }
  }
  // OTHER was made in the last case, and the flushes of the first partition since then neither
  // synced nor forgot it.
  ASSERT_EQ(a3kFlush("0:5:1"), 0);
  EXPECT_THAT(Flushed(), ElementsAre("0:5:1\\OTHER", "0:5:1")) << "each partition's changes wait for its own flush";
}

TEST_F(DriverTest, AFailedSyncFailsEveryFlushUntilTheFileIsWrittenAnew) {
  // The host reports a lost write once; the driver keeps failing the partition's flushes,
  // with that error, until the file no longer holds what may be lost.
  const std::string renamed = std::string(P) + "\\" + Pad16("RENAMED");
  // `code` is the error the first flush meets for A. `then` is done after two failed flushes, and
  // `after` and `synced` describe the flush that follows it. Only an act that gives A new content
  // or removes it turns `after` to 0.
  struct Case {
    const char* label;
    int32_t code;
    std::function<void()> then;
    int32_t after;  // the flush after `then`
    std::vector<std::string> synced;
  } cases[] = {
      {"nothing done", ZERR_IO, [] {}, ZERR_IO, {}},
      {"another file written", ZERR_NOSPC, [&] { ASSERT_EQ(Put(Obj("B"), "b"), 0); }, ZERR_NOSPC, {Obj("B")}},
      {"written anew", ZERR_IO, [&] { ASSERT_EQ(Put(Obj("A"), "a2"), 0); }, 0, {Obj("A")}},
      {"opened for writing, which empties it", ZERR_IO,
       [&] { ASSERT_EQ(a3kFClose(a3kFOpen(Obj("A").c_str(), 1, 0)), 0); }, 0, {Obj("A")}},
      {"removed", ZERR_IO, [&] { ASSERT_EQ(a3kFRm(Obj("A").c_str()), 0); }, 0, {Smpl()}},
      {"renamed: the failure goes with it", ZERR_IO,
       [&] { ASSERT_EQ(a3kFRename(Obj("A").c_str(), Obj("A2").c_str()), 0); }, ZERR_IO, {Smpl()}},
      {"its volume renamed", ZERR_IO, [&] { ASSERT_EQ(a3kFRename(Vol().c_str(), renamed.c_str()), 0); }, ZERR_IO,
       {std::string(P)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh start of the driver forgets failures; the disk stays.
    zentrioTestReset();
    // The same order as in the fixture's SetUp, as the reset stopped both layers and unmounted the
    // disk.
    ASSERT_EQ(a3kaspiSetup(), 0);
    ASSERT_EQ(a3kVmmInitialize(), 0);
    ASSERT_EQ(a3kMountAll(), 2);
    // The disk kept the files of the round before; their deletion may fail and its result is
    // ignored.
    for (const char* name : {"A", "A2", "B"}) a3kFRm(Obj(name).c_str());
    ASSERT_EQ(Put(Obj("A"), "a"), 0);
    ASSERT_EQ(Put(Obj("B"), "b"), 0);
    // Gives the second partition something to sync, so its flush below succeeds with real work to
    // do. It is removed again in each round, or this call would meet a taken name in the next.
    ASSERT_EQ(a3kMkDir("0:5:1\\OTHER"), 0);
    ASSERT_EQ(zentrioTestFailSync(Obj("A").c_str(), c.code), 0);
    EXPECT_EQ(a3kFlush(P), c.code);
    EXPECT_THAT(Flushed(), ElementsAre(Obj("B"), Smpl())) << "the rest is synced";
    // The sync was set to fail once, so this second failure comes from the driver's own memory of
    // the first.
    EXPECT_EQ(a3kFlush(P), c.code) << "and the next flush fails too";
    EXPECT_EQ(a3kFlush("0:5:1"), 0) << "another partition's flush does not";
    ASSERT_EQ(a3kFRm("0:5:1\\OTHER"), 0);
    c.then();
    EXPECT_EQ(a3kFlush(P), c.after);
    EXPECT_THAT(Flushed(), ElementsAreArray(c.synced));
    if (IsDir(renamed)) {
      // Obj() builds its paths from the old volume name, so without this the deletions below would
      // miss the file that still fails.
      ASSERT_EQ(a3kFRename(renamed.c_str(), Vol().c_str()), 0);
    }
    for (const char* name : {"A", "A2"}) a3kFRm(Obj(name).c_str());
    EXPECT_EQ(a3kFlush(P), 0) << "a removed file fails no more";
  }

  // A directory whose sync failed may have lost entries: it fails the flushes until it is
  // removed, whatever is written in it meanwhile.
  const std::string sbnk = Vol() + "\\SBNK";
  ASSERT_EQ(a3kMkDir(sbnk.c_str()), 0);
  // The directory is new, so its volume changed as well. The volume's sync goes through while
  // SBNK's fails.
  ASSERT_EQ(zentrioTestFailSync(sbnk.c_str(), ZERR_IO), 0);
  EXPECT_EQ(a3kFlush(P), ZERR_IO);
  EXPECT_THAT(Flushed(), ElementsAre(Vol())) << "its volume's entry is synced";
  ASSERT_EQ(Put(sbnk + "\\BANK", "b"), 0);
  EXPECT_EQ(a3kFlush(P), ZERR_IO);
  // SBNK is synced this time and the flush fails all the same. Writing a file anew replaces
  // everything it held, but an entry added to a directory says nothing about the entries it may
  // have lost.
  EXPECT_THAT(Flushed(), ElementsAre(sbnk + "\\BANK", sbnk));
  ASSERT_EQ(a3kFRm((sbnk + "\\BANK").c_str()), 0);
  ASSERT_EQ(a3kFRm(sbnk.c_str()), 0);
  EXPECT_EQ(a3kFlush(P), 0);

  EXPECT_EQ(zentrioTestFailSync("0:5:7", ZERR_IO), ZERR_NOENT);
  // The code to inject has to be an error; 0 would mean success.
  EXPECT_EQ(zentrioTestFailSync(P, 0), ZERR_BADARG);
}

TEST_F(DriverTest, AWriterOpenAcrossRenamesIsSyncedUnderItsNewName) {
  // A write after its file or its volume took a new name is synced under that name: the old
  // one leads nowhere, and a flush that found nothing there would pass over the bytes.
  const std::string renamed = std::string(P) + "\\" + Pad16("RENAMED");
  const std::string moved = renamed + "\\SMPL\\MOVED";
  // This one descriptor stays open through both renames and the delete, so the driver has to keep
  // its path up to date.
  const int32_t writer = a3kFCreate(Obj("OPEN").c_str(), 1, 0x1E000000);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(a3kFWrite(writer, "one", 3), 3);
  ASSERT_EQ(a3kFlush(P), 0);
  ASSERT_EQ(a3kFRename(Obj("OPEN").c_str(), Obj("MOVED").c_str()), 0);
  ASSERT_EQ(a3kFWrite(writer, " two", 4), 4);
  ASSERT_EQ(a3kFlush(P), 0);
  // The directory is listed for the rename and the file for the write of " two", which came after
  // it.
  EXPECT_THAT(Flushed(), ElementsAre(Obj("MOVED"), Smpl()));
  ASSERT_EQ(a3kFRename(Vol().c_str(), renamed.c_str()), 0);
  ASSERT_EQ(a3kFWrite(writer, " three", 6), 6);
  // Set on the new path, the failure is met only if the driver syncs there. Had it kept the old
  // name, the flush would return 0 and the check below would show it.
  ASSERT_EQ(zentrioTestFailSync(moved.c_str(), ZERR_IO), 0);
  EXPECT_EQ(a3kFlush(P), ZERR_IO) << "the sync under the new name is the one that counts";
  EXPECT_THAT(Flushed(), ElementsAre(std::string(P)));
  // This also ends the failure recorded for the file. On a POSIX host an open file stays writable
  // after its name is gone, so the next write still succeeds.
  ASSERT_EQ(a3kFRm(moved.c_str()), 0);
  ASSERT_EQ(a3kFWrite(writer, " four", 5), 5);
  EXPECT_EQ(a3kFlush(P), 0) << "a file no name leads to holds nothing to lose";
  EXPECT_THAT(Flushed(), ElementsAre(renamed + "\\SMPL"));
  EXPECT_EQ(a3kFClose(writer), 0);
  ASSERT_EQ(a3kFRename(renamed.c_str(), Vol().c_str()), 0);
}

TEST_F(DriverTest, LocalToSfsCopiesOnlyRegularFiles) {
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = tmp / "sock";
  // sun_path is a small fixed array and strcpy checks no length, so a temporary folder with a long
  // name has to stop the test here.
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::filesystem::create_directory(tmp / "folder");
  // A link is judged by what it leads to, so one to a FIFO is refused like the FIFO.
  std::filesystem::create_symlink(tmp / "fifo", tmp / "link-to-fifo");
  ASSERT_EQ(Put(Obj("KEPT"), "old"), 0);

  // Opening a FIFO for reading waits for a writer, and none comes. SIGALRM then ends the process
  // after 20 seconds; it is cancelled after the loop so that it does not strike a later test.
  alarm(20);  // a blocking open would hang here for good
  for (const std::string& source : {tmp / "fifo", sock_path, tmp / "folder", tmp / "link-to-fifo",
                                    std::string("/dev/null")}) {
    EXPECT_EQ(a3kLocalToSfs(source.c_str(), Obj("NEW").c_str(), 0x1E000000), ZERR_NOTREG) << source;
    // With a target that exists, the source has to be checked before the target is emptied, or the
    // refusal would cost the old content.
    EXPECT_EQ(a3kLocalToSfs(source.c_str(), Obj("KEPT").c_str(), 0x1E000000), ZERR_NOTREG) << source;
  }
  alarm(0);
  close(sock);
  EXPECT_THAT(List(Smpl()), ElementsAre(".", "..", "KEPT")) << "nothing is made";
  EXPECT_EQ(Get(Obj("KEPT")), "old") << "nor replaced";
}

TEST_F(DriverTest, ErrorTexts) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {ZERR_NOENT, "no such file or directory"}, {ZERR_EXIST, "name exists"},
      {ZERR_INVAL, "invalid name"},              {ZERR_BADF, "bad descriptor"},
      {ZERR_EOF, "end of file"},                 {ZERR_NOSPC, "disk full"},
      {ZERR_MFILE, "too many open files"},       {ZERR_BUSY, "disk in use by another program"},
      {ZERR_NOTREG, "not a regular file"},       {-9999, "unknown error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(a3ksfsErrorText(c.code), c.text);
  std::set<std::string> texts;
  // The codes are consecutive negative numbers from ZERR_NOTREG up to ZERR_IO. The set drops equal
  // texts, so its size matches the number of codes only if no two share one. A code added outside
  // these bounds would not be covered.
  for (int32_t code = ZERR_NOTREG; code <= ZERR_IO; ++code) texts.insert(a3ksfsErrorText(code));
  EXPECT_EQ(texts.size(), static_cast<size_t>(ZERR_IO - ZERR_NOTREG + 1)) << "one text per kind of failure";
}

TEST_F(DriverTest, NamesRoundTripSafely) {
  const std::string names[] = {
      Pad16("TRAILING"),             // blanks pad sampler names
      "\xC4\xD6\xDC caf\xE9 \xFF",  // Latin-1 bytes
      "../../escape",               // a slash and dots are only characters of a name
      ".hidden",                    // a leading dot is not a host dot file
      "100% %41",                   // the escape character itself
      "tab\there\x01",              // control characters
  };
  // Each file holds its own name, so two names that ended up in one host file would show when they
  // are read back.
  for (const std::string& n : names) ASSERT_EQ(Put(Obj(n), n), 0) << n;
  std::vector<std::string> listed = List(Smpl());
  for (const std::string& n : names) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), n), listed.end()) << n;
    EXPECT_EQ(Get(Obj(n)), n);
  }
  // Every host name stays a plain name inside the type directory.
  for (const auto& e : std::filesystem::directory_iterator(root + "/0:5:0/VOL1%20%20%20%20%20%20%20%20%20%20%20%20/SMPL")) {
    std::string host = e.path().filename().string();
    EXPECT_NE(host[0], '.');
    // Only visible ASCII is allowed on the host, so blanks, control characters and bytes above
    // 0x7E have to be stored escaped.
    for (unsigned char c : host) EXPECT_TRUE(c >= 0x21 && c <= 0x7E && c != '/') << host;
  }
  // Shows the mapping at work: "../../escape" has its first dot and both slashes escaped, while
  // the other dots stay, since only a leading dot matters to the host.
  EXPECT_TRUE(std::filesystem::exists(root + "/0:5:0/VOL1%20%20%20%20%20%20%20%20%20%20%20%20/SMPL/%2E.%2F..%2Fescape"));

  // Host files that no name maps to are not part of the disk.
  WriteHostFile(root + "/0:5:0/VOL1%20%20%20%20%20%20%20%20%20%20%20%20/SMPL/raw space", "x");
  // The driver would store a blank as %20, and "zz" are no hex digits, so neither file can have
  // come from a name. The listing must pass over both.
  WriteHostFile(root + "/0:5:0/VOL1%20%20%20%20%20%20%20%20%20%20%20%20/SMPL/%zz", "x");
  EXPECT_EQ(List(Smpl()).size(), listed.size());
}

TEST_F(DriverTest, HarnessInjectsFailuresAndCounts) {
  ASSERT_EQ(Put(Obj("F"), "abc"), 0);
  int32_t before = zentrioTestCallCount("a3kFOpen");
  // Makes the second call from now on fail, once.
  ASSERT_EQ(zentrioTestFailCall("a3kFOpen", 2, ZERR_IO), 0);
  int32_t fd = a3kFOpen(Obj("F").c_str(), 0, 0);
  EXPECT_GE(fd, 0) << "the first call goes through";
  a3kFClose(fd);
  EXPECT_EQ(a3kFOpen(Obj("F").c_str(), 0, 0), ZERR_IO) << "the second fails";
  fd = a3kFOpen(Obj("F").c_str(), 0, 0);
  EXPECT_GE(fd, 0) << "and only that one";
  // The injected failure is counted like the two calls that went through.
  EXPECT_EQ(zentrioTestCallCount("a3kFOpen"), before + 3);

  // A failed close still releases the descriptor or the directory handle.
  ASSERT_EQ(zentrioTestFailCall("a3kFClose", 1, ZERR_IO), 0);
  // The caller sees an error, but the descriptor is gone. A program that closed it again would get
  // ZERR_BADF.
  EXPECT_EQ(a3kFClose(fd), ZERR_IO);
  EXPECT_EQ(zentrioTestOpenFiles(), 0);
  ASSERT_EQ(zentrioTestFailCall("a3kCloseDir", 1, ZERR_IO), 0);
  EXPECT_EQ(a3kCloseDir(a3kOpenDir(Vol().c_str(), 0)), ZERR_IO);
  EXPECT_EQ(zentrioTestOpenDirs(), 0);

  ASSERT_EQ(zentrioTestFailCall("a3kFWrite", 1, ZERR_NOSPC), 0);
  // The create inside Put goes through and only its write fails, so an empty G is left behind.
  EXPECT_EQ(Put(Obj("G"), "data"), ZERR_NOSPC);
  EXPECT_EQ(Get(Obj("G")), "") << "an injected failure does no work";

  // Rules count from when they are set, each on its own.
  ASSERT_EQ(zentrioTestFailCall("a3kFRm", 1, ZERR_IO), 0);
  ASSERT_EQ(zentrioTestFailCall("a3kFRm", 2, ZERR_BADF), 0);
  // Both rules were set before the first call, so one fires on call 1 and the other on call 2. The
  // third is answered by the driver itself: X does not exist.
  EXPECT_EQ(a3kFRm(Obj("X").c_str()), ZERR_IO);
  EXPECT_EQ(a3kFRm(Obj("X").c_str()), ZERR_BADF);
  EXPECT_EQ(a3kFRm(Obj("X").c_str()), ZERR_NOENT);

  EXPECT_EQ(zentrioTestFailCall("noSuchEntry", 1, ZERR_IO), ZERR_BADARG);
  // Calls are numbered from 1, so 0 is no valid position.
  EXPECT_EQ(zentrioTestFailCall("a3kFOpen", 0, ZERR_IO), ZERR_BADARG);
  EXPECT_EQ(zentrioTestCallCount("noSuchEntry"), -1);

  // The host path of an A3k path, as the driver maps its names.
  char host[512];
  std::string want = root + "/0:5:0/VOL1";
  for (int i = 0; i < 12; ++i) want += "%20";
  want += "/SMPL/F";
  EXPECT_EQ(zentrioTestHostPath(Obj("F").c_str(), host, sizeof host), static_cast<int32_t>(want.size()));
  EXPECT_EQ(std::string(host), want);
  // Four bytes hold three characters and the terminator. The return value is still the full
  // length, so a caller can tell that the path was cut.
  EXPECT_EQ(zentrioTestHostPath(Obj("F").c_str(), host, 4), static_cast<int32_t>(want.size())) << "cut as snprintf cuts";
  EXPECT_EQ(std::string(host), want.substr(0, 3));
  EXPECT_EQ(zentrioTestHostPath("9:9:9\\X", host, sizeof host), ZERR_NOENT);

  zentrioTestReset();
  EXPECT_EQ(zentrioTestCallCount("a3kFOpen"), 0);
  EXPECT_EQ(a3kOpenDir(P, 0), ZERR_NOTMOUNTED) << "a reset unmounts";
}

TEST_F(DriverTest, HarnessCrashSeamEndsTheProcessAtACallOrAfterAHostWrite) {
  // A child writes C ("abc": create, gathered write, close; two host writes) and renames it
  // to D (a third); the seam ends it at a call's start or right after a host write.
  struct Case {
    // In order the calls are create 1, write 2, close 3 and rename 4. The host writes are the
    // file's creation 1, the gathered bytes 2 and the rename 3. A 0 sets no stop of that kind.
    const char* label;
    int32_t nth_call, nth_write;
    // Null means the name must not exist, while "" means a file that exists and is empty. Crashing
    // at call 3 gives "": the bytes were still in the driver's memory when the process ended.
    const char *c, *d;  // what each name holds after; null: nothing
  } cases[] = {
      {"at the create", 1, 0, nullptr, nullptr},
      {"after the file was made", 0, 1, "", nullptr},
      {"at the close: the gathered bytes are lost", 3, 0, "", nullptr},
      {"after the bytes", 0, 2, "abc", nullptr},
      {"at the rename", 4, 0, "abc", nullptr},
      {"after the rename", 0, 3, nullptr, "abc"},
      {"no crash", 0, 0, nullptr, "abc"},
  };
  // Gives nullopt when the file cannot be opened. Reading an empty file returns the negative
  // end-of-file code, which is raised to 0 so that the result is an empty string.
  auto held = [](const std::string& path) -> std::optional<std::string> {
    int32_t fd = a3kFOpen(path.c_str(), 0, 0);
    if (fd < 0) return std::nullopt;
    std::string out(4096, '\0');
    int32_t n = a3kFRead(fd, out.data(), 4096);
    a3kFClose(fd);
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
  };
  for (const Case& c : cases) {
    a3kFRm(Obj("C").c_str());
    a3kFRm(Obj("D").c_str());
    // The crash ends only the child, and the parent then looks at what reached the shared disk.
    const testsupport::ChildEnd end = testsupport::RunInChild([&] {
      // Differences are used because the counters already hold the calls made before this point.
      const int32_t calls = zentrioTestCalls(), writes = zentrioTestHostWrites();
      // Set after the counts are taken and just before the work, so that positions count from the
      // create.
      zentrioTestCrashAt(c.nth_call, c.nth_write);
      Put(Obj("C"), "abc");
      a3kFRename(Obj("C").c_str(), Obj("D").c_str());
      // Without a crash, the counts say what the seam could have ended at.
      return zentrioTestCalls() - calls == 4 && zentrioTestHostWrites() - writes == 3 ? 0 : 1;
    });
    if (c.nth_call == 0 && c.nth_write == 0)
      EXPECT_TRUE(end.RanThrough()) << c.label << ": the counts are off";
    else
      EXPECT_TRUE(end.killed) << c.label;
    EXPECT_EQ(held(Obj("C")), c.c ? std::optional<std::string>(c.c) : std::nullopt) << c.label;
    EXPECT_EQ(held(Obj("D")), c.d ? std::optional<std::string>(c.d) : std::nullopt) << c.label;
  }
  zentrioTestCrashAt(0, 0);
  zentrioTestReset();
  EXPECT_EQ(zentrioTestCalls(), 0);
  EXPECT_EQ(zentrioTestHostWrites(), 0);
}
