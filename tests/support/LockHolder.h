// Another process on a disk root, to show what one program sees while another holds the disk.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class LockHolder {
 public:
  // Starts the process on `root`; it sets the driver up at once (see Reply).
  explicit LockHolder(const std::string& root);
  // Ends the process (the end of its input) and waits for it.
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // The driver's text for the next result: of the start-up setup first, then of each Say.
  std::string Reply();
  // Sends "setup" or "quit" and gives the driver's text for its result.
  std::string Say(const std::string& command);

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

}  // namespace testsupport
