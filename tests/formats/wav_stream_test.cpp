/*
 * Builds small WAV files byte by byte in a temporary directory, opens them through
 * TFileWaveStream, or through TWaveStream on a borrowed multimedia handle, and checks offsets,
 * formats, file positions and exception texts. Opening parses or writes the header and leaves the
 * file at the first data byte; Read, Write and Seek then count in frames of nBlockAlign bytes, and
 * Destroy finishes the stream. The tests run tables of cases whose rows reuse one path, so each
 * row rewrites its file first, while the seek tables walk a single open stream and depend on row
 * order. The last test makes one chosen multimedia call fail at a time and checks which stage
 * reports it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "formats/waveio.h"
#include "platform/vcl/Exception.h"
#include "tests/formats/wav_files.h"
#include "tests/support/PcFaults.h"
#include "tests/support/TempDir.h"

namespace {

using namespace wavtest;
using testsupport::ReadHostFile;
using testsupport::TempDir;
using testsupport::WriteHostFile;

// A seek of 0 from the current position moves nothing and returns where the file stands. The
// result is in bytes from the start of the file, unlike Seek and Length, which count frames from
// the first data byte.
int32_t FilePosition(const TWaveStream& s) { return mmioSeek(s.Handle, 0, SEEK_CUR); }

// Returns a text instead of failing by itself, so a call that wrongly succeeds shows up in
// EXPECT_EQ as "(no exception)" beside the expected message. Only vcl::Exception is caught;
// another type passes through and fails the test.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const vcl::Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

// The usual offset of 44 is 12 bytes of RIFF header, 8 + 16 of fmt chunk and 8 of data chunk
// header. Length is the data size divided by the block size, rounded down: 1000 / 2 = 500, and
// 1001 bytes give 500 too.
TEST(WavStream, Layouts) {
  const WAVEFORMATEX mono16 = Pcm(1, 44100, 16);
  const std::string data = Pattern(1000);
  // Four extra bytes follow the 18-byte record, so the data starts at 12 + 8 + 22 + 8 = 50. The
  // row expects them skipped in the file yet absent from Format, whose cbSize must be 0.
  WAVEFORMATEX pcm_with_extra = acmtest::Format(WAVE_FORMAT_PCM, 2, 8000, 8, 2, "ABCD");
  // For a non-PCM tag the reader wants a cbSize even when the fmt chunk has only 16 bytes, and
  // takes it from byte 36, just behind the chunk. The row puts a chunk there whose id is the bytes
  // 2, 0, 'a', 'b': read as a record they are a count of 2 and "ab", read as a chunk they are an
  // empty one of 8 bytes. The data therefore starts at 36 + 8 + 8 = 52.
  const WAVEFORMATEX alaw = acmtest::Plain(WAVE_FORMAT_ALAW, 1, 8000, 8);
  struct Case {
    const char* name;
    std::string file;
    // The length follows the size written in the data chunk's header, not the bytes present:
    // 100000 claimed bytes give 50000 frames although 1000 exist. A size of 0xFFFFFFFF with 1-byte
    // frames would not fit the signed length and is held at INT32_MAX.
    int32_t data_offset, length;
    uint16_t tag, block;
    std::string extra;  // the extra bytes kept in Format
  } cases[] = {
      {"usual 44-byte header", Riff(Fmt16(mono16) + Chunk("data", data)), 44, 500, 1, 2, ""},
      {"fmt of 18 bytes", Riff(Fmt(mono16) + Chunk("data", data)), 46, 500, 1, 2, ""},
      {"pcm fmt with extra bytes ignores them", Riff(Fmt(pcm_with_extra) + Chunk("data", data)), 50, 500, 1, 2, ""},
      {"data before fmt", Riff(Chunk("data", data) + Fmt16(mono16)), 20, 500, 1, 2, ""},
      {"odd data size", Riff(Fmt16(mono16) + Chunk("data", Pattern(1001)) + Info()), 44, 500, 1, 2, ""},
      {"chunks before both", Riff(Info() + Chunk("junk", "x") + Fmt16(mono16) + Chunk("data", data)), 44 + 34 + 10, 500,
       1, 2, ""},
      {"trailing list", Riff(Fmt16(mono16) + Chunk("data", data) + Info()), 44, 500, 1, 2, ""},
      {"data longer than the file", Riff(Fmt16(mono16) + Chunk("data", data, 100000)), 44, 50000, 1, 2, ""},
      {"unfinished stream size", Riff(Fmt16(acmtest::Plain(WAVE_FORMAT_PCM, 1, 8000, 8)) + Chunk("data", data, 0xFFFFFFFF)),
       44, INT32_MAX, 1, 1, ""},
      {"non-pcm fmt of 16 reads the count behind the chunk",
       Riff(Fmt16(alaw) + Chunk(std::string("\x02\x00", 2) + "ab", "") + Chunk("data", data)), 52, 1000, 6, 1, "ab"},
      {"ima adpcm", Riff(Fmt(acmtest::Ima(1, 22050, 256)) + Chunk("data", Pattern(1024))), 48, 4, 0x11, 256,
       Le16(505)},
  };
  TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = tmp / "file.wav";
    WriteHostFile(f, c.file);
    TFileWaveStream s(f);
    EXPECT_EQ(s.DataOffset, c.data_offset);
    EXPECT_EQ(s.Length, c.length);
    // Holds also when data comes before fmt, where the reader has to go back after parsing the
    // format.
    EXPECT_EQ(FilePosition(s), c.data_offset) << "at the first data byte";
    EXPECT_EQ(s.Format->wFormatTag(), c.tag);
    EXPECT_EQ(s.Format->nBlockAlign(), c.block);
    EXPECT_EQ(s.Format->cbSize(), c.extra.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Format->extra()), s.Format->extra_size()), c.extra);
    // The stream is finished before the bytes are compared, so a size corrected by Destroy would
    // be noticed, for instance in the row whose data size is deliberately too large.
    s.Destroy();
    EXPECT_EQ(ReadHostFile(f), c.file) << "reading changes nothing";
  }
}

// The rows follow the order in which the parser works, each file being sound up to the step that
// must refuse it. Chunks placed after the RIFF form's end must not be found, since the searches
// stay inside the form.
TEST(WavStream, ParseFailures) {
  const WAVEFORMATEX mono16 = Pcm(1, 44100, 16);
  const WAVEFORMATEX mulaw = acmtest::Plain(WAVE_FORMAT_MULAW, 1, 8000, 8);
  const std::string data = Chunk("data", Pattern(100));
  // Frame counts are byte counts divided by the block alignment, so a zero has to be refused while
  // opening.
  WAVEFORMATEX no_align = mono16;
  no_align.nBlockAlign(0);
  WAVEFORMATEX mp3 = acmtest::Format(WAVE_FORMAT_MPEGLAYER3, 2, 44100, 0, 1, Pattern(12));
  struct Case {
    const char* name;
    std::string file;
    std::string message;
  } cases[] = {
      {"empty", "", "Invalid multimedia file!"},
      {"header cut short", "RIFF\x04\x00\x00\x00", "Invalid multimedia file!"},
      {"riff avi", Riff(Fmt16(mono16) + data, "AVI "), "Not a wave file!"},
      {"first chunk not riff", Chunk("RIFX", "WAVE" + Fmt16(mono16) + data), "Not a wave file!"},
      {"no fmt", Riff(data), "Couldn't find 'fmt' chunk!"},
      {"fmt behind the form", Riff("") + Fmt16(mono16) + data, "Couldn't find 'fmt' chunk!"},
      {"fmt of 15", Riff(Chunk("fmt ", FmtBody(mono16, 15)) + data), "Abnormal 'fmt' size!"},
      {"file ends in fmt", Riff(Fmt16(mono16)).substr(0, 30), "Error reading 'fmt' chunk!"},
      {"file ends before the count", Riff(Fmt16(mulaw)), "Error reading 'waveformatex' length!"},
      {"extra bytes cut short", Riff(Chunk("fmt ", FmtBody(mulaw, 16) + Le16(10) + "1234")),
       "Error reading 'waveformatex'!"},
      {"mpeg layer-3", Riff(Fmt(mp3) + data), "MPEG Layer-3 compression is not supported."},
      {"block alignment 0", Riff(Fmt16(no_align) + data), "Abnormal block alignment!"},
      {"no data", Riff(Fmt16(mono16) + Info()), "Couldn't find 'data' chunk!"},
      {"data behind the form", Riff(Fmt16(mono16)) + data, "Couldn't find 'data' chunk!"},
  };
  TempDir tmp;
  // A constructor that throws never gets its own destructor run, so the stream has to close its
  // file itself on each failing path. Comparing the open descriptors with this first list shows a
  // leak at the row that caused it.
  const auto before = OpenDescriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(tmp / "bad.wav", c.file);
    EXPECT_EQ(Message([&] { TFileWaveStream s(tmp / "bad.wav"); }), c.message);
    EXPECT_EQ(OpenDescriptors(), before) << "the file is closed again";
  }
  EXPECT_EQ(Message([&] { TFileWaveStream s(tmp / "missing.wav"); }), "Can't open file stream.");
  // A directory exists but is no file to read, and is reported just like a missing one.
  EXPECT_EQ(Message([&] { TFileWaveStream s(tmp.path()); }), "Can't open file stream.");
  EXPECT_EQ(OpenDescriptors(), before);
}

// The user's file is opened for reading only, so a read-only file (or medium) imports.
TEST(WavStream, ReadPathOpensForReadingOnly) {
  TempDir tmp;
  const std::string f = tmp / "locked.wav";
  const std::string file = Riff(Fmt16(Pcm(1, 44100, 16)) + Chunk("data", Pattern(64)));
  WriteHostFile(f, file);
  ASSERT_EQ(chmod(f.c_str(), 0444), 0);
  TFileWaveStream s(f);
  MMIOINFO info;
  ASSERT_EQ(mmioGetInfo(s.Handle, &info, 0), MMSYSERR_NOERROR);
  // The descriptor's access mode is asked directly because the permission bits alone prove little:
  // a privileged user could open the 0444 file for writing as well. The descriptor is in
  // adwInfo[0].
  EXPECT_EQ(fcntl(static_cast<int>(info.adwInfo[0]), F_GETFL) & O_ACCMODE, O_RDONLY);
  std::string frames(64, '\0');
  EXPECT_EQ(s.Read(frames.data(), 32), 32);
  EXPECT_EQ(frames, Pattern(64));
  s.Destroy();
  EXPECT_EQ(ReadHostFile(f), file);
}

// The base stream works on its owner's handle and never closes it, also when it fails.
TEST(WavStream, BaseStreamLeavesTheHandleToItsOwner) {
  TempDir tmp;
  WriteHostFile(tmp / "good.wav", Riff(Fmt16(Pcm(1, 8000, 8)) + Chunk("data", "abcdef")));
  WriteHostFile(tmp / "bad.wav", Riff(Fmt16(Pcm(1, 8000, 8))));
  HMMIO good = mmioOpen((tmp / "good.wav").c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  HMMIO bad = mmioOpen((tmp / "bad.wav").c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  {
    TWaveStream s(good);
    std::string buf(6, '\0');
    EXPECT_EQ(s.Read(buf.data(), 6), 6);
    EXPECT_EQ(buf, "abcdef");
    s.Destroy();
  }
  // This file ends after its fmt chunk, so the constructor throws. Closing the handle successfully
  // below shows that the failed stream had not closed it.
  EXPECT_EQ(Message([&] { TWaveStream s(bad); }), "Couldn't find 'data' chunk!");
  EXPECT_EQ(mmioSeek(good, 0, SEEK_SET), 0) << "still open";
  EXPECT_EQ(mmioClose(good, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioClose(bad, 0), MMSYSERR_NOERROR);
}

// Five 2-byte frames use up the data chunk, and the next read runs on into the 34-byte list and
// the final "!". Those 35 bytes make 17 whole frames; the odd byte is consumed but not counted, so
// callers have to limit reads by Length themselves.
TEST(WavStream, ReadIsNotLimitedToTheDataChunk) {
  TempDir tmp;
  const std::string list = Info();
  WriteHostFile(tmp / "f.wav", Riff(Fmt16(Pcm(1, 8000, 16)) + Chunk("data", Pattern(10)) + list) + "!");
  TFileWaveStream s(tmp / "f.wav");
  std::string buf(100, '\0');
  EXPECT_EQ(s.Read(buf.data(), 5), 5);
  EXPECT_EQ(buf.substr(0, 10), Pattern(10));
  EXPECT_EQ(s.Read(buf.data(), 100), 17) << "the list chunk's 34 bytes and a byte that makes no frame";
  EXPECT_EQ(buf.substr(0, 34), list);
  EXPECT_EQ(FilePosition(s), 44 + 10 + 35) << "the partial frame's byte was read";
  EXPECT_EQ(s.Read(buf.data(), 100), 0) << "at the end of the file";
  EXPECT_EQ(s.Read(buf.data(), 0), 0);
  EXPECT_EQ(Message([&] { s.Read(buf.data(), -1); }), "Error reading from file.");
  s.Destroy();
}

TEST(WavStream, Seek) {
  TempDir tmp;
  // Stereo 16-bit: frames of 4 bytes, 100 frames of data, then 10 bytes of another chunk.
  WriteHostFile(tmp / "f.wav", Riff(Fmt16(Pcm(2, 8000, 16)) + Chunk("data", Pattern(400)) + Chunk("pad ", "12")));
  TFileWaveStream s(tmp / "f.wav");
  // Origins are 0 for the first data byte, 1 for the current position and 2 for the end of the
  // file, not of the data. The file has 44 + 400 + 10 = 454 bytes, so its end is frame (454 - 44)
  // / 4 = 102, rounded down.
  struct Case {
    int32_t offset;
    uint16_t origin;
    int32_t result;  // -1: refused
    int32_t file_position;
  } cases[] = {
      {10, 0, 10, 84}, {5, 1, 15, 104}, {-15, 1, 0, 44}, {0, 2, 102, 454}, {-2, 2, 100, 446}, {0, 0, 0, 44},
      // Refused seeks have moved the file all the same, except where no such position exists.
      {-1, 0, -1, 40}, {2, 0, 2, 52}, {-12, 1, -1, 4}, {3, 3, -1, 4}, {INT32_MAX, 0, -1, 4}, {-1, 1, -1, 0},
      {-1, 1, -1, 0},
  };
  // Each row starts where the one before left the file. From byte 52, going back 12 frames lands
  // on byte 4, inside the header: refused, yet the file stays there. The next two rows cannot move
  // it, and one frame back then reaches byte 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    if (c.result < 0) {
      EXPECT_EQ(Message([&] { s.Seek(c.offset, c.origin); }), "Seeking to an invalid location in the file.");
    } else {
      EXPECT_EQ(s.Seek(c.offset, c.origin), c.result);
    }
    EXPECT_EQ(FilePosition(s), c.file_position);
  }
  // Frame 99 is the last of the data, at byte 44 + 396 = 440.
  s.SetPosition(99);
  std::string frame(4, '\0');
  EXPECT_EQ(s.Read(frame.data(), 1), 1);
  EXPECT_EQ(frame, Pattern(400).substr(396));
  s.Destroy();
}

// Frames wider than the header: a position before the first data byte, or a failed seek,
// is less than one frame before the data, which a truncating division would call frame 0.
TEST(WavStream, SeekBeforeTheDataWithWideFramesIsRefused) {
  TempDir tmp;
  // IMA ADPCM blocks of 256 bytes, data from byte 48, 1000 bytes of it: the file ends at 1048.
  WriteHostFile(tmp / "f.wav", Riff(Fmt(acmtest::Ima(1, 22050, 256)) + Chunk("data", Pattern(1000))));
  TFileWaveStream s(tmp / "f.wav");
  ASSERT_EQ(s.DataOffset, 48);
  // Worked for the row into the header: 4 frames back from 1048 is byte 24, and (24 - 48) / 256
  // truncates to 0, which would pass for the first frame. A failed seek's -1 gives the same false
  // 0, so the byte position must be checked before dividing.
  struct Case {
    const char* name;
    int32_t offset;
    uint16_t origin;
    int32_t result;  // -1: refused
    int32_t file_position;
  } cases[] = {
      {"one frame before the data: no such position", -1, 0, -1, 48},
      {"back one frame from the first data byte", -1, 1, -1, 48},
      {"into the header from the end", -4, 2, -1, 24},
      {"the first data byte", 0, 0, 0, 48},
      {"a frame inside the data", 2, 0, 2, 560},
      {"the end of the file", 0, 2, 3, 1048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.result < 0) {
      EXPECT_EQ(Message([&] { s.Seek(c.offset, c.origin); }), "Seeking to an invalid location in the file.");
    } else {
      EXPECT_EQ(s.Seek(c.offset, c.origin), c.result);
    }
    EXPECT_EQ(FilePosition(s), c.file_position);
  }
  s.Destroy();
}

TEST(WavStream, WritePath) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    std::string frames;
    int32_t count;
  } cases[] = {
      {"8-bit mono, odd data", Pcm(1, 8000, 8), "abc", 3},
      {"16-bit stereo", Pcm(2, 44100, 16), Pattern(40), 10},
      {"ima adpcm with extra bytes", acmtest::Ima(1, 8000, 8), Pattern(16), 2},
  };
  TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = tmp / "out.wav";
    // Longer than what the cases write, so old bytes left behind the new end would break the
    // comparison below.
    WriteHostFile(f, std::string(500, 'z'));  // replaced
    {
      TFileWaveStream s(f, &c.format);
      EXPECT_EQ(s.Length, 0);
      // The 20 is the 12-byte RIFF header and the fmt chunk's 8-byte header, the 18 the format
      // record, the 8 the data chunk's header. Plain PCM therefore starts at 46, and the IMA case
      // with its 2 extra bytes at 48.
      EXPECT_EQ(s.DataOffset, 20 + 18 + c.format.cbSize() + 8);
      EXPECT_EQ(*s.Format, c.format);
      MMIOINFO info;
      mmioGetInfo(s.Handle, &info, 0);
      EXPECT_EQ(fcntl(static_cast<int>(info.adwInfo[0]), F_GETFL) & O_ACCMODE, O_RDWR);
      EXPECT_EQ(s.Write(c.frames.data(), c.count), c.count);
      s.Destroy();
    }
    // Compared only after Destroy, which brings the chunk sizes up to date. Three bytes of "abc"
    // also need a pad byte in the file, which the size field and the length read back leave out.
    EXPECT_EQ(ReadHostFile(f), Riff(Fmt(c.format) + Chunk("data", c.frames)));
    TFileWaveStream back(f);
    EXPECT_EQ(back.Length, c.count);
    back.Destroy();
  }
  WAVEFORMATEX no_align = Pcm(1, 8000, 8);
  no_align.nBlockAlign(0);
  EXPECT_EQ(Message([&] { TFileWaveStream s(tmp / "zero.wav", &no_align); }), "Abnormal block alignment!");
  // The format is bad here as well, but the open failure is what gets reported: the file is opened
  // before the format is looked at.
  EXPECT_EQ(Message([&] { TFileWaveStream s(tmp / "no/dir.wav", &no_align); }), "Can't open file stream.");
}

// Every text a failing multimedia call can cause, each reached on its own road: the call
// that fails, the step that reports it (opening, reading or writing, finishing), and the file
// closed again whichever step failed.
TEST(WavStream, IoFailuresRaiseTheirTexts) {
  // Marks how far a case got. None means that even Destroy returned, as when closing fails after
  // reading, which loses nothing; after writing the same failure must be reported.
  enum Step { Open, Use, Finish, None };
  const WAVEFORMATEX mono16 = Pcm(1, 8000, 16);
  const std::string wav = Riff(Fmt16(mono16) + Chunk("data", Pattern(40000)));
  struct Case {
    const char* name;
    bool write;
    const char* op;
    // Counts calls of op from the start of the row, so a value depends on the exact sequence of
    // multimedia calls in the stream. Adding or removing one, even a harmless seek, shifts the
    // later rows.
    int nth;
    int64_t capacity;  // bytes the disk still takes; -1 without a limit
    Step step;
    const char* text;
  } cases[] = {
      // Reading: descend RIFF, fmt, data; one read of the record; one ascend; a seek back to
      // the first subchunk and one to the data; the info query. Then a seek and a read per use.
      {"open", false, "mmioOpen", 1, -1, Open, "Can't open file stream."},
      {"first chunk", false, "mmioDescend", 1, -1, Open, "Invalid multimedia file!"},
      {"fmt search", false, "mmioDescend", 2, -1, Open, "Couldn't find 'fmt' chunk!"},
      {"fmt record", false, "mmioRead", 1, -1, Open, "Error reading 'fmt' chunk!"},
      {"out of fmt", false, "mmioAscend", 1, -1, Open, "Error ascending from 'fmt' chunk!"},
      {"back to the subchunks", false, "mmioSeek", 1, -1, Open, "Error seeking data!"},
      {"data search", false, "mmioDescend", 3, -1, Open, "Couldn't find 'data' chunk!"},
      {"info", false, "mmioGetInfo", 1, -1, Open, "Error getting info!"},
      {"to the first data byte", false, "mmioSeek", 2, -1, Open, "Error seeking data!"},
      {"reading frames", false, "mmioRead", 2, -1, Use, "Error reading from file."},
      {"positioning", false, "mmioSeek", 3, -1, Use, "Seeking to an invalid location in the file."},
      {"finishing: to the end", false, "mmioSeek", 4, -1, Finish, "Cannot ascend chunk."},
      {"finishing: out of data", false, "mmioAscend", 2, -1, Finish, "Cannot ascend chunk."},
      {"finishing: out of riff", false, "mmioAscend", 3, -1, Finish, "Cannot ascend chunk."},
      {"finishing: flush", false, "mmioFlush", 1, -1, Finish, "Cannot flush."},
      {"closing after reading", false, "mmioClose", 1, -1, None, ""},
      // Writing: create RIFF and fmt, write the record, ascend out of fmt, create data. Then
      // one write per use; finishing seeks to the end, ascends twice, flushes and closes.
      {"riff chunk", true, "mmioCreateChunk", 1, -1, Open, "Error creating chunk."},
      {"fmt chunk", true, "mmioCreateChunk", 2, -1, Open, "Error creating chunk."},
      {"format record", true, "mmioWrite", 1, -1, Open, "Error writing wave format."},
      {"fmt size", true, "mmioAscend", 1, -1, Open, "Cannot ascend chunk."},
      {"data chunk", true, "mmioCreateChunk", 3, -1, Open, "Error creating chunk."},
      {"writing frames", true, "mmioWrite", 2, -1, Use, "Error writing to file."},
      {"full disk under a large write", true, "", 0, 100, Use, "Error writing to file."},
      {"finishing: to the end", true, "mmioSeek", 1, -1, Finish, "Cannot ascend chunk."},
      {"finishing: data size", true, "mmioAscend", 2, -1, Finish, "Cannot ascend chunk."},
      {"finishing: riff size", true, "mmioAscend", 3, -1, Finish, "Cannot ascend chunk."},
      {"finishing: flush", true, "mmioFlush", 1, -1, Finish, "Cannot flush."},
      {"full disk at the flush", true, "", 0, 0, Finish, "Cannot flush."},
      {"closing after writing", true, "mmioClose", 1, -1, Finish, "Cannot flush."},
  };
  TempDir tmp;
  testsupport::PcFaults faults;
  const auto descriptors = OpenDescriptors();
  const std::string f = tmp / "f.wav";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.write ? "writing, " : "reading, ") + c.name);
    WriteHostFile(f, wav);
    faults.Reset();
    // The full-disk rows name no call and rely on the capacity alone.
    if (*c.op) {
      ASSERT_TRUE(faults.Fail(c.op, c.nth));
    }
    faults.Capacity(c.capacity);
    Step step = Open;
    std::string text;
    try {
      TFileWaveStream s(f, c.write ? &mono16 : nullptr);
      // The size of the write decides where a full disk shows. With 100 bytes left the frames
      // exceed the I/O buffer, so Write itself reaches the disk and fails; with 0 left, 64 bytes
      // wait in the buffer and the error comes only at the flush in Destroy.
      step = Use;
      // Past the I/O buffer, or inside it.
      std::string frames = Pattern(c.capacity > 0 ? MMIO_DEFAULTBUFFER + 20000 : 64);
      if (c.write) {
        s.Write(frames.data(), static_cast<int32_t>(frames.size() / 2));
      } else {
        // Opening has used two seeks and one read, so this is the third mmioSeek and the next line
        // the second mmioRead, as the table numbers them. Destroy then makes the fourth seek.
        s.SetPosition(3);
        s.Read(frames.data(), 32);
      }
      // Set before Destroy, so that an exception from it is recorded as Finish and not as Use.
      step = Finish;
      s.Destroy();
      step = None;
    } catch (const vcl::Exception& e) {
      text = e.Message();
    }
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(text, c.text);
    // By now the stream is gone: if Use or Finish threw, unwinding destroyed it, and if Open
    // threw, the constructor had to clean up.
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the file is closed again";
    if (!c.write) {
      EXPECT_EQ(ReadHostFile(f), wav) << "reading changes nothing";
    }
  }
}

}  // namespace
