/*
 * Negative results of the driver calls become one text that goes to the message box and to the
 * log. RenameOnDisk turns down a blank name, renames, then calls CommitPartition and drops its
 * result, because the rename already stands on the driver's side.
 */
#include "ui/DiskCommands.h"

#include <algorithm>

#include "disk/FailureReport.h"
#include "disk/zentrioInterface.h"
#include "platform/vcl/Dialogs.h"
#include "ui/brimvaleGUIMain.h"

namespace {

// The sampler shows no entry whose name is all blanks: such a name is refused as the driver
// refuses a name it cannot take.
bool BlankName(const std::string& name) {
  // An empty name counts as blank too, since all_of holds for an empty range. The unsigned cast
  // keeps bytes from 0x80 up from passing as blanks where char is signed.
  return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

const char* const RenameFailed = "Could not rename item. Error: ";

}  // namespace

void ReportError(TBrimvaleMain& w, const std::string& text) {
  vcl::MessageBox(&w, text, "Error", vcl::MB_OK);
  w.SystemLog(text);
}

bool CommitPartition(TBrimvaleMain& w, bool changed) {
  const int32_t r = a3kFlush(w.PartitionPath.c_str());
  if (r >= 0 || !changed) return true;
  ReportError(w, "Could not flush partition [" + w.PartitionPath + "]. Error: " + DriverText(r));
  return false;
}

bool RenameOnDisk(TBrimvaleMain& w, const std::string& what, const std::string& old_path,
                  const std::string& new_path, const std::string& name) {
  w.SystemLog("Renaming " + what + "[" + old_path + "] to [" + new_path + "]");
  if (BlankName(name)) {
    ReportError(w, std::string(RenameFailed) + "invalid name");
    return false;
  }
  if (int32_t r = a3kFRename(old_path.c_str(), new_path.c_str()); r < 0) {
    ReportError(w, RenameFailed + DriverText(r));
    return false;
  }
  CommitPartition(w);
  return true;
}
