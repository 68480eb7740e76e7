// The waveform object: its defaults on the disk, the PCM pieces and counts, the header dump.
#include <gtest/gtest.h>

#include <cstring>

#include "disk/A3kSMPLClass.h"
#include "tests/disk/ObjectFixture.h"

namespace {

using SmplTest = ObjectTest;

// A new waveform's header as the disk must hold it, with the counts for `pcm` bytes.
std::string NewHeader(uint32_t pcm) {
  // The 176 bytes are the two header parts that Save writes, 48 and 128 bytes long. Bytes starts
  // out all zero, so whatever is not set here is expected to be zero on the disk.
  Bytes b(176);
  b.Text(0, "FSFSDEV3SPLXSMPL").Hex(16, "00 00 00 B0  00 00 00 03  00 00 00 80");
  b.BE32(28, pcm).BE32(32, pcm).BE32(36, 0).BE16(40, 44100).BE16(42, 2);
  // The length is passed along because a std::string made from the bare literal would end at its
  // first null and lose the padding.
  b.U8(48, 2).U8(49, 0xC0).Text(50, std::string("newsample\0\0\0\0\0\0\0", 16)).Hex(66, "36 8C 00 00 00 00 00 00");
  b.Text(84, std::string("New Volume\0\0\0\0\0\0", 16)).Text(100, std::string("0", 1));
  b.Hex(120, "09 13 70 D0  AC 44  3C  00  13 AB  00 00  30");
  // Three pairs of a 1 and the number of 16-bit samples. The division drops an odd byte: 9 bytes
  // of PCM give 4 samples, while the byte counts above still say 9.
  for (int i = 0; i < 3; ++i) b.BE32(144 + 8 * i, 1).BE32(148 + 8 * i, pcm / 2);
  return b;
}

// The pattern i * 7 repeats after 256 bytes, so i / 256 shifts each block by one. Byte 0 is 0 and
// byte 4096 is 16, which makes a 4096-byte piece written twice or in the wrong place visible.
std::string Tone(size_t n) {
  std::string pcm(n, '\0');
  for (size_t i = 0; i < n; ++i) pcm[i] = static_cast<char>(i * 7 + i / 256);
  return pcm;
}

TEST_F(SmplTest, NewObjectSavesItsDefaultsAndSavesAgainTheSame) {
  TA3kSMPL w(SmplPath());
  ASSERT_TRUE(w.Save());
  const std::string first = Get(SmplPath());
  EXPECT_EQ(first, NewHeader(0));
  EXPECT_EQ(w.HostOrder, 0);

  // Saving again from the same object shows that the first save left its header as it was: fields
  // left in the other byte order would come out reversed in this file.
  ASSERT_TRUE(w.Save());
  EXPECT_EQ(Get(SmplPath()), first);
  EXPECT_EQ(w.HostOrder, 0);
  EXPECT_EQ(Calls("a3kFCreate"), 1) << "the second save opens the existing file";
}

TEST_F(SmplTest, PCMDataGoesOutInPiecesWithItsCounts) {
  struct Case {
    size_t bytes;
    std::vector<int32_t> pieces;
  } cases[] = {
      {0, {}},
      {1, {1}},
      {9, {9}},
      {4096, {4096}},
      {4097, {4096, 1}},
      {10000, {4096, 4096, 1808}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TA3kSMPL w(SmplPath());
    const std::string pcm = Tone(c.bytes);
    w.PCMData.Write(pcm.data(), static_cast<int64_t>(pcm.size()));
    // Created after the waveform is filled and destroyed at the end of each round, which puts the
    // driver's own entry points back. Its constructor empties the lists, so each case sees just
    // its own calls.
    NotedTransfers noted;
    ASSERT_TRUE(w.Save());
    // The two header parts go out first, then the PCM data in pieces of at most 4096 bytes: 10000
    // = 4096 + 4096 + 1808. Without data there is no third write.
    std::vector<int32_t> writes = {48, 128};
    writes.insert(writes.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(NotedTransfers::Writes(), writes);
    EXPECT_EQ(Get(SmplPath()), NewHeader(static_cast<uint32_t>(c.bytes)) + pcm)
        << "an odd last byte is written and not counted as a sample";
  }
}

TEST_F(SmplTest, SaveSetsTheCountsWhateverTheyHeld) {
  TA3kSMPL w(SmplPath());
  // Values that Save must replace; one that survived would differ from NewHeader(4), which expects
  // 4 bytes and 2 samples.
  put_host32(w.WaveHdr() + frame::totPCMBytes, 77);
  put_host16(w.WaveHdr() + frame::WaveFormat, 9);
  put_host32(w.WaveStruct() + 24, 5);  // the first of the six counts
  w.PCMData.Write("abcd", 4);
  ASSERT_TRUE(w.Save());
  EXPECT_EQ(Get(SmplPath()), NewHeader(4) + "abcd");
}

TEST_F(SmplTest, LoadReadsTheHeaderOnlyAndDumpsIt) {
  {
    TA3kSMPL saved(SmplPath());
    const std::string pcm = Tone(10000);
    saved.PCMData.Write(pcm.data(), 10000);
    // The sampling frequency, unlike the counts, is the caller's: Save keeps it, and the dump
    // below shows 22050 instead of the default 44100.
    put_host16(saved.WaveHdr() + frame::sampFreq, 22050);
    ASSERT_TRUE(saved.Save());
  }
  TA3kSMPL w(SmplPath());
  // Overwrites the start of the constructor's "newsample". The result "MINEample" further down
  // proves that Load left this part alone, since reading it would have brought "newsample" back.
  std::memcpy(w.vceCommon() + 2, "MINE", 4);  // not read from the file
  dialogs.Expect(vcl::BoxKind::Simple, "", "Loading : " + SmplPath(), vcl::IDOK);
  NotedTransfers noted;
  ASSERT_TRUE(w.Load());
  EXPECT_EQ(NotedTransfers::Reads(), std::vector<int32_t>{48});
  EXPECT_EQ(log.Lines, (std::vector<std::string>{
                           "WaveHeader Dump",
                           "    PCMOffset   : 176",
                           "    version     : 3",
                           "    objSize     : 128",
                           "    totPCMBytes : 10000",
                           "    fragPCMBytes: 10000",
                           "    fragOffset  : 0",
                           "    sampFreq    : 22050",
                           "    WaveFormat  : 2",
                       }));
  EXPECT_EQ(w.HostOrder, 1);
  // The size is that of the whole file, 176 + 10000, although just 48 bytes were read.
  EXPECT_EQ(w.FileSize, 10176);
  EXPECT_EQ(host32(w.WaveHdr() + frame::objSize), 128u);
  EXPECT_EQ(vcl::FieldText(w.vceCommon() + 2, 16), "MINEample");
  EXPECT_EQ(w.PCMData.Size(), 0);
  EXPECT_EQ(Calls("a3kFClose"), 1 + 1);  // the save's and the load's
}

TEST_F(SmplTest, DumpShowsThirtyTwoBitFieldsUnsigned) {
  Bytes file(176);
  // All three values have their top bit set. Printed as signed numbers they would be -1,
  // -2147483648 and -1.
  file.Text(0, "FSFSDEV3SPLXSMPL").BE32(16, 0xFFFFFFFF).BE32(20, 0x80000000).BE16(40, 0xFFFF);
  Put(SmplPath(), file);
  TA3kSMPL w(SmplPath());
  dialogs.Expect(vcl::BoxKind::Simple, "", "Loading : " + SmplPath(), vcl::IDOK);
  ASSERT_TRUE(w.Load());
  // Fatal, because the lines below index into the list: one title and eight fields.
  ASSERT_EQ(log.Lines.size(), 9u);
  EXPECT_EQ(log.Lines[1], "    PCMOffset   : 4294967295");
  EXPECT_EQ(log.Lines[2], "    version     : 2147483648");
  EXPECT_EQ(log.Lines[7], "    sampFreq    : 65535");
}

TEST_F(SmplTest, LoadFailuresShowTheirBoxAndNoDump) {
  struct Case {
    const char* label;
    bool exists;
    std::string bytes;
    std::string box;
    // How many closes the load must make: none if the open failed, one if the file was opened and
    // then found empty.
    int32_t closes;
  } cases[] = {
      {"missing", false, "", "Could not open Valid Sample File - no such file or directory", 0},
      {"zero length", true, "", "Could not open Valid Sample File - the file is empty", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears away the file of an earlier round. The result is ignored, as there may be none.
    a3kFRm(SmplPath().c_str());
    if (c.exists) Put(SmplPath(), c.bytes);
    log.Lines.clear();
    // The harness goes on counting from one case to the next, so the check takes the difference.
    const int32_t closes = Calls("a3kFClose");
    TA3kSMPL w(SmplPath());
    dialogs.Expect(vcl::BoxKind::Simple, "", "Loading : " + SmplPath(), vcl::IDOK);
    ExpectFatal(c.box);
    EXPECT_FALSE(w.Load());
    EXPECT_TRUE(log.Lines.empty());
    EXPECT_EQ(Calls("a3kFClose") - closes, c.closes);
    EXPECT_EQ(host32(w.WaveHdr() + frame::objSize), 128u) << "the constructor's value stays";
  }
}

TEST_F(SmplTest, FailedHeaderReadStillDumps) {
  Put(SmplPath(), NewHeader(0));
  TA3kSMPL w(SmplPath());
  dialogs.Expect(vcl::BoxKind::Simple, "", "Loading : " + SmplPath(), vcl::IDOK);
  ExpectFatal("Could not open Valid Sample File - i/o error");
  // Set up after Put has finished, so that the next read, the one in Load, is the one to fail.
  Harness().FailCall("a3kFRead", 1, -1);
  const int32_t closes = Calls("a3kFClose");
  // A failed read, unlike a failed open or an empty file, does not cut the rest short: the header
  // is still dumped, HostOrder is set and the file is closed once, yet the result is false.
  EXPECT_FALSE(w.Load());
  ASSERT_EQ(log.Lines.size(), 9u);
  EXPECT_EQ(log.Lines[0], "WaveHeader Dump");
  EXPECT_EQ(w.HostOrder, 1);
  EXPECT_EQ(Calls("a3kFClose") - closes, 1);
}

}  // namespace
