// Time, random numbers, pauses and the shell's "open" verb: one seam, so tests fix the
// clock and the draws, skip the pauses, drive the tick count and see the addresses opened.
// The Qt-free layers read this clock too, through vcl::TimeOfDayNow (Desktop.h).
#pragma once

#include <QDateTime>
#include <cstdint>
#include <string>
#include <system_error>

namespace vcl {

class SystemSeam {
 public:
  virtual ~SystemSeam() = default;
  virtual QDateTime Now() = 0;
  // A number in 0 .. range - 1.
  virtual int32_t Random(int32_t range) = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual void OpenUrl(const std::string& target) = 0;
  // Milliseconds since some start, wrapping at 2^32 (the real steady clock unless replaced).
  virtual uint32_t TickCount();
};

// Installs a seam (nullptr: the real clock, generator, pause and browser).
void SetSystemSeam(SystemSeam* seam);

QDateTime Now();
// S with the letters a to z in capitals; every other byte stays.
std::string UpperCase(const std::string& S);
// The locale's long time format (without a time zone).
std::string TimeToStr(const QTime& t);
// The user's short date, a blank and the long time, as the locale gives them.
std::string DateTimeToStr(const QDateTime& t);
// Makes the directory (its parent must exist); false with the reason when it cannot, a
// directory or file of that name that exists already included.
bool CreateDir(const std::string& Dir, std::error_code& Error);
void Randomize();
int32_t Random(int32_t range);
void Sleep(uint32_t milliseconds);
// Milliseconds of a steady clock, wrapping at 2^32, as the platform's tick count.
uint32_t GetTickCount();
// Asks the desktop to open an address (or a file) in the user's program for it; the result
// is not reported, as the shell's open verb did not report it either.
void ShellExecuteOpen(const std::string& target);

}  // namespace vcl
