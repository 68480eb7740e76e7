// The activity log as the disk layer reaches it: the main window provides the one logging
// entry of the system and registers it at start; tests register a double.
#pragma once

#include <string>

class IA3kSystemLog {
 public:
  virtual ~IA3kSystemLog() = default;
  virtual void SystemLog(const std::string& Msg) = 0;
};

// Registers the log (nullptr: lines are dropped).
void SetA3kSystemLog(IA3kSystemLog* log);
IA3kSystemLog* A3kSystemLog();
// One line to the registered log.
void A3kLog(const std::string& Msg);
