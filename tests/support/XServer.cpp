#include "tests/support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

// The server writes its display number to this descriptor once it accepts clients.
constexpr int kDisplayFd = 3;
// A server that has not answered by then is not coming.
constexpr int kStartLimitMs = 10000;

[[noreturn]] void ExecServer(int write_end) {
  // The server must not outlive the test, also when the test crashes or is killed.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() == 1) _exit(127);
  dup2(write_end, kDisplayFd);
  // Its messages and its open output would keep the test runner waiting and cluttered.
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  for (int fd = kDisplayFd + 1; fd < 1024; ++fd) close(fd);
  execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
         static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

void StartPrivateXServerIfAsked() {
  static bool started = false;
  if (started || !std::getenv("BRIMVALE_XVFB")) return;
  started = true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecServer(fds[1]);
  close(fds[1]);
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, kStartLimitMs);
    if (r < 0 && errno == EINTR) continue;
    char c;
    if (r <= 0 || read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    throw std::runtime_error("Xvfb did not start (is it installed?)");
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

}  // namespace testsupport
