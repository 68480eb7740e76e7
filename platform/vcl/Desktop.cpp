#include "platform/vcl/Desktop.h"

#include <ctime>
#include <iostream>

namespace vcl {

namespace {

// Constant-initialised, so an installation from another library's static initialiser holds
// whichever order the initialisers run in.
constinit MessageBoxes* Boxes = nullptr;
constinit Clock* TheClock = nullptr;

}  // namespace

std::vector<int> BoxAnswers(uint32_t flags) {
  switch (flags & 0x0F) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    default: return {IDOK};
  }
}

int ClosedBoxAnswer(const std::vector<int>& answers) {
  for (int cautious : {IDCANCEL, IDNO})
    for (int answer : answers)
      if (answer == cautious) return answer;
  return answers.empty() ? IDOK : answers.front();
}

int ApplicationMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  if (Boxes) return Boxes->Application(text, caption, flags);
  // No one to ask: the message is kept where a program without windows says things, and the
  // answer is the cautious one.
  std::cerr << caption << ": " << text << std::endl;
  return ClosedBoxAnswer(BoxAnswers(flags));
}

void ShowMessage(const std::string& text) {
  if (Boxes) {
    Boxes->Simple(text);
    return;
  }
  std::cerr << text << std::endl;
}

TimeOfDay TimeOfDayNow() {
  if (TheClock) return TheClock->Now();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

void InstallMessageBoxes(MessageBoxes* boxes) { Boxes = boxes; }

void InstallClock(Clock* clock) { TheClock = clock; }

}  // namespace vcl
