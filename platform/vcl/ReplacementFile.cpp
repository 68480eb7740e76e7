#include "platform/vcl/ReplacementFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/vcl/IoFaults.h"

namespace vcl {

namespace {

namespace fs = std::filesystem;

std::string Parent(const std::string& path) {
  const fs::path p(path);
  return p.parent_path().empty() ? std::string(".") : p.parent_path().string();
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A fresh marked name for `name`, within the file system's name limit: the mark, as much of
// the name as fits (cut before a character, never inside one), a dot and six random letters.
std::string MarkedName(const std::string& name) {
  // Seeded again in a forked child, which would otherwise draw its parent's names.
  static std::mt19937_64 generator;
  static pid_t seeded_for = 0;
  if (seeded_for != ::getpid()) {
    seeded_for = ::getpid();
    generator.seed(std::random_device{}() ^ static_cast<uint64_t>(seeded_for));
  }
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i) suffix += letters[generator() % (sizeof letters - 1)];
  const size_t room = NAME_MAX - (sizeof unfinished::kMark - 1) - suffix.size();
  std::string kept = name.substr(0, std::min(room, name.size()));
  if (kept.size() < name.size())
    while (!kept.empty() && (static_cast<unsigned char>(name[kept.size()]) & 0xC0) == 0x80) kept.pop_back();
  return unfinished::kMark + kept + suffix;
}

// Whether fd is still the entry at path: a sweep of another process may have removed the
// entry between its creation and our lock.
bool StillThere(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Takes fd's lock without waiting. Busy: another process holds it (a sweep that found the
// entry first, which then removes it). Unsupported: the file system keeps no such locks (or,
// as NFS does, refuses an exclusive one on a file or folder open for reading), so no sweep can
// take one either and nothing unfinished there is ever removed.
enum class Lock { Taken, Busy, Unsupported };
Lock TakeLock(int fd) {
  int rc;
  if (iofaults::Failing(iofaults::Op::FileLock)) {
    rc = -1;
  } else {
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
  }
  if (rc == 0) return Lock::Taken;
  return errno == EWOULDBLOCK ? Lock::Busy : Lock::Unsupported;
}

// The names a folder holds, "." and ".." left out; false when it cannot be read.
bool Entries(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (const dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  ::closedir(dir);
  return true;
}

// Removes the file or tree at path, each removal a host write.
void RemoveTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    Entries(path, names);
    for (const std::string& n : names) RemoveTree(path + "/" + n);
    if (::rmdir(path.c_str()) == 0) iofaults::Wrote();
  } else if (::unlink(path.c_str()) == 0) {
    iofaults::Wrote();
  }
}

// Syncs the file or folder at path; false with errno set.
bool SyncPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool synced = unfinished::Sync(fd);
  const int err = errno;
  ::close(fd);
  errno = err;
  return synced;
}

// Syncs every file and folder of the tree at root, the folders after what they hold; the path
// that could not be synced, or "".
std::string SyncTree(const std::string& root) {
  std::vector<std::string> names;
  if (!Entries(root, names)) return root;
  for (const std::string& n : names) {
    const std::string path = root + "/" + n;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path;
    if (S_ISDIR(st.st_mode)) {
      if (std::string failed = SyncTree(path); !failed.empty()) return failed;
    } else if (S_ISREG(st.st_mode) && !SyncPath(path)) {
      return path;
    }
  }
  return SyncPath(root) ? "" : root;
}

}  // namespace

namespace unfinished {

bool Sync(int fd) {
  if (iofaults::Failing(iofaults::Op::FileSync)) return false;
  while (::fsync(fd) != 0)
    if (errno != EINTR) return false;
  return true;
}

void RemoveLeftovers(const std::string& Folder) {
  const std::string folder = Folder.empty() ? std::string(".") : WithoutTrailingSlash(Folder);
  std::vector<std::string> names;
  Entries(folder, names);
  for (const std::string& name : names) {
    if (name.compare(0, sizeof kMark - 1, kMark) != 0) continue;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // With its lock ours, no process is writing it: its maker has ended, or has yet to take
    // the lock and then finds it gone and makes another.
    if (TakeLock(fd) == Lock::Taken && StillThere(fd, path)) RemoveTree(path);
    ::close(fd);
  }
}

}  // namespace unfinished

// ---- PendingNames ----

PendingNames& PendingNames::Get() {
  static PendingNames names;
  return names;
}

void PendingNames::AddFile(const std::string& Hidden, const std::string& Target) { files_[Hidden] = Target; }

void PendingNames::AddFolder(const std::string& Hidden, const std::string& Final) { folders_[Hidden] = Final; }

void PendingNames::Remove(const std::string& Hidden) {
  files_.erase(Hidden);
  folders_.erase(Hidden);
}

std::string PendingNames::Shown(const std::string& Path) const {
  if (auto it = files_.find(Path); it != files_.end()) return it->second;
  for (const auto& [hidden, final] : folders_) {
    if (Path.compare(0, hidden.size(), hidden) == 0) return final + "/" + Path.substr(hidden.size());
    if (Path == hidden.substr(0, hidden.size() - 1)) return final;
  }
  return Path;
}

std::string ShownName(const std::string& Path) { return PendingNames::Get().Shown(Path); }

// ---- ReplacementFile ----

ReplacementFile::ReplacementFile(const std::string& Target) : Target_(Target) {
  std::error_code e;
  // Through a link the file it names is replaced, as writing into it would have done.
  fs::path real(Target);
  if (fs::is_symlink(real, e)) {
    fs::path resolved = fs::canonical(real, e);
    if (!e) real = resolved;
  }
  const std::string dir = Parent(real.string());
  unfinished::RemoveLeftovers(dir);
  int fd = -1;
  std::string path;
  for (int tries = 0; fd < 0; ++tries) {
    path = dir + "/" + MarkedName(real.filename().string());
    fd = iofaults::Failing(iofaults::Op::FileOpen)
             ? -1
             : ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    int err = errno;
    if (fd >= 0) {
      iofaults::Wrote();
      // Without locks on this file system it is written unlocked: no sweep can lock it
      // either, so none removes it.
      if (TakeLock(fd) != Lock::Busy && StillThere(fd, path)) break;
      // A sweep took it first and removes it, or has removed it: another name.
      ::close(fd);
      fd = -1;
      err = EEXIST;
    }
    if (err != EEXIST || tries >= 100)
      throw EFCreateError("Cannot create file \"" + Target + "\". " + std::strerror(err));
  }
  Lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  Path_ = path;
  Target_ = real.string();
  Stream_ = std::make_unique<TFileStream>(fd, Path_, Target);
  PendingNames::Get().AddFile(Path_, Target);
}

ReplacementFile::~ReplacementFile() {
  Stream_.reset();
  PendingNames::Get().Remove(Path_);
  if (!Committed_ && ::unlink(Path_.c_str()) == 0) iofaults::Wrote();
  if (Lock_ >= 0) ::close(Lock_);
}

std::unique_ptr<TFileStream> ReplacementFile::NewStream() {
  const int fd = ::fcntl(Stream_->Handle(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw EFCreateError("Cannot create file \"" + Stream_->ShownName() + "\". " + std::strerror(errno));
  return std::make_unique<TFileStream>(fd, Path_, Stream_->ShownName());
}

void ReplacementFile::Commit() {
  const std::string shown = Stream_->ShownName();
  // The permissions the target has, or those of a file made by name; only now, so that what
  // a crash leaves keeps its own, which let the next sweep open it to take its lock.
  struct stat st {};
  mode_t mode;
  if (::stat(Target_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(Stream_->Handle(), mode);
  // Durable before it has the name: a crash after the rename never leaves it short.
  if (!unfinished::Sync(Stream_->Handle()))
    throw EWriteError("Cannot write to file \"" + shown + "\". " + std::strerror(errno));
  Stream_->Close();
  const bool refused = iofaults::Failing(iofaults::Op::FileRename);
  if (refused || ::rename(Path_.c_str(), Target_.c_str()) != 0)
    throw EFCreateError("Cannot create file \"" + shown + "\". " + std::strerror(errno));
  iofaults::Wrote();
  Committed_ = true;
  ::close(std::exchange(Lock_, -1));
  if (!SyncPath(Parent(Target_)))
    throw EWriteError("Cannot write to file \"" + shown + "\". " + std::strerror(errno));
}

// ---- StagingFolder ----

StagingFolder::StagingFolder(const std::string& Final) : Final_(WithoutTrailingSlash(Final)) {
  const std::string parent = Parent(Final_);
  const std::string name = fs::path(Final_).filename().string();
  // A folder of its own below a parent, never the root or a name that stands for another.
  if (name.empty() || name == "." || name == "..")
    throw EFCreateError("Cannot create directory \"" + Final + "\". " + std::strerror(EINVAL));
  unfinished::RemoveLeftovers(parent);
  for (int tries = 0;; ++tries) {
    const std::string path = parent + "/" + MarkedName(name);
    const bool made = !iofaults::Failing(iofaults::Op::DirCreate) && ::mkdir(path.c_str(), 0777) == 0;
    const int err = errno;
    if (made) {
      iofaults::Wrote();
      Lock_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (Lock_ < 0) {
        // Never held, so never removed by a sweep: taken away again at once.
        const int open_err = errno;
        if (::rmdir(path.c_str()) == 0) iofaults::Wrote();
        throw EFCreateError("Cannot create directory \"" + Final + "\". " + std::strerror(open_err));
      }
      // Without locks on this file system it is built unlocked: no sweep can lock it either.
      if (TakeLock(Lock_) != Lock::Busy && StillThere(Lock_, path)) {
        Path_ = path + "/";
        break;
      }
      // A sweep took it first and removes it, or has removed it: another name.
      ::close(std::exchange(Lock_, -1));
    }
    if ((!made && err != EEXIST) || tries >= 100)
      throw EFCreateError("Cannot create directory \"" + Final + "\". " + std::strerror(made ? EEXIST : err));
  }
  PendingNames::Get().AddFolder(Path_, Final_);
}

StagingFolder::~StagingFolder() {
  Discard();
  PendingNames::Get().Remove(Path_);
  if (Lock_ >= 0) ::close(Lock_);
}

void StagingFolder::Commit() {
  const std::string hidden = WithoutTrailingSlash(Path_);
  try {
    // Whole on the disk before it has the name: a crash after the rename finds it whole.
    if (const std::string failed = SyncTree(hidden); !failed.empty())
      throw EWriteError("Cannot write to file \"" + ShownName(failed) + "\". " + std::strerror(errno));
    const bool refused = iofaults::Failing(iofaults::Op::FileRename);
    if (refused || ::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, Final_.c_str(), RENAME_NOREPLACE) != 0)
      throw EFCreateError("Cannot create directory \"" + Final_ + "\". " + std::strerror(errno));
    iofaults::Wrote();
    Renamed_ = true;
    if (!SyncPath(Parent(Final_)))
      throw EWriteError("Cannot write to directory \"" + Final_ + "\". " + std::strerror(errno));
  } catch (...) {
    Discard();
    throw;
  }
}

void StagingFolder::Discard() {
  if (Kept_) return;
  Kept_ = true;
  if (Renamed_) {
    Withdraw();
    return;
  }
  RemoveTree(WithoutTrailingSlash(Path_));
}

void StagingFolder::Withdraw() {
  // Out of Final's name in one step, so no half-removed tree ever stands under it; a crash
  // while it is removed leaves it marked, for the next staging to remove.
  const std::string aside = Parent(Final_) + "/" + MarkedName(fs::path(Final_).filename().string());
  if (iofaults::Failing(iofaults::Op::FileRename) ||
      ::renameat2(AT_FDCWD, Final_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0)
    return;  // whole under Final's name: left as it stands
  iofaults::Wrote();
  Renamed_ = false;
  RemoveTree(aside);
}

}  // namespace vcl
