/*
 * Runs a helper program as a child process and talks to it over two pipes, a line at a time. The
 * constructor starts the child with the disk root in its environment, Say writes a command and
 * then waits in Reply, and the destructor hangs up and reaps the child. Results arrive in order,
 * so a start-up line left unread would be returned by the first Say.
 */
#include "tests/support/LockHolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace testsupport {

LockHolder::LockHolder(const std::string& root) {
  int in[2], out[2];
  // The child keeps only the copies on 0 and 1, as dup2 drops the close-on-exec flag. If it
  // inherited in[1], it would never see the end of its input.
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> env_text{"ZENTRIO_DISK=" + root};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("ZENTRIO_DISK=", 0) != 0) env_text.emplace_back(*e);
  std::vector<char*> env;
  // Pointers are taken once env_text is complete, since its growth could move the strings.
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(ZENTRIO_LOCK_HOLDER), nullptr};
  int rc = posix_spawn(&pid_, ZENTRIO_LOCK_HOLDER, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of out[1] closed, Reply gets end of file when the child exits.
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + std::string(ZENTRIO_LOCK_HOLDER));
  }
}

LockHolder::~LockHolder() {
  if (to_ >= 0) close(to_);
  if (from_ >= 0) close(from_);
  if (pid_ > 0) {
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string LockHolder::Reply() {
  std::string line;
  char c;
  while (true) {
    ssize_t n = read(from_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  return line;
}

std::string LockHolder::Say(const std::string& command) {
  const std::string line = command + "\n";
  if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "<not sent>";
  return Reply();
}

}  // namespace testsupport
