// What the main window's disk commands share, in one place so that they report, commit and
// rename alike: a command's failure in the window's "Error" box with the same line in the
// log, the partition's commit, and the one rename step of the volume, program and pool-item
// renames (each of which only works out its paths and what follows a taken rename).
#pragma once

#include <string>

class TBrimvaleMain;

// The window's "Error" box (OK) with `text`, then `text` as a line of the log.
void ReportError(TBrimvaleMain& w, const std::string& text);

// Commits the partition. Until then the disk may not hold what an operation changed under
// it, so a failed commit after a change is a failure of its own, reported as such whatever
// the operation was; after no change it loses nothing and says nothing. True unless a commit
// after a change failed.
bool CommitPartition(TBrimvaleMain& w, bool changed = true);

// Renames `old_path` to `new_path` on the disk: logs "Renaming " + `what` + "[old] to [new]",
// refuses an all-blank `name` (the entry's new disk name) before the driver is asked, reports
// a name the driver refuses, and commits once the driver took it (a failed commit is
// reported, not undone). True when the entry now has the new name.
bool RenameOnDisk(TBrimvaleMain& w, const std::string& what, const std::string& old_path,
                  const std::string& new_path, const std::string& name);
