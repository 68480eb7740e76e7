/*
 * Gives tests temporary changes to the host that are undone by destructors, and listings to
 * compare before and after an operation. Since objects are destroyed in reverse order, an
 * ImmutableDir inside a TempDir has to be declared after it: while the flag is set, the
 * directory's entries cannot be removed. The file helpers throw on failure, and HostTree reads
 * contents through them, so a file it cannot open throws there too. Both listings are sorted
 * because the order of directory entries is unspecified.
 */
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/brimvale-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a null
  // byte.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ImmutableDir::ImmutableDir(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
  // Added to the flags just read, since the set call replaces the whole flag word.
  flags |= FS_IMMUTABLE_FL;
  set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
}

ImmutableDir::~ImmutableDir() {
  int flags = 0;
  if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
  }
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> HostTree(const std::string& root, const std::vector<std::string>& skip) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = it->path().lexically_relative(root).string();
    // Compared as plain text, not by path parts: a skip of "log" leaves out "log/a" and "logs"
    // alike.
    if (std::any_of(skip.begin(), skip.end(), [&](const std::string& s) { return rel.rfind(s, 0) == 0; }))
      continue;
    std::ostringstream line;
    line << rel << '\t';
    // Links are tested first because is_directory follows them, and a link to a directory would be
    // listed as "dir".
    if (it->is_symlink()) {
      line << "link\t" << fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      line << "dir";
    } else {
      std::string bytes = ReadHostFile(it->path().string());
      // std::hash promises equal results only within one run of the program, so these lines are
      // for comparing in the same process, not for storing.
      line << "file\t" << bytes.size() << '\t' << std::hash<std::string>{}(bytes);
    }
    out.push_back(line.str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> OpenFilesBelow(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  // The links give resolved paths.
  const std::string prefix = fs::weakly_canonical(root, ec).string() + "/";
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A code of its own: a descriptor closed since it was listed is passed over, where an error in
    // `ec` would end the walk.
    std::error_code gone;
    const std::string target = fs::read_symlink(it->path(), gone).string();
    if (!gone && target.rfind(prefix, 0) == 0) out.push_back(target);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // For an empty file this sets the fail bit on `s`, but str() still gives "".
  s << in.rdbuf();
  return s.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> StaleSeeds(const std::string& corpus,
                                    const std::vector<std::pair<std::string, std::string>>& seeds) {
  const char* write = std::getenv("BRIMVALE_WRITE_SEEDS");
  if (write && *write) fs::create_directories(corpus);
  std::vector<std::string> stale;
  for (const auto& [name, bytes] : seeds) {
    const std::string path = corpus + "/" + name;
    // Written before the comparison, so a rewritten seed is read back and checked like the others.
    // A variable set to an empty value counts as unset.
    if (write && *write) WriteHostFile(path, bytes);
    std::error_code ignored;
    if (!fs::exists(path, ignored) || ReadHostFile(path) != bytes)
      stale.push_back(name + " (rewrite the seeds with BRIMVALE_WRITE_SEEDS=1)");
  }
  return stale;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  // Kept apart from the value, so that a variable that was set but empty is restored as such and
  // one that was unset is removed again. The old text is copied before setenv, which may
  // invalidate the pointer.
  had_ = old != nullptr;
  if (had_) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace testsupport
