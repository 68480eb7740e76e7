// What the three object-file classes share: the field offsets of the 120-byte object frame,
// typed accessors for the numbers of an object image, and the driver steps of loading and
// saving with their "Fatal Error" boxes.
//
// Each class keeps its object as one byte image laid out exactly as the file, so an offset
// below is a file offset and an image offset at once. Numbers are big-endian on the disk;
// the numbers a class converts are held in the PC's order (little-endian) while its
// HostOrder is 1. That order is fixed, not the CPU's, so a swap is always a plain reversal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/vcl/FieldText.h"  // the objects' names are read with vcl::FieldText

namespace frame {

inline constexpr size_t WaveHdrSize = 48;
inline constexpr size_t vceCommonSize = 72;
inline constexpr size_t FrameSize = WaveHdrSize + vceCommonSize;

// WaveHdr
inline constexpr size_t FSFSId = 0;
inline constexpr size_t DEV3Id = 4;
inline constexpr size_t SPLXId = 8;
inline constexpr size_t TypeId = 12;
inline constexpr size_t PCMOffset = 16;
inline constexpr size_t version = 20;
inline constexpr size_t objSize = 24;
inline constexpr size_t totPCMBytes = 28;
inline constexpr size_t fragPCMBytes = 32;
inline constexpr size_t fragOffset = 36;
inline constexpr size_t sampFreq = 40;
inline constexpr size_t WaveFormat = 42;

// vceCommon
inline constexpr size_t objType = 48;
inline constexpr size_t objFlag = 49;
inline constexpr size_t name = 50;
inline constexpr size_t keyWord = 66;
inline constexpr size_t date = 76;
inline constexpr size_t size = 80;
inline constexpr size_t orgFmtName = 84;
inline constexpr size_t orgVolName = 100;
inline constexpr size_t orgDevName = 116;
inline constexpr size_t pgmNo = 117;
inline constexpr size_t next = 118;

}  // namespace frame

// Disk order.
uint16_t be16(const uint8_t* p);
uint32_t be32(const uint8_t* p);
void put_be16(uint8_t* p, uint16_t v);
void put_be32(uint8_t* p, uint32_t v);
// Host order.
uint16_t host16(const uint8_t* p);
uint32_t host32(const uint8_t* p);
void put_host16(uint8_t* p, uint16_t v);
void put_host32(uint8_t* p, uint32_t v);

// One number of a class's byte-order set: its offset and width (2 or 4).
struct NumberField {
  uint16_t At;
  uint8_t Width;
};
// Reverses the bytes of each number of the set in the image.
void SwapNumbers(uint8_t* image, std::initializer_list<NumberField> set);

// Puts the four characters of `id` (an identifier such as "FSFS") at p.
void PutId(uint8_t* p, const char (&id)[5]);

// The common load steps. Opens `path` for reading and asks the size right after the open;
// `fd` and `file_size` get what the driver returned. False after the box with `text` and the
// driver's text for the descriptor; the file then still needs closing when fd is 0 or more.
bool OpenToLoad(const std::string& path, const std::string& text, int32_t& fd, int32_t& file_size);
// One read of `count` bytes (clamped at 0) into `area`. A short read is accepted; a negative
// result shows the box with `text` and the driver's text for it.
bool ReadPart(int32_t fd, uint8_t* area, int32_t count, const std::string& text);

// The common save steps. Opens `path` for writing, else creates it; a negative result after
// the box with `text` and the driver's text for the create's result.
int32_t OpenToSave(const std::string& path, const std::string& text);
// One write that must take exactly `count` bytes; otherwise the box with `text` and why.
bool WritePart(int32_t fd, const uint8_t* area, int32_t count, const std::string& text);
// Why a write came out short: the driver's text for a negative result `put`, else how many of
// the `total` bytes went (`written` of them, counting this write's).
std::string ShortWriteText(int32_t put, int64_t written, int64_t total);
// Closes a descriptor that was written to. The driver may report a deferred write error only
// here, so a failed close is a failed write: the box with `text` and the driver's text, false.
bool CloseWritten(int32_t fd, const std::string& text);
// Ends a save: closes the descriptor once and deletes the file when a write or the close
// failed (also a file that existed before the save). A failed close is reported with
// `close_text`. True when the file was written and closed.
bool FinishSave(int32_t fd, const std::string& path, bool written, const std::string& close_text);
