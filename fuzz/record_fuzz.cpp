// Arbitrary bytes as a placement record read back from the disk at start-up. A record is
// read whole or not at all: whatever it accepts, it writes back byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "volumes/ObjectPlacer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PlacementRecord record;
  if (PlacementRecord::Decode(bytes, record)) {
    if (record.members.empty() || record.Encode() != bytes) {
      std::fprintf(stderr, "record_fuzz: an accepted record does not write back as it was read\n");
      std::abort();
    }
    // Only a removal's temporary name may be empty.
    for (const PlacementRecord::Member& m : record.members)
      if (m.path.empty() || m.aside.empty()) std::abort();
  }
  return 0;
}
