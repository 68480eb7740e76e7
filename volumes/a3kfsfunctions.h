// Volume operations on the sampler disk: mount, listings, sizes, transfers and imports.
#pragma once

// Mounts every partition, fills the partition list, selects its first partition and builds
// its volume tree.
void MountAllPartitions();
