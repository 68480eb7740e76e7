#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>

#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/vcl/Classes.h"
#include "platform/vcl/ReplacementFile.h"
#include "tests/support/PcFaults.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace vcl;

TEST(VclStreams, MemoryStream) {
  TMemoryStream m;
  EXPECT_EQ(m.Size(), 0);
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Position(), 6);
  m.SetPosition(2);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 4) << "a read stops at the end";
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(m.Read(buf, 8), 0);
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
  // The end is at 6, so this seeks to 8, which is allowed. The one byte written there makes the
  // size 9, with bytes 6 and 7 as the zeroed gap.
  m.Seek(2, soFromEnd);
  m.WriteBuffer("Z", 1);
  EXPECT_EQ(m.Size(), 9) << "writing past the end fills the gap with zeros";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), 9), std::string("abcdef\0\0Z", 9));
  EXPECT_THROW(m.Seek(-1, soFromBeginning), EStreamError);
  // The position was 9 after the last write, so cutting the stream to 3 has to pull it back to the
  // new end.
  m.SetSize(3);
  EXPECT_EQ(m.Position(), 3);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
}

TEST(VclStreams, CopyFrom) {
  TMemoryStream src, dst;
  std::string data(200000, 'x');
  // The bytes count up and wrap at 256, so a piece copied from the wrong offset would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  src.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  dst.WriteBuffer("head", 4);
  // The source stands at its end after the write above, so a copy from its current position would
  // find nothing; a count of 0 goes back to its start.
  EXPECT_EQ(dst.CopyFrom(src, 0), 200000) << "count 0: all of the source from its start";
  src.SetPosition(10);
  EXPECT_EQ(dst.CopyFrom(src, 5), 5);
  EXPECT_EQ(dst.Size(), 4 + 200000 + 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst.Memory()) + 4, 200000), data);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst.Memory()) + 200004, 5), data.substr(10, 5));
  // One byte is left here and two are asked for, so the copy raises an error where a plain Read
  // would return a short count.
  src.SetPosition(199999);
  EXPECT_THROW(dst.CopyFrom(src, 2), EReadError) << "a source that cannot supply the count";
}

TEST(VclStreams, FileStreamIsARegularFileOnly) {
  testsupport::TempDir tmp;
  std::filesystem::create_directory(tmp / "folder");
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {{tmp / "folder", "Is a directory"}, {tmp / "fifo", "Not a regular file"},
               {"/dev/null", "Not a regular file"}};
  // Opening a fifo with no process at the other end can block. The alarm's signal then ends the
  // test program after 20 seconds, and alarm(0) below calls it off once the loop is through.
  alarm(20);  // an open that blocked would hang here for good
  for (const Case& c : cases) {
    // The two opening modes and the creating one raise different exception classes, so each
    // handler also checks that it was reached from the right mode.
    for (uint16_t mode : {uint16_t(fmOpenRead | fmShareDenyWrite), uint16_t(fmOpenReadWrite), uint16_t(fmCreate)}) {
      try {
        TFileStream s(c.path, mode);
        ADD_FAILURE() << c.path << " opened in mode " << mode;
      } catch (const EFOpenError& e) {
        EXPECT_NE(mode, fmCreate);
        EXPECT_EQ(e.Message(), "Cannot open file \"" + c.path + "\". " + c.reason);
      } catch (const EFCreateError& e) {
        EXPECT_EQ(mode, fmCreate);
        EXPECT_NE(e.Message().find("Cannot create file \"" + c.path + "\". "), std::string::npos);
      }
    }
  }
  alarm(0);
  EXPECT_TRUE(std::filesystem::is_fifo(tmp / "fifo")) << "left as it was";
}

TEST(VclStreams, CopyFromFiles) {
  // File to file and file to memory, each from the source's position to the destination's.
  testsupport::TempDir tmp;
  std::string data(300000, '\0');
  // The i / 1000 term shifts the pattern at every thousandth byte. Without it the data would
  // repeat every 256 bytes, and a block copied from a wrong multiple of that could pass.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 1000);
  testsupport::WriteHostFile(tmp / "src", data);
  TFileStream src(tmp / "src", fmOpenRead | fmShareDenyWrite);
  {
    TFileStream dst(tmp / "dst", fmCreate);
    dst.WriteBuffer("head", 4);
    src.SetPosition(100);
    EXPECT_EQ(dst.CopyFrom(src, 200000), 200000);
    // The source moves on from 100 by the 200000 bytes copied, and the destination stands at 4 +
    // 200000.
    EXPECT_EQ(src.Position(), 200100);
    EXPECT_EQ(dst.Position(), 200004);
    EXPECT_EQ(dst.CopyFrom(src, 0), 300000) << "count 0: all of the source from its start";
  }
  EXPECT_EQ(testsupport::ReadHostFile(tmp / "dst"), "head" + data.substr(100, 200000) + data);

  TMemoryStream m;
  m.WriteBuffer("ab", 2);
  // The position may lie past the end: the stream holds 2 bytes here, and the copy starts at 5.
  m.SetPosition(5);
  src.SetPosition(10);
  EXPECT_EQ(m.CopyFrom(src, 1000), 1000);
  EXPECT_EQ(m.Position(), 1005);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), 1005), std::string("ab\0\0\0", 5) + data.substr(10, 1000))
      << "the gap before the position is cleared";
  // Of the 300000 bytes 10 are left, half of the 20 asked for, and the message gives both numbers.
  src.SetPosition(299990);
  try {
    m.CopyFrom(src, 20);
    ADD_FAILURE() << "a source that cannot supply the count";
  } catch (const EReadError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read from file \"" + (tmp / "src") + "\". The file ends after 10 of 20 bytes.");
  }
  // A failed copy into memory must not leave the 10 bytes it could read, so the size is still 5 +
  // 1000.
  EXPECT_EQ(m.Size(), 1005) << "and the stream keeps what it held";
  TFileStream reader(tmp / "src", fmOpenRead | fmShareDenyWrite);
  reader.SetPosition(299990);
  TFileStream dst(tmp / "dst2", fmCreate);
  EXPECT_THROW(dst.CopyFrom(reader, 20), EReadError);
}

TEST(VclStreams, MemoryStreamGrowth) {
  // Growing by many small writes, by a reserved capacity and by sizes keeps every byte.
  TMemoryStream m;
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    // Pieces run from 1 to 7 bytes, so the 20000 writes add up to 79997 bytes and the buffer has
    // to grow at many uneven points.
    const std::string piece(static_cast<size_t>(i % 7 + 1), static_cast<char>(i));
    m.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
    want += piece;
  }
  m.SetCapacity(10 << 20);
  EXPECT_EQ(m.Size(), static_cast<int64_t>(want.size())) << "capacity is not size";
  // Growing by 4 MiB and cutting back again must leave the first bytes as they were, even if the
  // memory has moved.
  m.SetSize(static_cast<int64_t>(want.size()) + (4 << 20));
  m.SetSize(static_cast<int64_t>(want.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), want.size()), want);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  m.WriteBuffer("x", 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), 1), "x");
}

TEST(VclStreams, FileStreamModes) {
  testsupport::TempDir tmp;
  const std::string f = tmp / "file.bin";
  EXPECT_THROW(TFileStream(f, fmOpenRead), EFOpenError);
  try {
    TFileStream s(tmp / "no/such/dir/x", fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find("Cannot create file \"" + tmp / "no/such/dir/x" + "\". "), std::string::npos);
  }
  {
    TFileStream s(f, fmCreate);
    s.WriteBuffer("hello world", 11);
    EXPECT_EQ(s.Size(), 11);
  }
  {
    TFileStream s(f, fmOpenRead | fmShareDenyWrite);
    // The descriptor itself is read-only, so the system would refuse a write even if the stream
    // class did not.
    EXPECT_EQ(fcntl(s.Handle(), F_GETFL) & O_ACCMODE, O_RDONLY);
    // Write reports how much it wrote and may return 0, while WriteBuffer turns anything short of
    // the full count into an exception.
    EXPECT_EQ(s.Write("x", 1), 0) << "a read-only stream writes nothing";
    EXPECT_THROW(s.WriteBuffer("x", 1), EWriteError);
    char buf[5];
    s.Seek(6, soFromBeginning);
    s.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    // A second reader may share; a writer that wants it alone may not.
    TFileStream reader(f, fmOpenRead | fmShareDenyWrite);
    EXPECT_THROW(TFileStream(f, fmOpenReadWrite | fmShareExclusive), EFOpenError);
    // Creating a file empties it, so the sharing conflict has to be found before the contents are
    // cut. The text read back below proves that.
    EXPECT_THROW(TFileStream(f, fmCreate), EFCreateError);
  }
  EXPECT_EQ(testsupport::ReadHostFile(f), "hello world") << "a refused create never empties the file";
  {
    TFileStream s(f, fmOpenReadWrite | fmShareExclusive);
    EXPECT_EQ(fcntl(s.Handle(), F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_THROW(TFileStream(f, fmOpenRead | fmShareDenyWrite), EFOpenError);
    // Five of the eleven bytes stay, which leaves "hello" once the block has closed the stream.
    s.SetSize(5);
    EXPECT_EQ(s.Size(), 5);
  }
  EXPECT_EQ(testsupport::ReadHostFile(f), "hello");
}

namespace {

// Returns the message if f throws E or a class derived from it. Another exception comes back with
// a prefix and a normal return as a fixed text, so a wrong outcome shows up as a readable
// difference between two strings.
template <typename E>
std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("(other exception) ") + e.what();
  }
  return "(no exception)";
}

}  // namespace

// Each failing call of a file stream raises the class library's error for it, naming the
// file and the system's reason; a full disk takes what fits.
TEST(VclStreams, FileStreamFaultsNameTheFileAndTheCause) {
  testsupport::TempDir tmp;
  testsupport::PcFaults faults;
  const std::string f = tmp / "file.bin";
  const std::string q = "\"" + f + "\". ";
  testsupport::WriteHostFile(f, "0123456789");
  char buf[10];
  struct Case {
    const char* op;
    int error;
    // The call is stored and not run while the table is built, since the fault for its row has to
    // be armed first.
    std::function<std::string()> run;
    std::string message;
  } cases[] = {
      {"FileOpen", EACCES, [&] { return Raised<EFCreateError>([&] { TFileStream(f, fmCreate); }); },
       "Cannot create file " + q + std::strerror(EACCES)},
      {"FileOpen", ENOENT, [&] { return Raised<EFOpenError>([&] { TFileStream(f, fmOpenRead); }); },
       "Cannot open file " + q + std::strerror(ENOENT)},
      {"FileWrite", ENOSPC,
       [&] { return Raised<EWriteError>([&] { TFileStream(f, fmOpenReadWrite).WriteBuffer("abc", 3); }); },
       "Cannot write to file " + q + std::strerror(ENOSPC)},
      {"FileRead", EIO, [&] { return Raised<EReadError>([&] { TFileStream(f, fmOpenRead).ReadBuffer(buf, 4); }); },
       "Cannot read from file " + q + std::strerror(EIO)},
      {"FileSeek", EIO, [&] { return Raised<EStreamError>([&] { TFileStream(f, fmOpenRead).SetPosition(3); }); },
       "Cannot seek in file " + q + std::strerror(EIO)},
      {"FileSetSize", EFBIG, [&] { return Raised<EStreamError>([&] { TFileStream(f, fmOpenReadWrite).SetSize(3); }); },
       "Cannot set the size of file " + q + std::strerror(EFBIG)},
      {"FileClose", EIO, [&] { return Raised<EWriteError>([&] { TFileStream(f, fmOpenReadWrite).Close(); }); },
       "Cannot close file " + q + std::strerror(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    faults.Reset();
    // The first call of the named operation fails with the given error. The assertion also catches
    // a misspelt name, which would otherwise leave the case running without a fault.
    ASSERT_TRUE(faults.Fail(c.op, 1, c.error));
    EXPECT_EQ(c.run(), c.message);
    // This matters most for the fmCreate row: a create that fails to open the file must not have
    // emptied it.
    EXPECT_EQ(testsupport::ReadHostFile(f), "0123456789") << "a failing call does none of its work";
  }

  // Without a rule a file that ends early still names itself.
  faults.Reset();
  EXPECT_EQ(Raised<EReadError>([&] { TFileStream(f, fmOpenRead).ReadBuffer(buf, 10 + 1); }),
            "Cannot read from file " + q + "The file ends after 10 of 11 bytes.");
  // A memory stream has no file to name, so the message stays general.
  EXPECT_EQ(Raised<EReadError>([] {
              TMemoryStream m;
              char b;
              m.ReadBuffer(&b, 1);
            }),
            "Stream read error");

  // The n-th call counts from the moment of arming; the calls before it go through.
  faults.Reset();
  {
    TFileStream s(f, fmCreate);
    // The rule is armed after the file is open and hits the third write from here. It fires once,
    // so the fourth write goes through and the file ends as "abcdgh" without "ef". The count of 4
    // includes the call that failed.
    ASSERT_TRUE(faults.Fail("FileWrite", 3, ENOSPC));
    s.WriteBuffer("ab", 2);
    s.WriteBuffer("cd", 2);
    EXPECT_THROW(s.WriteBuffer("ef", 2), EWriteError);
    s.WriteBuffer("gh", 2);
    EXPECT_EQ(faults.Count("FileWrite"), 4);
  }
  EXPECT_EQ(testsupport::ReadHostFile(f), "abcdgh");

  // A full disk: what fits is written, then the write fails.
  faults.Reset();
  // Room for 5 bytes: "abc" uses 3, so only "de" of the next four fits. Those two bytes stay in
  // the file although the call raises an error.
  faults.Capacity(5);
  {
    TFileStream s(f, fmCreate);
    s.WriteBuffer("abc", 3);
    EXPECT_EQ(Raised<EWriteError>([&] { s.WriteBuffer("defg", 4); }), "Cannot write to file " + q + std::strerror(ENOSPC));
  }
  EXPECT_EQ(testsupport::ReadHostFile(f), "abcde");

  EXPECT_FALSE(faults.Fail("fwrite", 1)) << "an unknown name arms nothing";
  // Calls are counted from 1, so 0 names none and is refused.
  EXPECT_FALSE(faults.Fail("FileWrite", 0));
  EXPECT_EQ(faults.Count("fwrite"), -1);
}

// A replacement takes the target's place only whole: any failing step on the way leaves the
// old file as it was and nothing else in its directory.
TEST(VclStreams, ReplacementFileReplacesOnlyWhenWhole) {
  testsupport::TempDir tmp;
  testsupport::PcFaults faults;
  const std::string target = tmp / "log.txt";
  auto replace = [&](const std::string& text) {
    ReplacementFile file(target);
    file.Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    file.Commit();
  };
  struct Case {
    const char* op;
    int nth;
    int error;
  } cases[] = {
      {"FileOpen", 1, EACCES}, {"FileWrite", 1, ENOSPC}, {"FileSync", 1, EIO},
      {"FileClose", 1, EIO},   {"FileRename", 1, EXDEV},
  };
  for (bool existed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.op) + (existed ? " over a file" : " of a new file"));
      std::filesystem::remove(target);
      if (existed) testsupport::WriteHostFile(target, "old log\r\n");
      const auto before = testsupport::HostTree(tmp.path());
      faults.Reset();
      ASSERT_TRUE(faults.Fail(c.op, c.nth, c.error));
      try {
        replace("new log, longer than the old one\r\n");
        ADD_FAILURE() << "no error";
      } catch (const EStreamError& e) {
        EXPECT_NE(e.Message().find("\"" + target + "\". " + std::strerror(c.error)), std::string::npos) << e.Message();
      }
      EXPECT_EQ(testsupport::HostTree(tmp.path()), before);
    }
  }
  // The folder's sync comes after the rename: the commit fails, and the new file stands.
  testsupport::WriteHostFile(target, "old log\r\n");
  faults.Reset();
  ASSERT_TRUE(faults.Fail("FileSync", 2, EIO));
  EXPECT_THROW(replace("synced\r\n"), EWriteError);
  EXPECT_EQ(testsupport::ReadHostFile(target), "synced\r\n");
  EXPECT_EQ(testsupport::HostTree(tmp.path()).size(), 1u);

  testsupport::WriteHostFile(target, "old log\r\n");
  faults.Reset();
  faults.Capacity(10);
  EXPECT_THROW(replace("more than ten bytes"), EWriteError);
  EXPECT_EQ(testsupport::ReadHostFile(target), "old log\r\n");

  faults.Reset();
  ::chmod(target.c_str(), 0640);
  replace("new log\r\n");
  EXPECT_EQ(testsupport::ReadHostFile(target), "new log\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replacement keeps the old file's permissions";
  EXPECT_EQ(testsupport::HostTree(tmp.path()).size(), 1u);

  // Through a link, the file it names is replaced and the link stays.
  const std::string link = tmp / "link.txt";
  std::filesystem::create_symlink(target, link);
  {
    ReplacementFile file(link);
    file.Stream().WriteBuffer("via link", 8);
    file.Commit();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(testsupport::ReadHostFile(target), "via link");
}

// The crash seam ends the process at the start of a call or right after a host write; what
// the file holds then is what a crash there would leave.
TEST(VclStreams, CrashSeamEndsTheProcessAtACallOrAfterAHostWrite) {
  testsupport::TempDir tmp;
  testsupport::PcFaults faults;
  const std::string f = tmp / "file.bin";
  struct Case {
    const char* label;
    int nth_call, nth_write;
    const char* holds;  // null: no file
  } cases[] = {
      {"at the open", 1, 0, nullptr},   {"after the file was made", 0, 1, ""},
      {"at the second write", 3, 0, "ab"}, {"after the first bytes", 0, 2, "ab"},
      {"no crash", 0, 0, "abcd"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(f);
    faults.Reset();
    const testsupport::ChildEnd end = testsupport::RunInChild([&] {
      vcl::iofaults::CrashAt(c.nth_call, c.nth_write);
      {
        TFileStream s(f, fmCreate);
        s.WriteBuffer("ab", 2);
        s.WriteBuffer("cd", 2);
      }
      // Three calls (an open, two writes), three host writes (the file made, two writes).
      return vcl::iofaults::Calls() == 3 && vcl::iofaults::HostWrites() == 3 ? 0 : 1;
    });
    if (c.nth_call == 0 && c.nth_write == 0)
      EXPECT_TRUE(end.RanThrough()) << c.label << ": the counts are off";
    else
      EXPECT_TRUE(end.killed) << c.label;
    EXPECT_EQ(std::filesystem::exists(f), c.holds != nullptr) << c.label;
    if (c.holds) {
      EXPECT_EQ(testsupport::ReadHostFile(f), c.holds) << c.label;
    }
  }
  faults.Reset();
  EXPECT_EQ(vcl::iofaults::Calls(), 0);
}

namespace {

// The names in dir, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Marked(const std::string& name) { return name.rfind(unfinished::kMark, 0) == 0; }

// Files and folders a user may keep that look like ours without our mark: never touched.
void PutLookalikes(const testsupport::TempDir& tmp) {
  testsupport::WriteHostFile(tmp / ".log.txt.abc123", "a user's file");
  std::filesystem::create_directories(tmp / ".00000002.Xy12ab");
  testsupport::WriteHostFile(tmp / ".00000002.Xy12ab/inside", "kept");
  testsupport::WriteHostFile(tmp / "~brimvale-unfinished~log.txt", "no leading dot: not ours");
}
const std::vector<std::string> kLookalikes = {".00000002.Xy12ab", ".log.txt.abc123", "~brimvale-unfinished~log.txt"};

// Runs body in a child process that the crash seam ends at the nth call (calls) or after the
// nth host write; true when the seam ended it, false when body ran to its end.
bool CrashedAt(bool calls, int nth, const std::function<void()>& body) {
  const testsupport::ChildEnd end = testsupport::RunInChild([&] {
    vcl::iofaults::Reset();
    vcl::iofaults::CrashAt(calls ? nth : 0, calls ? 0 : nth);
    body();
    return 0;
  });
  if (!end.killed) {
    EXPECT_TRUE(end.RanThrough()) << "the clean run failed";
  }
  return end.killed;
}

// A child that makes a replacement of target and a staging folder for final, then holds them
// until it is ended: a live process's unfinished work.
class Holder {
 public:
  Holder(const std::string& target, const std::string& final) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ReplacementFile file(target);
      file.Stream().WriteBuffer("held", 4);
      StagingFolder folder(final);
      char c = 1;
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    if (::read(ready[0], &c, 1) != 1) ADD_FAILURE() << "the holder did not start";
    ::close(ready[0]);
  }
  ~Holder() { End(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace

// A crash at each call and after each host write of a replacement leaves the target old or
// whole-new and nothing else but a marked leftover, which the next replacement into that
// folder removes; the user's own files that look alike stay.
TEST(VclStreams, ReplacementCrashedAnywhereLeavesTheOldOrNewFileAndOnlyMarkedLeftovers) {
  testsupport::TempDir tmp;
  testsupport::PcFaults faults;
  const std::string target = tmp / "log.txt";
  const std::string new_text(5000, 'n');
  auto replace = [&](const std::string& text) {
    ReplacementFile file(target);
    file.Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    file.Commit();
  };
  PutLookalikes(tmp);
  for (bool calls : {true, false}) {
    int points = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE((calls ? "crash at call " : "crash after host write ") + std::to_string(n));
      testsupport::WriteHostFile(target, "old");
      if (!CrashedAt(calls, n, [&] { replace(new_text); })) break;
      ++points;
      const std::string now = testsupport::ReadHostFile(target);
      EXPECT_TRUE(now == "old" || now == new_text) << now.size() << " bytes";
      for (const std::string& name : Names(tmp.path())) {
        if (name != "log.txt" && std::find(kLookalikes.begin(), kLookalikes.end(), name) == kLookalikes.end()) {
          EXPECT_TRUE(Marked(name)) << name;
        }
      }
      replace("next");
      std::vector<std::string> expected = kLookalikes;
      expected.push_back("log.txt");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Names(tmp.path()), expected) << "the next replacement removes what the crash left";
      EXPECT_EQ(testsupport::ReadHostFile(tmp / ".00000002.Xy12ab/inside"), "kept");
    }
    // The file made, its bytes, the rename; and each call.
    EXPECT_GE(points, 3) << (calls ? "calls" : "host writes");
  }
}

// Unfinished work that a live process holds, this one's included, is never removed; once the
// process has ended it is.
TEST(VclStreams, UnfinishedWorkOfALiveProcessStays) {
  testsupport::TempDir tmp;
  const std::string target = tmp / "log.txt", final = tmp / "00000001";
  PutLookalikes(tmp);
  Holder other(target, final);
  ReplacementFile mine(tmp / "other.txt");
  auto marked = [&] {
    int n = 0;
    for (const std::string& name : Names(tmp.path())) n += Marked(name);
    return n;
  };
  ASSERT_EQ(marked(), 3) << "the holder's file and folder, and this process's file";
  {
    ReplacementFile next(target);
    next.Stream().WriteBuffer("next", 4);
    next.Commit();
    StagingFolder staged(tmp / "00000002");
    EXPECT_EQ(marked(), 4) << "none removed while held";
  }
  other.End();
  ReplacementFile last(target);
  EXPECT_EQ(marked(), 2) << "this process's file and the new one";
  for (const std::string& name : kLookalikes) EXPECT_TRUE(std::filesystem::exists(tmp / name)) << name;
}

// While a replacement and a staging folder are under way, a hidden name is shown as the name
// it will take, in the registry's answer and in the errors of a stream opened on it by name;
// once they are gone, every path is itself again.
TEST(VclStreams, PendingNamesShowWhatAHiddenNameWillBe) {
  testsupport::TempDir tmp;
  testsupport::PcFaults faults;
  const std::string target = tmp / "log.txt", final = tmp / "00000002";
  std::string file_path, folder_path;
  {
    ReplacementFile file(target);
    StagingFolder folder(final + "/");
    file_path = file.Path();
    folder_path = folder.Path();
    const std::string folder_bare = folder_path.substr(0, folder_path.size() - 1);
    struct Case {
      std::string path, shown;
    } cases[] = {
        {file_path, target},
        {folder_path + "F001/0000", final + "/F001/0000"},
        {folder_bare, final},
        {folder_path, final + "/"},
        {folder_bare + "x/F001", folder_bare + "x/F001"},  // beside the hidden folder, not in it
        {target, target},
        {tmp / "other.txt", tmp / "other.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(PendingNames::Get().Shown(c.path), c.shown) << c.path;

    faults.Capacity(2);
    TFileStream in_tree(folder_path + "F002", fmCreate);
    try {
      in_tree.WriteBuffer("name", 4);
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_NE(e.Message().find("\"" + final + "/F002\""), std::string::npos) << e.Message();
    }
    faults.Reset();
  }
  for (const std::string& path : {file_path, folder_path + "F001/0000"})
    EXPECT_EQ(PendingNames::Get().Shown(path), path) << "gone, so shown as it is";
}

// The hidden name stays within the file system's limit however long the target's name, and is
// cut between characters.
TEST(VclStreams, ReplacementOfALongNameKeepsItsHiddenNameWithinTheLimit) {
  testsupport::TempDir tmp;
  std::string name;
  while (name.size() + 3 <= NAME_MAX) name += "\xc3\xa9";  // é, two bytes each
  name += "x";
  ASSERT_LE(name.size(), static_cast<size_t>(NAME_MAX));
  ReplacementFile file(tmp / name);
  const std::string hidden = std::filesystem::path(file.Path()).filename().string();
  EXPECT_TRUE(Marked(hidden)) << hidden;
  EXPECT_LE(hidden.size(), static_cast<size_t>(NAME_MAX));
  const std::string kept = hidden.substr(sizeof unfinished::kMark - 1, hidden.size() - (sizeof unfinished::kMark - 1) - 7);
  EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << "the name's start";
  EXPECT_EQ(kept.size() % 2, 0u) << "cut between characters";
  file.Stream().WriteBuffer("long", 4);
  file.Commit();
  EXPECT_EQ(testsupport::ReadHostFile(tmp / name), "long");
}

// A staging folder takes its name only whole and never over a name that is taken; every
// failing step, a sync included, leaves nothing of it; a crash at any point leaves the final
// name absent or whole, and the next staging folder in that parent removes the rest.
TEST(VclStreams, StagingFolderTakesItsNameWholeAndNeverReplaces) {
  testsupport::TempDir tmp;
  testsupport::PcFaults faults;
  const std::string final = tmp / "00000002";
  auto build = [&] {
    StagingFolder folder(final + "/");
    std::filesystem::create_directory(folder.Path() + "F001");
    TFileStream a(folder.Path() + "F001/0000", fmCreate);
    a.WriteBuffer("index", 5);
    a.Close();
    TFileStream b(folder.Path() + "F002", fmCreate);
    b.WriteBuffer("name", 4);
    b.Close();
    folder.Commit();
    folder.Keep();
  };
  const std::vector<std::string> whole = {"00000002\tdir", "00000002/F001\tdir",
                                          "00000002/F001/0000\tfile\t5\t" , "00000002/F002\tfile\t4\t"};
  auto is_whole = [&](const std::vector<std::string>& tree) {
    if (tree.size() != whole.size()) return false;
    for (size_t i = 0; i < tree.size(); ++i)
      if (tree[i].rfind(whole[i], 0) != 0) return false;
    return true;
  };
  PutLookalikes(tmp);
  const std::vector<std::string> skip = kLookalikes;

  // Each call a failure can hit, a sync of each file and folder among them.
  faults.Reset();
  build();
  const std::vector<std::string> made = testsupport::HostTree(tmp.path(), skip);
  EXPECT_TRUE(is_whole(made));
  EXPECT_GE(faults.Count("FileSync"), 5) << "two files, two folders, then the parent";
  const int syncs = faults.Count("FileSync");
  for (const char* op : {"DirCreate", "FileSync", "FileRename"}) {
    const int calls = faults.Count(op);
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE(std::string(op) + " #" + std::to_string(n));
      std::filesystem::remove_all(final);
      faults.Reset();
      ASSERT_TRUE(faults.Fail(op, n, EIO));
      try {
        build();
        ADD_FAILURE() << "no error";
      } catch (const EStreamError& e) {
        EXPECT_NE(e.Message().find("\"" + final), std::string::npos) << e.Message();
      }
      EXPECT_TRUE(testsupport::HostTree(tmp.path(), skip).empty())
          << (std::string(op) == "FileSync" && n == syncs ? "taken back from its name" : "removed");
    }
  }

  // A name taken meanwhile is left as it is, and the staging fails.
  faults.Reset();
  std::filesystem::remove_all(final);
  std::filesystem::create_directory(final);
  testsupport::WriteHostFile(final + "/theirs", "x");
  const auto before = testsupport::HostTree(tmp.path());
  EXPECT_THROW(build(), EFCreateError);
  EXPECT_EQ(testsupport::HostTree(tmp.path()), before);
  std::filesystem::remove_all(final);

  for (bool calls : {true, false}) {
    int points = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE((calls ? "crash at call " : "crash after host write ") + std::to_string(n));
      std::filesystem::remove_all(final);
      if (!CrashedAt(calls, n, build)) break;
      ++points;
      std::vector<std::string> tree;
      for (const std::string& entry : testsupport::HostTree(tmp.path(), skip))
        if (!Marked(entry)) tree.push_back(entry);
      EXPECT_TRUE(tree.empty() || is_whole(tree)) << ::testing::PrintToString(tree);
      std::filesystem::remove_all(final);
      faults.Reset();
      build();
      EXPECT_TRUE(is_whole(testsupport::HostTree(tmp.path(), skip)))
          << "the next staging removes what the crash left: "
          << ::testing::PrintToString(testsupport::HostTree(tmp.path(), skip));
    }
    EXPECT_GE(points, 6) << (calls ? "calls" : "host writes");
  }
  EXPECT_EQ(testsupport::ReadHostFile(tmp / ".00000002.Xy12ab/inside"), "kept");
}

// Where the file system keeps no locks, a replacement and a staging folder are each made once
// and written unlocked; a leftover there, whose lock no one can take, is never removed. A lock
// that stays busy (a sweep takes each new file first) ends the tries with an error.
TEST(VclStreams, UnfinishedWorkWhereNoLockCanBeTaken) {
  testsupport::TempDir tmp;
  testsupport::PcFaults faults;
  const std::string target = tmp / "log.txt", final = tmp / "00000001";
  const std::string leftover = tmp / (std::string(unfinished::kMark) + "log.txt.Ab12Cd");
  testsupport::WriteHostFile(leftover, "a crash's");
  struct Case {
    int error;
    bool made;
  } cases[] = {{ENOLCK, true}, {EOPNOTSUPP, true}, {EBADF, true} /* NFS: read-only descriptor */, {EWOULDBLOCK, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    std::filesystem::remove_all(final);
    std::filesystem::remove(target);
    faults.Reset();
    for (int n = 1; n <= 1000; ++n) ASSERT_TRUE(faults.Fail("FileLock", n, c.error));
    try {
      ReplacementFile file(target);
      file.Stream().WriteBuffer("new", 3);
      file.Commit();
      StagingFolder folder(final);
      folder.Commit();
      folder.Keep();
      EXPECT_TRUE(c.made);
    } catch (const EFCreateError& e) {
      EXPECT_FALSE(c.made) << e.Message();
      EXPECT_NE(e.Message().find("\"" + target + "\""), std::string::npos) << e.Message();
    }
    std::vector<std::string> expected = {std::filesystem::path(leftover).filename().string()};
    if (c.made) expected.insert(expected.end(), {"00000001", "log.txt"});
    std::vector<std::string> names;
    for (const std::string& name : Names(tmp.path()))
      if (!Marked(name) || name == expected.front()) names.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << "the leftover no lock guards stays";
    if (c.error != EWOULDBLOCK) {
      EXPECT_EQ(Names(tmp.path()).size(), expected.size()) << "each made once: " << ::testing::PrintToString(Names(tmp.path()));
    }
  }
}

// What a crash leaves of a replacement keeps permissions that let its owner open it, whatever
// the target's: a sweep must open a leftover to take its lock. Run as an ordinary user, since
// the superuser opens any file.
TEST(VclStreams, LeftoverOfAReplacementOverAnUnreadableFileIsRemoved) {
  testsupport::TempDir tmp;
  const std::string target = tmp / "log.txt";
  ::chmod(tmp.path().c_str(), 0777);
  const testsupport::ChildEnd end = testsupport::RunInChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
    testsupport::WriteHostFile(target, "old");
    ::chmod(target.c_str(), 0200);  // write-only, as a user may set it
    auto replace = [&](const std::string& text) {
      ReplacementFile file(target);
      file.Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
      file.Commit();
    };
    // Crashed right after its bytes were written (the file made, then its bytes).
    const bool crashed = testsupport::RunInChild([&] {
                           vcl::iofaults::CrashAt(0, 2);
                           replace("crashed");
                           return 0;
                         }).killed;
    if (!crashed) return 4;
    if (Names(tmp.path()).size() != 2) return 5;  // the target and the leftover
    replace("next");
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || (st.st_mode & 07777) != 0200) return 6;
    return Names(tmp.path()) == std::vector<std::string>{"log.txt"} ? 0 : 1;
  });
  EXPECT_EQ(end.code, 0) << "1: the leftover stayed; 3: no ordinary user; 4: no crash; 5: no leftover; "
                            "6: the target lost its permissions";
}
