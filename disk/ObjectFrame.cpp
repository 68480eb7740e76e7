/*
 * Converts the numbers of an object's byte image between disk and host order, and performs the
 * driver steps that load and save such an image. A load goes through OpenToLoad and then ReadPart;
 * a save goes through OpenToSave, WritePart and FinishSave, which takes the outcome of the writes.
 * Failures show a box here and come back as false or a negative descriptor, so callers need only
 * stop.
 */
#include "disk/ObjectFrame.h"

#include <algorithm>
#include <cstring>

#include "disk/FailureReport.h"
#include "disk/zentrioInterface.h"

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift; as a promoted signed int, a first byte of
  // 0x80 or more would reach the sign bit.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void put_be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void put_be32(uint8_t* p, uint32_t v) {
  // The shifts run 24, 16, 8, 0, so 0x12345678 is stored as 12 34 56 78.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

uint16_t host16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }
uint32_t host32(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}
void put_host16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put_host32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void SwapNumbers(uint8_t* image, std::initializer_list<NumberField> set) {
  // Reversal undoes itself, so one set serves both directions, but a field listed twice would end
  // up unchanged. At 24 with Width 4 reverses bytes 24 to 27.
  for (const NumberField& f : set) std::reverse(image + f.At, image + f.At + f.Width);
}

// The array type admits a four-character literal and its NUL; copying only 4 bytes leaves the
// field after it untouched.
void PutId(uint8_t* p, const char (&id)[5]) { std::memcpy(p, id, 4); }

bool OpenToLoad(const std::string& path, const std::string& text, int32_t& fd, int32_t& file_size) {
  fd = a3kFOpen(path.c_str(), 0, 0);
  file_size = a3kGetFileSize(fd);
  // Tested before the size, so a failed open is reported with its own code rather than the size
  // call's.
  if (fd < 0) {
    FatalErrorBox(text + DriverText(fd));
    return false;
  }
  if (file_size < 1) {
    FatalErrorBox(text + (file_size == 0 ? std::string("the file is empty") : DriverText(file_size)));
    return false;
  }
  return true;
}

bool ReadPart(int32_t fd, uint8_t* area, int32_t count, const std::string& text) {
  // The count actually read is not passed on, so a caller cannot tell a partly filled area from a
  // full one.
  int32_t got = a3kFRead(fd, area, std::max<int32_t>(count, 0));
  if (got < 0) {
    FatalErrorBox(text + DriverText(got));
    return false;
  }
  return true;
}

int32_t OpenToSave(const std::string& path, const std::string& text) {
  int32_t fd = a3kFOpen(path.c_str(), 1, 0);
  // Any failed open leads here, and the create's code replaces the open's.
  if (fd < 0) fd = a3kFCreate(path.c_str(), 1, A3kCreateType);
  if (fd < 0) FatalErrorBox(text + DriverText(fd));
  return fd;
}

bool WritePart(int32_t fd, const uint8_t* area, int32_t count, const std::string& text) {
  int32_t put = a3kFWrite(fd, area, count);
  // With a single write, `put` is also the running total: 80 of 120 gives "only 80 of 120 bytes
  // were written".
  if (put != count) {
    FatalErrorBox(text + ShortWriteText(put, put, count));
    return false;
  }
  return true;
}

std::string ShortWriteText(int32_t put, int64_t written, int64_t total) {
  if (put < 0) return DriverText(put);
  return "only " + std::to_string(written) + " of " + std::to_string(total) + " bytes were written";
}

bool CloseWritten(int32_t fd, const std::string& text) {
  int32_t r = a3kFClose(fd);
  if (r < 0) {
    FatalErrorBox(text + DriverText(r));
    return false;
  }
  return true;
}

bool FinishSave(int32_t fd, const std::string& path, bool written, const std::string& close_text) {
  // After a failed write the box has been shown; the close only releases.
  bool saved = written ? CloseWritten(fd, close_text) : (a3kFClose(fd), false);
  // Removal follows the close on both paths. Its own result is ignored, so the box already shown
  // stays the only report.
  if (!saved) a3kFRm(path.c_str());
  return saved;
}
