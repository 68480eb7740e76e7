/*
 * Reads and writes RIFF wave files through the multimedia file calls and turns compressed sound
 * into PCM through the audio compression manager. TWaveStream finds or creates the chunks and then
 * counts in frames, one frame being one block of the file's format. TFileWaveStream adds opening
 * and closing the file. TPCMWaveReader sits on a stream it does not own, moves that stream's
 * position, and counts in PCM frames, with Ratio translating between the two. A written file is
 * complete only after Destroy, which settles the chunk sizes.
 */
#include "formats/waveio.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/vcl/Exception.h"

namespace {

// Held as 64-bit values so that comparisons and clamping happen before anything is narrowed to 32
// bits.
constexpr int64_t kMaxI32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMinI32 = std::numeric_limits<int32_t>::min();

[[noreturn]] void Fail(const char* message) { throw vcl::Exception(message); }

// Frame counts beyond 32 bits hold at the largest, so a huge declared size reads up to the
// end of the file instead of wrapping into a wrong count.
int32_t SaturatedProduct(int64_t a, int64_t b) { return static_cast<int32_t>(std::clamp(a * b, kMinI32, kMaxI32)); }

// Bytes of count frames for one multimedia read or write: no more than a call can move, in
// whole frames; a negative count stays negative and is refused by the call.
int32_t FrameBytes(int32_t count, int32_t align) {
  const int64_t bytes = int64_t{count} * align;
  // Rounds down to a whole number of frames: 1000000000 frames of 4 bytes become 2147483644 bytes,
  // not 2147483647, which would end inside a frame.
  if (bytes > kMaxI32) return static_cast<int32_t>(kMaxI32 / align * align);
  return bytes < 0 ? -1 : static_cast<int32_t>(bytes);
}

constexpr FOURCC kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr FOURCC kWave = MakeFourCC('W', 'A', 'V', 'E');
// The trailing blank belongs to the chunk id, which always has four characters.
constexpr FOURCC kFmt = MakeFourCC('f', 'm', 't', ' ');
constexpr FOURCC kData = MakeFourCC('d', 'a', 't', 'a');

}  // namespace

// ---- TWaveStream

TWaveStream::TWaveStream(HMMIO AHandle, const WAVEFORMATEX* AFormat) : Handle(AHandle) { Start(AFormat); }

// Neither completes the chunks nor closes the handle; Destroy does the first, and the second is up
// to whoever opened it.
TWaveStream::~TWaveStream() = default;

// A format means a new file is written, null means an existing one is read. Either way the
// position ends up at the first data byte, so the next Read or Write begins with frame 0.
void TWaveStream::Start(const WAVEFORMATEX* AFormat) {
  if (AFormat) {
    WriteHeader(*AFormat);
  } else {
    ReadHeader();
    if (mmioSeek(Handle, DataOffset, SEEK_SET) == -1) Fail("Error seeking data!");
  }
}

// Fills Format, DataOffset and Length, and leaves DataChunk describing the data chunk. With 176400
// data bytes and blocks of 4 bytes, Length is 44100; an incomplete last block is not counted.
int32_t TWaveStream::ReadHeader() {
  RiffChunk = MMCKINFO{};
  if (mmioDescend(Handle, &RiffChunk, nullptr, 0) != MMSYSERR_NOERROR) Fail("Invalid multimedia file!");
  // The descend above takes whatever chunk comes first, so its id and form type are checked here.
  if (RiffChunk.ckid != kRiff || RiffChunk.fccType != kWave) Fail("Not a wave file!");

  // The same record serves for the format chunk first and is reset before the search for the data
  // chunk.
  DataChunk = MMCKINFO{};
  DataChunk.ckid = kFmt;
  if (mmioDescend(Handle, &DataChunk, &RiffChunk, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
    Fail("Couldn't find 'fmt' chunk!");
  // 16 bytes is the classic record without the count of extra bytes, the smallest that holds all
  // fields needed here.
  if (DataChunk.cksize < 16) Fail("Abnormal 'fmt' size!");
  uint8_t classic[16];
  if (mmioRead(Handle, classic, 16) < 16) Fail("Error reading 'fmt' chunk!");
  // PCM carries no extra bytes whatever its chunk holds; for the others the count follows
  // the classic record, read even where the chunk ends before it.
  uint16_t extra = 0;
  if (mmreg::le16(classic) != WAVE_FORMAT_PCM) {
    uint8_t count[2];
    if (mmioRead(Handle, count, 2) < 2) Fail("Error reading 'waveformatex' length!");
    extra = mmreg::le16(count);
  }
  Format = std::make_unique<WAVEFORMATEX>(WAVEFORMATEX::kHeaderSize + extra);
  std::memcpy(Format->data(), classic, 16);
  Format->cbSize(extra);
  if (extra != 0 && mmioRead(Handle, Format->extra(), extra) != extra) Fail("Error reading 'waveformatex'!");
  if (Format->wFormatTag() == WAVE_FORMAT_MPEGLAYER3) Fail("MPEG Layer-3 compression is not supported.");
  // The division that yields Length, and those in Read, Write and Seek, rely on this.
  if (Format->nBlockAlign() == 0) Fail("Abnormal block alignment!");
  if (mmioAscend(Handle, &DataChunk, 0) != MMSYSERR_NOERROR) Fail("Error ascending from 'fmt' chunk!");

  // From the first subchunk again: "data" may lie before "fmt ".
  if (mmioSeek(Handle, static_cast<int32_t>(RiffChunk.dwDataOffset + 4), SEEK_SET) == -1) Fail("Error seeking data!");
  DataChunk = MMCKINFO{};
  DataChunk.ckid = kData;
  if (mmioDescend(Handle, &DataChunk, &RiffChunk, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
    Fail("Couldn't find 'data' chunk!");
  // The multimedia seek takes signed 32-bit positions, so data starting beyond that range could
  // not be reached.
  if (DataChunk.dwDataOffset > kMaxI32) Fail("Error seeking data!");
  MMIOINFO info;
  if (mmioGetInfo(Handle, &info, 0) != MMSYSERR_NOERROR) Fail("Error getting info!");
  DataOffset = static_cast<int32_t>(DataChunk.dwDataOffset);
  // A declared size beyond 32-bit frame numbers (a stream that was never finished) holds at
  // the largest; reading ends at the end of the file.
  Length = static_cast<int32_t>(std::min<int64_t>(DataChunk.cksize / Format->nBlockAlign(), kMaxI32));
  return Length;
}

// Leaves the RIFF and data chunks open with the position at the first data byte. Frames follow
// directly through Write, and Destroy closes both chunks.
void TWaveStream::WriteHeader(const WAVEFORMATEX& AFormat) {
  // Frame arithmetic divides by the block alignment.
  if (AFormat.nBlockAlign() == 0) Fail("Abnormal block alignment!");
  RiffChunk = MMCKINFO{};
  RiffChunk.fccType = kWave;
  // The create flag supplies the RIFF id itself, so only the form type is filled in above.
  if (mmioCreateChunk(Handle, &RiffChunk, MMIO_CREATERIFF) != MMSYSERR_NOERROR) Fail("Error creating chunk.");
  const uint32_t size = WAVEFORMATEX::kHeaderSize + AFormat.cbSize();
  DataChunk = MMCKINFO{};
  DataChunk.ckid = kFmt;
  DataChunk.cksize = size;
  if (mmioCreateChunk(Handle, &DataChunk, 0) != MMSYSERR_NOERROR) Fail("Error creating chunk.");
  // The format's own count of extra bytes may claim more than the record holds; this is checked
  // first, so the write does not read past its end.
  if (size > AFormat.size() || mmioWrite(Handle, AFormat.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size))
    Fail("Error writing wave format.");
  // The stream keeps its own copy, so the caller's format may go away after the constructor.
  Format = std::make_unique<WAVEFORMATEX>(size);
  std::memcpy(Format->data(), AFormat.data(), size);
  // The format chunk has to be closed before the next one is created, or "data" would end up
  // inside it.
  if (mmioAscend(Handle, &DataChunk, 0) != MMSYSERR_NOERROR) Fail("Cannot ascend chunk.");
  DataChunk = MMCKINFO{};
  DataChunk.ckid = kData;
  if (mmioCreateChunk(Handle, &DataChunk, 0) != MMSYSERR_NOERROR) Fail("Error creating chunk.");
  DataOffset = static_cast<int32_t>(DataChunk.dwDataOffset);
  Length = 0;
}

// Does not look at where the data chunk ends, so callers have to keep within Length, as
// TPCMWaveReader does.
int32_t TWaveStream::Read(void* Buffer, int32_t Count) {
  const int32_t align = Format->nBlockAlign();
  const int32_t got = mmioRead(Handle, Buffer, FrameBytes(Count, align));
  if (got == -1) Fail("Error reading from file.");
  // An incomplete frame at the end of the file is not counted: 10 bytes with blocks of 4 give 2.
  return got / align;
}

int32_t TWaveStream::Write(const void* Buffer, int32_t Count) {
  const int32_t align = Format->nBlockAlign();
  const int32_t put = mmioWrite(Handle, Buffer, FrameBytes(Count, align));
  if (put == -1) Fail("Error writing to file.");
  return put / align;
}

// Origin 0 counts from the first data frame, 1 from the current position, 2 from the end of the
// file. With data at byte 44 and blocks of 4 bytes, Seek(10, 0) goes to byte 84 and returns (84 -
// 44) / 4 = 10.
int32_t TWaveStream::Seek(int32_t Offset, uint16_t Origin) {
  const int32_t align = Format->nBlockAlign();
  int64_t bytes = int64_t{Offset} * align;
  if (Origin == 0) bytes += DataOffset;
  // Stays -1 for an unknown origin or an offset beyond 32 bits, so both fail in the same check as
  // a failed seek.
  int32_t position = -1;
  if (Origin <= 2 && bytes >= kMinI32 && bytes <= kMaxI32)
    position = mmioSeek(Handle, static_cast<int32_t>(bytes), Origin == 0 ? SEEK_SET : Origin == 1 ? SEEK_CUR : SEEK_END);
  // Anywhere before the first data byte is a negative frame, also where the division by a
  // wide block would truncate it to 0; a failed seek (-1) lies there too.
  if (position < DataOffset) Fail("Seeking to an invalid location in the file.");
  return static_cast<int32_t>((int64_t{position} - DataOffset) / align);
}

void TWaveStream::Destroy() {
  if (Destroyed) return;
  // Set before the work, so a Destroy that failed is not repeated on half-closed chunks. The data
  // chunk is closed before the RIFF chunk, whose size includes it.
  Destroyed = true;
  // From anywhere but the end the ascend would write a wrong data size.
  if (mmioSeek(Handle, 0, SEEK_END) == -1 || mmioAscend(Handle, &DataChunk, 0) != MMSYSERR_NOERROR ||
      mmioAscend(Handle, &RiffChunk, 0) != MMSYSERR_NOERROR)
    Fail("Cannot ascend chunk.");
  if (mmioFlush(Handle, 0) != MMSYSERR_NOERROR) Fail("Cannot flush.");
}

// ---- TFileWaveStream

namespace {

// Reading never opens the user's file for writing.
HMMIO OpenWaveFile(const std::string& FileName, const WAVEFORMATEX* AFormat) {
  // Creating empties a file that already exists under this name.
  const uint32_t flags = MMIO_ALLOCBUF | (AFormat ? MMIO_READWRITE | MMIO_CREATE : MMIO_READ);
  HMMIO handle = mmioOpen(FileName.c_str(), nullptr, flags);
  if (!handle) Fail("Can't open file stream.");
  return handle;
}

}  // namespace

TFileWaveStream::TFileWaveStream(const std::string& FileName, const WAVEFORMATEX* AFormat)
    : TWaveStream(OpenWaveFile(FileName, AFormat), Unstarted{}), Writing(AFormat != nullptr) {
  // The base was built without starting, so a bad header raises only here, where the handle can be
  // closed. The destructor does not run for an object whose constructor raised.
  FileHandle = Handle;
  try {
    Start(AFormat);
  } catch (...) {
    CloseFile();
    throw;
  }
}

TFileWaveStream::~TFileWaveStream() { CloseFile(); }

// After the first call the handle is null and further calls do nothing. The file is closed even
// when completing the chunks fails.
void TFileWaveStream::Destroy() {
  if (!FileHandle) return;
  try {
    TWaveStream::Destroy();
  } catch (...) {
    CloseFile();
    throw;
  }
  // A written file whose close fails may not hold what was written.
  if (CloseFile() != MMSYSERR_NOERROR && Writing) Fail("Cannot flush.");
}

// Clears both copies of the handle, so the destructor may call this again after Destroy without
// closing twice.
MMRESULT TFileWaveStream::CloseFile() {
  const MMRESULT result = FileHandle ? mmioClose(FileHandle, 0) : MMSYSERR_NOERROR;
  FileHandle = nullptr;
  Handle = nullptr;
  return result;
}

// ---- TPCMWaveReader

TPCMWaveReader::TPCMWaveReader(TWaveStream& AStream) : Stream(&AStream) {
  // A constructor that raises gets no destructor call, so the conversion stream and the buffers
  // are released here.
  try {
    Start();
  } catch (...) {
    Release();
    throw;
  }
}

TPCMWaveReader::~TPCMWaveReader() { Release(); }

void TPCMWaveReader::Start() {
  PCMFormat = std::make_unique<WAVEFORMATEX>(WAVEFORMATEX::kHeaderSize);
  // Roughly how many bytes of PCM one filling of the buffer should yield; AllocBuffers rounds this
  // to whole source blocks.
  BufferTarget = 20000;
  const WAVEFORMATEX& source = *Stream->Format;
  if (source.wFormatTag() == WAVE_FORMAT_PCM) {
    // No conversion stream is opened for PCM, and Read takes the null AcmStream as the sign to
    // pass frames straight through.
    std::memcpy(PCMFormat->data(), source.data(), WAVEFORMATEX::kHeaderSize);
    Ratio = 1;
  } else {
    // Only the format tag is prescribed; the suggestion fills in the sample rate, channels and
    // sample size.
    PCMFormat->wFormatTag(WAVE_FORMAT_PCM);
    if (acmFormatSuggest(nullptr, &source, PCMFormat.get(), WAVEFORMATEX::kHeaderSize,
                         ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
      Fail("Can't suggest pcm format.");
    if (acmStreamOpen(&AcmStream, nullptr, &source, PCMFormat.get(), nullptr, 0, 0, 0) != MMSYSERR_NOERROR)
      Fail("Can't open acm stream.");
    // Has to come between opening and preparing: the sizes are asked of the open stream, and the
    // header points into the buffers.
    AllocBuffers();
    ConvertHeader = ACMSTREAMHEADER{};
    ConvertHeader.cbStruct = sizeof(ACMSTREAMHEADER);
    ConvertHeader.pbSrc = SourceBuffer.get();
    ConvertHeader.cbSrcLength = static_cast<uint32_t>(SourceBufferSize);
    ConvertHeader.dwSrcUser = static_cast<uint32_t>(SourceBufferSize);
    ConvertHeader.pbDst = PCMBuffer.get();
    ConvertHeader.cbDstLength = static_cast<uint32_t>(PCMBufferSize);
    ConvertHeader.dwDstUser = static_cast<uint32_t>(PCMBufferSize);
    if (acmStreamPrepareHeader(AcmStream, &ConvertHeader, 0) != MMSYSERR_NOERROR) Fail("Can't prepare headers.");
    // PCM frames per buffer over source blocks per buffer. The frame mapping needs at least
    // one PCM frame per block.
    const int64_t frames = int64_t{source.nBlockAlign()} * PCMBufferSize;
    // Blocks of 256 bytes that decode to 1010 bytes of 2-byte frames make buffers of 19 blocks,
    // 4864 and 19190 bytes. The ratio is then 256 * 19190 / (2 * 4864) = 505 PCM frames per block.
    const int64_t blocks = int64_t{PCMFormat->nBlockAlign()} * SourceBufferSize;
    const int64_t ratio = blocks > 0 ? frames / blocks : 0;
    if (ratio < 1 || ratio > kMaxI32) Fail("Can't compute a pcm frame ratio.");
    Ratio = static_cast<int32_t>(ratio);
  }
  Length = SaturatedProduct(Stream->Length, Ratio);
  // An empty window, so the first Read has to fill the buffer.
  PCMBufferSamples = 0;
  Position = 0;
  PCMBufferSamplePos = 0;
}

void TPCMWaveReader::Release() {
  if (AcmStream) {
    // FillPCMBuffer sets this to the bytes of its last read, but the header must be unprepared
    // with the length it was prepared with.
    ConvertHeader.cbSrcLength = static_cast<uint32_t>(SourceBufferSize);
    acmStreamUnprepareHeader(AcmStream, &ConvertHeader, 0);
    acmStreamClose(AcmStream, 0);
    // Makes a second Release skip the conversion stream. The buffers are freed only after this, as
    // the prepared header refers to them until then.
    AcmStream = nullptr;
  }
  PCMFormat.reset();
  FreeBuffers();
}

void TPCMWaveReader::AllocBuffers() {
  FreeBuffers();
  const uint32_t block = Stream->Format->nBlockAlign();
  uint32_t pcm_per_block = 0, source_per_block = 0, pcm_size = 0;
  // Asks how much PCM one block yields, then how much source that PCM needs. The PCM buffer is
  // finally sized by a third query for all blocks together.
  if (acmStreamSize(AcmStream, block, &pcm_per_block, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
      pcm_per_block == 0 ||
      acmStreamSize(AcmStream, pcm_per_block, &source_per_block, ACM_STREAMSIZEF_DESTINATION) != MMSYSERR_NOERROR)
    Fail("Can't recommend an acm stream size.");
  // With 1010 bytes of PCM per block this gives 20000 / 1010 = 19 blocks; a block that yields more
  // than 20000 bytes still gets a buffer for one.
  const int64_t blocks = std::max<int64_t>(BufferTarget / int64_t{pcm_per_block}, 1);
  const int64_t source_size = blocks * source_per_block;
  if (source_size > kMaxI32 || acmStreamSize(AcmStream, static_cast<uint32_t>(source_size), &pcm_size,
                                             ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
      pcm_size > kMaxI32)
    Fail("Can't recommend an acm stream size.");
  BlocksPerBuffer = static_cast<int32_t>(blocks);
  SourceBufferSize = static_cast<int32_t>(source_size);
  SourceBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(SourceBufferSize));
  PCMBufferSize = static_cast<int32_t>(pcm_size);
  PCMBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(PCMBufferSize));
}

void TPCMWaveReader::FreeBuffers() {
  PCMBufferSamples = 0;
  PCMBuffer.reset();
  SourceBuffer.reset();
}

// Decodes a run of blocks starting at block SourceFrame, which counts in the source's frames, not
// in PCM frames.
void TPCMWaveReader::FillPCMBuffer(int32_t SourceFrame) {
  if (SourceFrame < 0 || SourceFrame >= Stream->Length) Fail("Sample index out of bounds.");
  PCMBufferSamples = 0;  // whatever happens now, the old content is gone
  const int32_t align = Stream->Format->nBlockAlign();
  Stream->SetPosition(SourceFrame);
  // Never more blocks than the source buffer holds.
  const int32_t want = std::min({BlocksPerBuffer, Stream->Length - SourceFrame, SourceBufferSize / align});
  const int32_t got = Stream->Read(SourceBuffer.get(), want);
  // Only what was really read is converted, which near the end of the file may be less than the
  // buffer holds.
  ConvertHeader.cbSrcLength = static_cast<uint32_t>(got) * static_cast<uint32_t>(align);
  if (acmStreamConvert(AcmStream, &ConvertHeader, ACM_STREAMCONVERTF_BLOCKALIGN) != MMSYSERR_NOERROR)
    Fail("Unable to convert sample.");
  // Counted from the bytes the conversion delivered, which need not be blocks times Ratio.
  PCMBufferSamples = static_cast<int32_t>(ConvertHeader.cbDstLengthUsed / PCMFormat->nBlockAlign());
  PCMBufferSamplePos = SaturatedProduct(SourceFrame, Ratio);
}

int32_t TPCMWaveReader::Read(void* Buffer, int32_t Count) {
  if (Count < 1) return 0;
  // A position at or behind the end leaves zero or a negative count, and the next line returns 0.
  Count = std::min(Count, Length - Position);
  if (Count < 1) return 0;
  if (!AcmStream) {
    // Set anew for each read, since the stream belongs to someone else and may have been moved in
    // between.
    Stream->SetPosition(Position);
    const int32_t got = Stream->Read(Buffer, Count);
    Position += got;
    return got;
  }
  auto* out = static_cast<uint8_t*>(Buffer);
  const size_t frame = PCMFormat->nBlockAlign();
  auto copy = [&](int64_t to, int64_t from, int64_t frames) {
    std::memcpy(out + static_cast<size_t>(to) * frame, PCMBuffer.get() + static_cast<size_t>(from) * frame,
                static_cast<size_t>(frames) * frame);
  };
  int64_t done = 0;
  const int64_t buffered_end = int64_t{PCMBufferSamplePos} + PCMBufferSamples;
  // Uses up what the last filling still holds before decoding more, so small consecutive reads do
  // not decode the same blocks again.
  if (PCMBufferSamplePos <= Position && Position < buffered_end) {
    done = std::min<int64_t>(Count, buffered_end - Position);
    copy(0, Position - PCMBufferSamplePos, done);
  }
  while (done < Count) {
    const int64_t p = Position + done;
    // Goes to the block that contains frame p. With a Ratio of 505, frame 1600 lies in block 3,
    // whose PCM starts at frame 1515, so copying begins 85 frames into the buffer.
    FillPCMBuffer(static_cast<int32_t>(p / Ratio));
    if (p < PCMBufferSamplePos) Fail("Internal error: Position smaller than PCMBufferSamplePos");
    const int64_t end = std::min(int64_t{PCMBufferSamplePos} + PCMBufferSamples, int64_t{Position} + Count);
    if (end <= p) break;  // the source ended before Length
    copy(done, p - PCMBufferSamplePos, end - p);
    done += end - p;
  }
  // Position moves only at the end, so if a filling raises halfway, the next Read starts from the
  // same frame.
  Position += static_cast<int32_t>(done);
  return static_cast<int32_t>(done);
}
