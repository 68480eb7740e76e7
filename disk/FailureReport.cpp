#include "disk/FailureReport.h"

#include "disk/A3kSystemLog.h"
#include "disk/zentrioInterface.h"
#include "platform/vcl/Desktop.h"

std::string DriverText(int32_t code) {
  const char* text = a3ksfsErrorText(code);
  return text ? text : "";
}

void FatalErrorBox(const std::string& text) { vcl::ApplicationMessageBox(text, "Fatal Error", vcl::MB_OKCANCEL); }

void FatalErrorBoxAndLog(const std::string& box_text, const std::string& log_text) {
  FatalErrorBox(box_text);
  A3kLog(log_text);
}
