// Counts the driver calls that changed a disk: a directory made, a file created or opened
// for writing (which empties it), bytes written, a file renamed or removed, a PC file copied
// in. An operation that must know whether it changed anything (its own results may say
// false for an import that placed part of its objects) reads the count before and after.
#pragma once

#include <cstdint>

// The calls counted since the program started; only ever grows.
uint64_t DiskChangeCount();

// What the binding stores for the entry point `name` found at `address`: for a call that
// can change the disk, a stand-in that calls `address` and counts its successes; for any
// other, `address` itself. Null stays null.
void* CountingEntryPoint(const char* name, void* address);
