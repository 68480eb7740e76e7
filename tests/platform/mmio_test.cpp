/*
 * Exercises the mmio calls on real files in temporary folders: opening, buffered reading and
 * writing, a full disk, and walking or building RIFF chunks. Results are checked from two sides,
 * by what the calls return or report as the position, and by the bytes that a separate read finds
 * in the file. A buffered handle may hold written bytes back, so file contents are compared after
 * a flush or close unless the test is about that delay. The chunk tests build their expected bytes
 * with small helpers here instead of with the chunk calls under test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/mmio/mmio.h"
#include "platform/mmio/mmreg.h"
#include "tests/support/PcFaults.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ReadHostFile;
using testsupport::TempDir;
using testsupport::WriteHostFile;

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  mmreg::put_le32(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}
// The size counts the body alone, without the 8 header bytes or a pad. Callers add the pad byte
// themselves after an odd body: "xyz" gives size 3 and needs one zero behind it. The id must have
// four characters.
std::string Chunk(const std::string& id, const std::string& body) { return id + le32(uint32_t(body.size())) + body; }

// Asks the system for the mode of the open descriptor, kept in adwInfo[0], so the test sees how
// the file was really opened and not just the flags handed back.
int AccessMode(HMMIO h) {
  MMIOINFO info;
  EXPECT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  return fcntl(static_cast<int>(info.adwInfo[0]), F_GETFL) & O_ACCMODE;
}

TEST(Mmio, OpenModes) {
  struct Case {
    const char* name;
    uint32_t flags;
    int access;
    bool truncates;
    int32_t buffer;
  } cases[] = {
      {"read", MMIO_READ | MMIO_ALLOCBUF, O_RDONLY, false, MMIO_DEFAULTBUFFER},
      {"read unbuffered", MMIO_READ, O_RDONLY, false, 0},
      {"write", MMIO_WRITE | MMIO_ALLOCBUF, O_WRONLY, false, MMIO_DEFAULTBUFFER},
      {"read and write", MMIO_READWRITE | MMIO_ALLOCBUF, O_RDWR, false, MMIO_DEFAULTBUFFER},
      {"create", MMIO_READWRITE | MMIO_CREATE | MMIO_ALLOCBUF, O_RDWR, true, MMIO_DEFAULTBUFFER},
  };
  TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = tmp / "file";
    // Written anew for each case, because the create case empties the file.
    WriteHostFile(f, "content");
    HMMIO h = mmioOpen(f.c_str(), nullptr, c.flags);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(AccessMode(h), c.access);
    MMIOINFO info;
    mmioGetInfo(h, &info, 0);
    EXPECT_EQ(info.cchBuffer, c.buffer);
    EXPECT_EQ(info.dwFlags, c.flags);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    // Opening for writing alone must keep the old content; only MMIO_CREATE empties the file.
    EXPECT_EQ(ReadHostFile(f), c.truncates ? "" : "content");
  }
}

// A directory exists but cannot be opened as a file, so its error differs from that of a missing
// path. MMIO_CREATE makes a file but not its missing parent folder. Contradictory flags are
// refused as such, even though the file exists.
TEST(Mmio, OpenFailures) {
  TempDir tmp;
  WriteHostFile(tmp / "file", "x");
  struct Case {
    std::string path;
    uint32_t flags;
    MMRESULT error;
  } cases[] = {
      {tmp / "missing", MMIO_READ, MMIOERR_FILENOTFOUND},
      {tmp.path(), MMIO_READ, MMIOERR_CANNOTOPEN},
      {tmp / "missing/sub", MMIO_READWRITE | MMIO_CREATE, MMIOERR_FILENOTFOUND},
      {tmp / "file", MMIO_READ | MMIO_CREATE, MMSYSERR_INVALFLAG},
      {tmp / "file", MMIO_WRITE | MMIO_READWRITE, MMSYSERR_INVALFLAG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The null handle does not say why the open failed; the reason comes back in this structure.
    MMIOINFO info;
    EXPECT_EQ(mmioOpen(c.path.c_str(), &info, c.flags), nullptr);
    EXPECT_EQ(info.wErrorRet, c.error);
  }
  // The refused open with MMIO_CREATE must not have emptied the file first.
  EXPECT_EQ(ReadHostFile(tmp / "file"), "x");
}

TEST(Mmio, AccessIsEnforced) {
  TempDir tmp;
  const std::string f = tmp / "file";
  WriteHostFile(f, "abc");
  char buf[4];
  HMMIO r = mmioOpen(f.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  EXPECT_EQ(mmioWrite(r, "x", 1), -1);
  // The refused write before this must not have moved the position: the read still starts at the
  // first byte and returns the 3 bytes there are, not the 4 asked for.
  EXPECT_EQ(mmioRead(r, buf, 4), 3);
  EXPECT_EQ(mmioRead(r, buf, 4), 0) << "at the end";
  EXPECT_EQ(mmioRead(r, buf, -1), -1);
  EXPECT_EQ(mmioClose(r, 0), MMSYSERR_NOERROR);
  HMMIO w = mmioOpen(f.c_str(), nullptr, MMIO_WRITE | MMIO_ALLOCBUF);
  EXPECT_EQ(mmioRead(w, buf, 1), -1);
  EXPECT_EQ(mmioWrite(w, "X", 1), 1);
  EXPECT_EQ(mmioClose(w, 0), MMSYSERR_NOERROR);
  // The write replaced the first byte in place and left the rest as it was.
  EXPECT_EQ(ReadHostFile(f), "Xbc");
}

// Random reads, writes and seeks of every size around the buffer's agree with a plain model
// of the file, buffered or not, before and after the bytes reach the disk.
TEST(Mmio, BufferedIoMatchesModel) {
  for (uint32_t buffering : {uint32_t{MMIO_ALLOCBUF}, uint32_t{0}}) {
    SCOPED_TRACE(buffering ? "buffered" : "unbuffered");
    TempDir tmp;
    const std::string f = tmp / "file";
    // Larger than the buffer, so that reads and writes cross its window's edges.
    std::string model(2 * MMIO_DEFAULTBUFFER + 30000, '\0');
    // A fixed seed makes each run take the same steps, so a reported step number can be
    // reproduced.
    std::mt19937 rng(7);
    for (char& ch : model) ch = static_cast<char>(rng());
    WriteHostFile(f, model);
    HMMIO h = mmioOpen(f.c_str(), nullptr, MMIO_READWRITE | buffering);
    ASSERT_NE(h, nullptr);
    // The position the handle should have; it is compared with the real one after every step.
    int64_t pos = 0;
    constexpr int B = MMIO_DEFAULTBUFFER;
    const int sizes[] = {1, 7, 100, 4095, B - 1, B, B + 1, 20000};
    for (int step = 0; step < 2000; ++step) {
      const int n = sizes[rng() % std::size(sizes)];
      switch (rng() % 4) {
        case 0: {  // seek near by (so that writes and reads meet the buffer's window), also past the end
          const int64_t near = pos + int64_t(rng() % (2 * B + 1)) - B;
          // The target is at most one buffer length away from pos and may lie up to 100 bytes past
          // the end. Such a seek alone must not lengthen the file, so the model stays as it is.
          const int32_t to = static_cast<int32_t>(std::clamp<int64_t>(near, 0, model.size() + 100));
          ASSERT_EQ(mmioSeek(h, to, SEEK_SET), to);
          pos = to;
          break;
        }
        case 1: {
          std::string bytes(n, '\0');
          for (char& ch : bytes) ch = static_cast<char>(rng());
          ASSERT_EQ(mmioWrite(h, bytes.data(), n), n);
          // A write past the end fills the gap with zeros. With 1000 bytes and pos 1040, the model
          // first grows to 1040 and the new bytes are then appended.
          if (pos > static_cast<int64_t>(model.size())) model.resize(pos, '\0');
          // Only bytes that exist are replaced, and the rest extend the model: at pos 990 of 1000,
          // writing 100 bytes replaces 10 and leaves 1090.
          model.replace(pos, std::min<int64_t>(n, model.size() - pos), bytes);
          pos += n;
          break;
        }
        case 2: {
          std::string got(n, '\0');
          const int32_t k = mmioRead(h, got.data(), n);
          // Past the end the difference is negative, and the clamp turns it into an expected read
          // of 0 bytes.
          const int64_t expect = std::clamp<int64_t>(int64_t(model.size()) - pos, 0, n);
          ASSERT_EQ(k, expect) << "step " << step;
          if (k > 0) {
            ASSERT_EQ(got.substr(0, k), model.substr(pos, k)) << "step " << step;
          }
          pos += k;
          break;
        }
        case 3:
          ASSERT_EQ(mmioSeek(h, 0, SEEK_END), int32_t(model.size())) << "the end counts unflushed bytes";
          pos = int64_t(model.size());
          break;
      }
      ASSERT_EQ(mmioSeek(h, 0, SEEK_CUR), pos);
    }
    EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), pos) << "a refused seek does not move";
    EXPECT_EQ(mmioFlush(h, 0), MMSYSERR_NOERROR);
    // Read while the handle is still open, so the flush alone must have brought the file up to
    // date.
    EXPECT_EQ(ReadHostFile(f), model) << "flushed before the close";
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  }
}

// A PC disk that can take only a few more bytes: each way a write reaches the file (a small
// write through the buffer, flushed or closed; a large one that fills the buffer and goes
// past it; an unbuffered one) fails, and the file holds just the bytes that fitted, the
// first of the write. A flush after room was made writes only the rest.
TEST(Mmio, AFullDiskTakesOnlyWhatFits) {
  // The call at which the full disk must show: mmioFlush, mmioClose or mmioWrite itself.
  enum Reaches { Flush, Close, Direct };
  struct Case {
    const char* name;
    uint32_t buffering;
    int32_t size;
    Reaches via;
    bool owed;  // the close still has bytes of the buffer to write
  } cases[] = {
      {"buffered, at the flush", MMIO_ALLOCBUF, 100, Flush, false},
      {"buffered, at the close", MMIO_ALLOCBUF, 100, Close, true},
      {"buffered, larger than the buffer", MMIO_ALLOCBUF, int32_t{MMIO_DEFAULTBUFFER} + 100, Direct, true},
      {"unbuffered", 0, 100, Direct, false},
  };
  TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = tmp / "file";
    std::string bytes(static_cast<size_t>(c.size), '\0');
    // A running alphabet, so the bytes that got through can be told apart: the first ten are
    // "abcdefghij".
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    testsupport::PcFaults faults;
    HMMIO h = mmioOpen(f.c_str(), nullptr, MMIO_READWRITE | MMIO_CREATE | c.buffering);
    ASSERT_NE(h, nullptr);
    // Set after the open, so that only the writing meets the limit.
    faults.Capacity(10);
    const int32_t wrote = mmioWrite(h, bytes.data(), c.size);
    if (c.via == Direct) {
      // The write as a whole counts as failed, although its first 10 bytes did reach the file.
      EXPECT_EQ(wrote, -1);
    } else {
      EXPECT_EQ(wrote, c.size) << "into the buffer";
      EXPECT_EQ(ReadHostFile(f), "") << "nothing written yet";
      EXPECT_EQ(c.via == Flush ? mmioFlush(h, 0) : mmioClose(h, 0), MMIOERR_CANNOTWRITE);
    }
    const std::string held = ReadHostFile(f);
    ASSERT_EQ(held.size(), 10u);
    EXPECT_EQ(held, bytes.substr(0, 10));
    if (c.via == Flush) {
      // Makes room for exactly the remaining 90 bytes. The flush must continue after the 10
      // already written; the comparison below would show bytes lost or repeated.
      faults.Capacity(c.size - 10);
      EXPECT_EQ(mmioFlush(h, 0), MMSYSERR_NOERROR) << "the rest fits";
      EXPECT_TRUE(ReadHostFile(f) == bytes);
    }
    // In the Close case the handle is already gone and must not be closed again.
    if (c.via != Close) {
      // The write larger than the buffer left bytes there, so the close tries them against the
      // still full disk and fails too. The unbuffered handle has nothing left to write.
      EXPECT_EQ(mmioClose(h, 0), c.owed ? MMIOERR_CANNOTWRITE : MMSYSERR_NOERROR);
      EXPECT_EQ(ReadHostFile(f).size(), c.via == Flush ? bytes.size() : 10u);
    }
  }
}

// RIFF "WAVE" { "abc " (3 bytes and a pad), LIST "INFO", "fmt " } then a chunk behind the form.
std::string SampleRiff() {
  // The offsets that the Descend cases rely on: "abc " starts at 12 with data at 20 and its pad at
  // 23, LIST at 24 with data at 32, "fmt " at 46 with data at 54. The form ends at 70, where
  // "junk" starts, with data at 78. The LIST size is 14: 4 for its type, 8 for the inner header
  // and 2 for the inner data.
  return Chunk("RIFF", "WAVE" + Chunk("abc ", "xyz") + std::string(1, '\0') + Chunk("LIST", "INFO" + Chunk("ISFT", "ab")) +
                           Chunk("fmt ", std::string(16, 'f'))) +
         Chunk("junk", "1234");
}

TEST(Mmio, Descend) {
  TempDir tmp;
  const std::string f = tmp / "riff";
  const std::string riff = SampleRiff();
  WriteHostFile(f, riff);
  struct Case {
    const char* name;
    FOURCC find;  // 0: the chunk at the riff's first subchunk, no search
    bool in_riff;
    MMRESULT result;
    uint32_t size, type, offset;
  } cases[] = {
      {"first subchunk", 0, true, MMSYSERR_NOERROR, 3, 0, 20},
      {"behind a pad byte", mmioFOURCC('L', 'I', 'S', 'T'), true, MMSYSERR_NOERROR, 14, mmioFOURCC('I', 'N', 'F', 'O'), 32},
      {"behind a list", mmioFOURCC('f', 'm', 't', ' '), true, MMSYSERR_NOERROR, 16, 0, 54},
      {"outside the parent", mmioFOURCC('j', 'u', 'n', 'k'), true, MMIOERR_CHUNKNOTFOUND, 0, 0, 0},
      {"without a parent", mmioFOURCC('j', 'u', 'n', 'k'), false, MMSYSERR_NOERROR, 4, 0, 78},
      {"missing", mmioFOURCC('d', 'a', 't', 'a'), false, MMIOERR_CHUNKNOTFOUND, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMMIO h = mmioOpen(f.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    MMCKINFO form;
    ASSERT_EQ(mmioDescend(h, &form, nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(form.ckid, FOURCC_RIFF);
    EXPECT_EQ(form.fccType, mmioFOURCC('W', 'A', 'V', 'E'));
    // Takes off the form's own 8-byte header and the 12 bytes of the chunk behind it: 82 - 8 - 12
    // = 62.
    EXPECT_EQ(form.cksize, riff.size() - 8 - 12);
    EXPECT_EQ(form.dwDataOffset, 8u);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12) << "behind the form type";
    MMCKINFO ck;
    ck.ckid = c.find;
    // The parent bounds the search. The form's data runs from 8 to 70, so "junk" at 70 is found
    // only without a parent.
    EXPECT_EQ(mmioDescend(h, &ck, c.in_riff ? &form : nullptr, c.find ? uint32_t{MMIO_FINDCHUNK} : 0u), c.result);
    if (c.result == MMSYSERR_NOERROR) {
      EXPECT_EQ(ck.cksize, c.size);
      EXPECT_EQ(ck.fccType, c.type);
      EXPECT_EQ(ck.dwDataOffset, c.offset);
      // Descending into a chunk with a form type also passes that type: for LIST the position is
      // 32 + 4 = 36, for the others it is the start of the data.
      EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), int32_t(c.offset + (c.type ? 4 : 0)));
      EXPECT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
      // The ascend moves to the next chunk wherever the position was, rounding an odd size up: 20
      // + 3 + 1 = 24.
      EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), int32_t(c.offset + c.size + (c.size & 1))) << "behind the pad byte";
    }
    mmioClose(h, 0);
  }
  EXPECT_EQ(ReadHostFile(f), riff) << "reading writes nothing";

  // An empty file, an id without its size, and a full header whose form type stops after two of
  // its four bytes.
  for (size_t cut : {0, 4, 10}) {
    SCOPED_TRACE(cut);
    WriteHostFile(f, riff.substr(0, cut));
    HMMIO h = mmioOpen(f.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    MMCKINFO form;
    EXPECT_EQ(mmioDescend(h, &form, nullptr, 0), MMIOERR_CHUNKNOTFOUND) << "a header cut short";
    mmioClose(h, 0);
  }
}

TEST(Mmio, CreateChunkAndAscendWriteSizesAndPad) {
  TempDir tmp;
  const std::string f = tmp / "new";
  HMMIO h = mmioOpen(f.c_str(), nullptr, MMIO_READWRITE | MMIO_CREATE | MMIO_ALLOCBUF);
  // The form's size is not known yet and starts at 0; its ascend fills it in.
  MMCKINFO form{}, ck{};
  form.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioCreateChunk(h, &form, MMIO_CREATERIFF), MMSYSERR_NOERROR);
  EXPECT_EQ(form.ckid, FOURCC_RIFF);
  EXPECT_EQ(form.dwDataOffset, 8u);
  ck.ckid = mmioFOURCC('a', 'b', 'c', ' ');
  ck.cksize = 1000;  // corrected by the ascend
  ASSERT_EQ(mmioCreateChunk(h, &ck, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(ck.dwDataOffset, 20u);
  EXPECT_EQ(mmioWrite(h, "xyz", 3), 3);
  // Inner chunks are ascended first. This adds the pad byte, which the form's size must include:
  // 24 - 8 = 16.
  ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(ck.cksize, 3u);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 24) << "behind the pad byte";
  ASSERT_EQ(mmioAscend(h, &form, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(form.cksize, 16u);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(ReadHostFile(f), Chunk("RIFF", "WAVE" + Chunk("abc ", "xyz") + std::string(1, '\0')));
}

}  // namespace
