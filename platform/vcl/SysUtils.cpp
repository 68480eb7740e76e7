#include "platform/vcl/SysUtils.h"

#include <QDesktopServices>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <random>

#include "platform/vcl/Desktop.h"
#include "platform/vcl/IoFaults.h"
#include "platform/vcl/Strings.h"

namespace vcl {

namespace {

SystemSeam* Seam = nullptr;

std::mt19937& Generator() {
  // The fixed seed repeats the same draws in each run until Randomize is called.
  static std::mt19937 generator(12345u);
  return generator;
}

uint32_t SteadyTicks() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// Must not call GetTickCount, which would come back here without end.
uint32_t SystemSeam::TickCount() { return SteadyTicks(); }

void SetSystemSeam(SystemSeam* seam) { Seam = seam; }

QDateTime Now() { return Seam ? Seam->Now() : QDateTime::currentDateTime(); }

std::string UpperCase(const std::string& S) {
  std::string out = S;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string TimeToStr(const QTime& t) {
  // The locale's long time format, without the time zone, which the class library's has not.
  QString format = QLocale().timeFormat(QLocale::LongFormat);
  format.remove(QRegularExpression("\\s*t+"));
  return FromQString(QLocale().toString(t, format.trimmed()));
}

std::string DateTimeToStr(const QDateTime& t) {
  return FromQString(QLocale().toString(t.date(), QLocale::ShortFormat)) + " " + TimeToStr(t.time());
}

bool CreateDir(const std::string& Dir, std::error_code& Error) {
  Error.clear();
  if (iofaults::Failing(iofaults::Op::DirCreate)) {
    Error = std::error_code(errno, std::generic_category());
    return false;
  }
  if (std::filesystem::create_directory(Dir, Error)) {
    iofaults::Wrote();
    return true;
  }
  if (!Error) Error = std::make_error_code(std::errc::file_exists);
  return false;
}

void Randomize() { Generator().seed(std::random_device{}()); }

int32_t Random(int32_t range) {
  if (Seam) return Seam->Random(range);
  if (range <= 0) return 0;
  // Both bounds are inclusive: a range of 6 draws 0 to 5. Zero or less would give invalid bounds,
  // hence the check above.
  return std::uniform_int_distribution<int32_t>(0, range - 1)(Generator());
}

void Sleep(uint32_t milliseconds) {
  if (Seam) {
    Seam->Sleep(milliseconds);
    return;
  }
  QThread::msleep(milliseconds);
}

uint32_t GetTickCount() { return Seam ? Seam->TickCount() : SteadyTicks(); }

void ShellExecuteOpen(const std::string& target) {
  if (Seam) {
    Seam->OpenUrl(target);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromUserInput(ToQString(target)));
}

// ---- the Qt-free entry ----

namespace {

// The time of day the Qt-free layers read: this clock's, so that a seam fixes it there too.
class SeamClock final : public Clock {
 public:
  SeamClock() { InstallClock(this); }
  ~SeamClock() override { InstallClock(nullptr); }
  TimeOfDay Now() override {
    const QTime t = vcl::Now().time();
    return {t.hour(), t.minute(), t.second()};
  }
} Installed;

}  // namespace

}  // namespace vcl

// Named by brimvale_vcl's link options, so that every program linking it links this file too
// and its clock is installed, even where nothing else of the file is called.
extern "C" void brimvale_vcl_installs_clock() {}
