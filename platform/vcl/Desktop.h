// What the Qt-free layers (disk/, formats/) ask of the desktop: the application's message
// boxes and the time of day. One home for both, declared without Qt, so that those layers link
// no Qt: brimvale_vcl installs its dialogs (with their responder) and its clock (with its
// system seam) as the program starts, and a program without brimvale_vcl gets the defaults
// below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

// Message box flags and answers, as the platform's MessageBox takes and returns them.
enum : uint32_t {
  MB_OK = 0x00,
  MB_OKCANCEL = 0x01,
  MB_YESNOCANCEL = 0x03,
  MB_YESNO = 0x04,
  MB_ICONSTOP = 0x10,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The buttons of a box with these flags, as their answers, in the order shown.
std::vector<int> BoxAnswers(uint32_t flags);
// The answer of a box closed without a button: Cancel where there is one, else No, else the
// first button.
int ClosedBoxAnswer(const std::vector<int>& answers);

// The application's MessageBox: buttons and icon from the flags; the answer.
int ApplicationMessageBox(const std::string& text, const std::string& caption, uint32_t flags);
// ShowMessage: the text with OK, captioned with the application's title.
void ShowMessage(const std::string& text);

struct TimeOfDay {
  int Hour;  // 0 to 23
  int Minute;
  int Second;
};
// The local time of day.
TimeOfDay TimeOfDayNow();

// What shows the boxes above. Without one installed, a box is written to stderr (caption and
// text) and answered as a box closed without a button.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual int Application(const std::string& text, const std::string& caption, uint32_t flags) = 0;
  virtual void Simple(const std::string& text) = 0;
};
// What tells the time of day. Without one installed, the system's local time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
};

// Installs the boxes or the clock (nullptr: the default); the caller keeps it alive. Safe
// during static initialisation: what is installed is a plain pointer, set before any dynamic
// initialiser runs.
void InstallMessageBoxes(MessageBoxes* boxes);
void InstallClock(Clock* clock);

}  // namespace vcl
