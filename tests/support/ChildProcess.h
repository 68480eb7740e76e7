// A piece of a test run in a child process, for the crash seams: the child may be ended by
// SIGKILL at a crash point, and whatever it leaves is judged by the parent.
#pragma once

#include <functional>

namespace testsupport {

struct ChildEnd {
  bool killed = false;  // by SIGKILL: a crash seam ended it
  bool hung = false;    // ended when its time ran out; its stack went to the standard error
  int code = -1;        // its exit code when it ran to its end; -1 when it was killed or lost
  bool RanThrough() const { return !killed && code == 0; }
};

// Runs body in a forked child, which leaves with body's result through _exit (no destructor of
// the test runs twice) and ends with this process; waits for it. A child that runs longer
// than `seconds` is ended by another signal than SIGKILL, so a hang is not taken for a crash,
// and says where it was.
ChildEnd RunInChild(const std::function<int()>& body, unsigned seconds = 120);

}  // namespace testsupport
