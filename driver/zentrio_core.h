// Pieces of the driver shared by libzentrio.so and the zentrio-disk tool.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zentrio {

// The host directory that holds the emulated disks: $ZENTRIO_DISK, else
// $XDG_DATA_HOME/zentrio/disk, else ~/.local/share/zentrio/disk.
std::string DiskRoot();

// One 8-bit name <-> one host file name. Bytes outside 0x21..0x7E, '/', '%' and a leading
// '.' become %XX, so no name can climb out of its directory or hide as a dot file.
std::string EncodeName(const std::string& name);
// The name a host file name stands for; nothing for a host name that EncodeName never makes.
std::optional<std::string> DecodeName(const std::string& host);

// True for a partition path of the form H:S:P (decimal numbers, at most 12 characters).
bool IsPartitionPath(const std::string& path);

struct PartitionSpec {
  std::string path;  // H:S:P
  std::string name;  // at most 63 bytes
};

// Makes the disk root and the given partitions (keeping what they already hold; the name
// is set anew). Returns an empty text, or what went wrong.
std::string InitDisk(const std::string& root, const std::vector<PartitionSpec>& partitions);

}  // namespace zentrio
