// Puts right what a crash left on a partition: each placement (or removal) whose record
// stands is finished, then the temporary objects and the old objects set aside are removed.
// Each object put in place or removed is logged; one box names each that could not be, with
// the driver's text. The program does this at the first mount of each partition after it starts.
#pragma once

#include <string>

void RecoverPartition(const std::string& PartitionPath);

// A new start of the program: each partition is recovered again at its next mount.
void ForgetRecoveredPartitions();
// Recovers the partition when this is its first mount since the start.
void RecoverAtFirstMount(const std::string& PartitionPath);
