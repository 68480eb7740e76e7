// WAV files: the RIFF WAVE stream, read or written frame by frame through the multimedia file
// I/O, and the PCM reader that decodes any other encoding through the audio compression
// manager. Frames are blocks of the format's nBlockAlign bytes. Every failure raises
// vcl::Exception with its message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/acm/msacm.h"
#include "platform/mmio/mmio.h"
#include "platform/mmio/mmreg.h"

// Packs four characters with the first in the lowest byte.
constexpr FOURCC MakeFourCC(char a, char b, char c, char d) { return mmioFOURCC(a, b, c, d); }

// A RIFF WAVE file on a multimedia-I/O handle that somebody else opened and closes.
class TWaveStream {
 public:
  // Without a format: parses the file and moves to the first data byte. With a format:
  // writes the RIFF header, the "fmt " chunk and an open "data" chunk.
  explicit TWaveStream(HMMIO AHandle, const WAVEFORMATEX* AFormat = nullptr);
  virtual ~TWaveStream();
  TWaveStream(const TWaveStream&) = delete;
  TWaveStream& operator=(const TWaveStream&) = delete;

  // Frames moved at the file position; a trailing part of a frame is moved but not counted.
  // Not limited to the "data" chunk.
  virtual int32_t Read(void* Buffer, int32_t Count);
  virtual int32_t Write(const void* Buffer, int32_t Count);
  // Origin 0: from the first data byte, 1: from the position, 2: from the end of the file.
  // Returns the new position in frames from the first data byte.
  virtual int32_t Seek(int32_t Offset, uint16_t Origin);
  void SetPosition(int32_t Frame) { Seek(Frame, 0); }
  // Ends the chunks (on the write path writing their sizes) and flushes. Call it once
  // before the stream goes; the destructor only releases.
  virtual void Destroy();

  std::unique_ptr<WAVEFORMATEX> Format;  // 18 + cbSize bytes; cbSize 0 for PCM
  int32_t DataOffset = 0;  // file offset of the first data byte
  int32_t Length = 0;  // whole frames in the "data" chunk
  HMMIO Handle = nullptr;
  MMCKINFO DataChunk{};
  MMCKINFO RiffChunk{};

 protected:
  struct Unstarted {};
  TWaveStream(HMMIO AHandle, Unstarted) : Handle(AHandle) {}
  // What the constructor does on its handle.
  void Start(const WAVEFORMATEX* AFormat);
  int32_t ReadHeader();

 private:
  void WriteHeader(const WAVEFORMATEX& AFormat);
  bool Destroyed = false;
};

// A wave stream on a file that it opens by name (for reading, or with a format created for
// writing) and closes again.
class TFileWaveStream : public TWaveStream {
 public:
  explicit TFileWaveStream(const std::string& FileName, const WAVEFORMATEX* AFormat = nullptr);
  ~TFileWaveStream() override;
  // The stream's Destroy, then the file is closed, also when that raises. A written file
  // that does not close cleanly raises "Cannot flush.".
  void Destroy() override;

  HMMIO FileHandle = nullptr;

 private:
  MMRESULT CloseFile();
  bool Writing;
};

// PCM frames of a wave stream: PCM passes straight through, other encodings decode through
// one conversion stream in buffers of about BufferTarget bytes. Does not own the stream.
class TPCMWaveReader {
 public:
  explicit TPCMWaveReader(TWaveStream& AStream);
  ~TPCMWaveReader();
  TPCMWaveReader(const TPCMWaveReader&) = delete;
  TPCMWaveReader& operator=(const TPCMWaveReader&) = delete;

  // Up to Count PCM frames from Position on, never beyond Length; 0 at the end.
  int32_t Read(void* Buffer, int32_t Count);

  int32_t Position = 0;
  TWaveStream* Stream;
  int32_t Length = 0;
  int32_t BufferTarget = 20000;
  HACMSTREAM AcmStream = nullptr;
  ACMSTREAMHEADER ConvertHeader{};
  std::unique_ptr<WAVEFORMATEX> PCMFormat;  // 18 bytes, tag PCM, cbSize 0
  std::unique_ptr<uint8_t[]> SourceBuffer;
  int32_t SourceBufferSize = 0;
  int32_t BlocksPerBuffer = 0;
  std::unique_ptr<uint8_t[]> PCMBuffer;
  int32_t PCMBufferSize = 0;
  int32_t PCMBufferSamples = 0;  // frames decoded by the last refill
  int32_t Ratio = 0;  // PCM frames per source frame
  int32_t PCMBufferSamplePos = 0;  // PCM frame number of PCMBuffer's first frame

 private:
  void Start();
  void Release();
  void AllocBuffers();
  void FreeBuffers();
  void FillPCMBuffer(int32_t SourceFrame);
};
