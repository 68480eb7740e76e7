#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/vcl/Classes.h"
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
  m.Seek(2, soFromEnd);
  m.WriteBuffer("Z", 1);
  EXPECT_EQ(m.Size(), 9) << "writing past the end fills the gap with zeros";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), 9), std::string("abcdef\0\0Z", 9));
  EXPECT_THROW(m.Seek(-1, soFromBeginning), EStreamError);
  m.SetSize(3);
  EXPECT_EQ(m.Position(), 3);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
}

TEST(VclStreams, CopyFrom) {
  TMemoryStream src, dst;
  std::string data(200000, 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  src.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  dst.WriteBuffer("head", 4);
  EXPECT_EQ(dst.CopyFrom(src, 0), 200000) << "count 0: all of the source from its start";
  src.SetPosition(10);
  EXPECT_EQ(dst.CopyFrom(src, 5), 5);
  EXPECT_EQ(dst.Size(), 4 + 200000 + 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst.Memory()) + 4, 200000), data);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst.Memory()) + 200004, 5), data.substr(10, 5));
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
  alarm(20);  // an open that blocked would hang here for good
  for (const Case& c : cases) {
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
    EXPECT_EQ(fcntl(s.Handle(), F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(s.Write("x", 1), 0) << "a read-only stream writes nothing";
    EXPECT_THROW(s.WriteBuffer("x", 1), EWriteError);
    char buf[5];
    s.Seek(6, soFromBeginning);
    s.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    // A second reader may share; a writer that wants it alone may not.
    TFileStream reader(f, fmOpenRead | fmShareDenyWrite);
    EXPECT_THROW(TFileStream(f, fmOpenReadWrite | fmShareExclusive), EFOpenError);
    EXPECT_THROW(TFileStream(f, fmCreate), EFCreateError);
  }
  EXPECT_EQ(testsupport::ReadHostFile(f), "hello world") << "a refused create never empties the file";
  {
    TFileStream s(f, fmOpenReadWrite | fmShareExclusive);
    EXPECT_EQ(fcntl(s.Handle(), F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_THROW(TFileStream(f, fmOpenRead | fmShareDenyWrite), EFOpenError);
    s.SetSize(5);
    EXPECT_EQ(s.Size(), 5);
  }
  EXPECT_EQ(testsupport::ReadHostFile(f), "hello");
}
