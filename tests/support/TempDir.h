// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& child) const { return path_ + "/" + child; }

 private:
  std::string path_;
};

// Every entry below root as "relative/path<TAB>kind<TAB>size<TAB>content hash", sorted,
// so two listings compare equal exactly when nothing below root changed. Entries whose
// relative path starts with one of `skip` are left out.
std::vector<std::string> HostTree(const std::string& root, const std::vector<std::string>& skip = {});

// The files below root that this process holds open (a removed one ends in " (deleted)"),
// sorted: what a failed operation must not leave behind.
std::vector<std::string> OpenFilesBelow(const std::string& root);

std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);

// A fuzz harness's seed corpus, each seed (file name, bytes) made by the tests' own writers:
// with BRIMVALE_WRITE_SEEDS set the seeds are written into it first. The names of the seeds
// whose file is missing or differs, with a hint how to rewrite them.
std::vector<std::string> StaleSeeds(const std::string& corpus,
                                    const std::vector<std::pair<std::string, std::string>>& seeds);

// Makes a directory immutable for the object's lifetime: no entry can be made, removed or
// renamed in it, by root either, where permission bits prove nothing. Set() is false where
// the file system or the process cannot do it.
class ImmutableDir {
 public:
  explicit ImmutableDir(const std::string& path);
  ~ImmutableDir();
  ImmutableDir(const ImmutableDir&) = delete;
  ImmutableDir& operator=(const ImmutableDir&) = delete;
  bool Set() const { return set_; }

 private:
  int fd_ = -1;
  bool set_ = false;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_;
  std::string old_;
};

}  // namespace testsupport
