/*
 * Keeps one log pointer, not owned, and forwards lines to it.
 */
#include "disk/A3kSystemLog.h"

namespace {
IA3kSystemLog* Log = nullptr;
}

void SetA3kSystemLog(IA3kSystemLog* log) { Log = log; }
IA3kSystemLog* A3kSystemLog() { return Log; }

void A3kLog(const std::string& Msg) {
  if (Log) Log->SystemLog(Msg);
}
