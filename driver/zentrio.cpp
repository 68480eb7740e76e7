// libzentrio.so: the A3000 file-system driver, emulating the sampler's SCSI disks over a
// host directory (the disk root). Layout of the disk root:
//   <root>/H:S:P/            one directory per partition
//   <root>/H:S:P/.name       the partition's name (first line)
//   <root>/H:S:P/<volume>/<type>/<object>   names mapped by EncodeName
// The process that set the driver up holds a lock on <root> itself (see LockRoot).
#include "zentrio.h"
#include "zentrio_core.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentrio {

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
// Writes smaller than this are gathered into host writes of this size.
constexpr size_t kWriteGatherSize = 256 * 1024;
constexpr const char* kReservedNames[] = {"sfserrlog", "sfserram"};
constexpr const char* kNameFile = ".name";

// Entry points that count calls and take injected failures.
enum Entry {
  E_aspiSetup, E_aspiQuit, E_NumAdapters, E_NumA3kDisks, E_clmInitialize, E_pfsInitialize,
  E_VmmInitialize, E_MountAll, E_UnMountAll, E_getVolPath, E_OpenDir, E_ReadDirEnt,
  E_CloseDir, E_MkDir, E_FOpen, E_FCreate, E_FClose, E_FRead, E_FWrite, E_FRm, E_FRename,
  E_GetFileSize, E_sfsErrorText, E_Flush, E_LocalToSfs, E_Count
};

// Indexed by Entry, so both lists must keep the same order. One name too few would leave a null at
// the end, which EntryIndex would hand to strcmp.
constexpr std::array<const char*, E_Count> kEntryNames = {
  "a3kaspiSetup", "a3kaspiQuit", "a3kNumAdapters", "a3kNumA3kDisks", "a3kclmInitialize",
  "a3kpfsInitialize", "a3kVmmInitialize", "a3kMountAll", "a3kUnMountAll", "a3kgetVolPath",
  "a3kOpenDir", "a3kReadDirEnt", "a3kCloseDir", "a3kMkDir", "a3kFOpen", "a3kFCreate",
  "a3kFClose", "a3kFRead", "a3kFWrite", "a3kFRm", "a3kFRename", "a3kGetFileSize",
  "a3ksfsErrorText", "a3kFlush", "a3kLocalToSfs"};

// The path text is the key Resolve looks up; the three numbers parsed from it serve only for
// sorting and for counting adapters and disks.
struct Partition {
  std::string path;  // H:S:P
  std::string name;
  std::string host;  // host directory
  int adapter = 0, id = 0, number = 0;
};

// What the next flush of a partition is to make durable: host paths relative to the
// partition's directory ("" is that directory itself).
struct Pending {
  std::set<std::string> files;  // written, created or truncated
  std::set<std::string> dirs;   // entries made, renamed or removed; a new directory itself
  // Paths whose fsync failed, with its code. The host reports a lost write only once, so
  // each flush of the partition fails until the file is written anew or removed.
  std::map<std::string, int32_t> failed;
};

struct OpenFile {
  int fd = -1;
  bool write = false;
  // A writer's file in its partition's pending set: `owner` is null once the file was
  // removed; `marked` while the path is in the set, so that a write costs one test.
  Pending* owner = nullptr;
  std::string key;
  bool marked = false;
  // A reader's size as the open found it, good while nothing on the disk has changed.
  int64_t size_at_open = -1;
  uint64_t changes_at_open = 0;
  std::unique_ptr<char[]> buffer;  // read-ahead, so small reads cost a copy
  // The bytes from pos up to len are read ahead but not yet delivered; equal values mean the
  // buffer is used up.
  size_t pos = 0, len = 0;
  // A writer's small writes, gathered for one host write; the first host error of a
  // gathered write is kept for the descriptor's close.
  std::unique_ptr<char[]> gathered;
  size_t gathered_len = 0;
  int32_t write_error = 0;
};

// A snapshot of a directory, taken in full by OpenDir. Files made or removed afterwards do not
// show in it, so a caller may delete objects while it walks the listing.
struct DirListing {
  struct Item {
    std::string name;
    bool dir;
    int32_t size;
  };
  std::vector<Item> items;
  size_t next = 0;
};

// A failure to inject: remaining counts down on calls of entry, and the call that brings it to 0
// answers code.
struct FailRule {
  Entry entry;
  int32_t remaining;
  int32_t code;
};

struct State {
  bool aspi = false;
  bool vmm = false;
  bool mounted = false;
  std::vector<Partition> partitions;
  std::array<std::optional<OpenFile>, ZENTRIO_MAX_OPEN_FILES> files;
  std::array<std::optional<DirListing>, ZENTRIO_MAX_OPEN_DIRS> dirs;
  std::array<int32_t, E_Count> calls{};
  std::vector<FailRule> rules;
  int64_t capacity = -1;
  int lock_fd = -1;
  std::string lock_root;
  uint64_t changes = 0;  // counts every call that may have changed a file
  int32_t gathering = 0;  // descriptors that hold gathered bytes
  // The crash seam: every entry-point call and every host write counted, and the numbers at
  // which the process is to end (0: never).
  int32_t total_calls = 0, host_writes = 0;
  int32_t crash_call = 0, crash_write = 0;
  // Pending syncs by the partition's host directory, so that they outlive a new mount.
  std::map<std::string, Pending> pending;
  // The harness: what the last flush synced (its partition and keys, named as A3k paths only
  // when asked), and fsyncs to fail (host path, code).
  std::string flushed_partition;
  std::vector<std::string> flushed;
  std::vector<std::pair<std::string, int32_t>> sync_rules;
};

State& S() {
  static State state;
  return state;
}

// The injected failure of this call of e, if one is due; the slow path of Enter.
[[gnu::noinline]] std::optional<int32_t> DueRule(Entry e) {
  State& s = S();
  // Every rule of this entry point counts the call; the first one that comes due answers.
  std::optional<int32_t> due;
  for (auto it = s.rules.begin(); it != s.rules.end();) {
    // The entry is compared first, so calls of other entry points leave the count alone. A rule
    // set with 3 goes 2, 1, 0 and fires on the third call. Rules that come due together are all
    // erased, though only the first one's code is returned.
    if (it->entry == e && --it->remaining == 0) {
      if (!due) due = it->code;
      it = s.rules.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}

// Ends the process as a crash would: nothing flushed, closed or released.
[[noreturn, gnu::noinline]] void Crash() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(128 + SIGKILL);
}

// One change made on the host (bytes written, a file created or truncated, a directory made,
// a rename, a removal); the crash seam may end the process right after it.
inline void HostWrote() {
  State& s = S();
  if (++s.host_writes == s.crash_write) Crash();
}

// Counts the call and answers an injected failure, if one is due. Every call passes here:
// without rules it is one increment.
inline std::optional<int32_t> Enter(Entry e) {
  State& s = S();
  ++s.calls[e];
  if (++s.total_calls == s.crash_call) Crash();
  if (s.rules.empty()) [[likely]] return std::nullopt;
  return DueRule(e);
}

int EntryIndex(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < E_Count; ++i)
    if (std::strcmp(kEntryNames[i], name) == 0) return i;
  return -1;
}

// Turns a host errno into a driver code; whatever is not listed becomes a plain i/o error. ELOOP
// counts as refused access because the opens here use O_NOFOLLOW and meet it on a symbolic link.
int32_t FromErrno(int err) {
  switch (err) {
    case ENOENT: return ZERR_NOENT;
    case EEXIST: return ZERR_EXIST;
    case ENOTDIR: return ZERR_NOTDIR;
    case EISDIR: return ZERR_ISDIR;
    case ENOSPC: case EDQUOT: case EFBIG: return ZERR_NOSPC;
    case EMFILE: case ENFILE: return ZERR_MFILE;
    case ENOTEMPTY: return ZERR_NOTEMPTY;
    case ENAMETOOLONG: return ZERR_INVAL;
    case EACCES: case EPERM: case ELOOP: return ZERR_ACCESS;
    case EROFS: return ZERR_ROFS;
    case ENOMEM: return ZERR_NOMEM;
    default: return ZERR_IO;
  }
}

bool IsReserved(const std::string& name) {
  for (const char* r : kReservedNames)
    if (name == r) return true;
  return false;
}

// What an A3k path names on the host.
struct Resolved {
  const Partition* partition = nullptr;
  int depth = 0;            // names below the partition: 0 = the partition itself
  std::string host;         // host path
  std::string parent_host;  // host path of the directory that holds it
  std::string name;         // last name (empty for the partition)
};

// Splits the path at backslashes, checks each name, then finds the partition and builds the host
// path. "0:3:1\VOL\P\X" gives depth 3, a host path ending in "0:3:1/VOL/P/X", a parent ending in
// "0:3:1/VOL/P" and the name "X". Nothing is looked up on the host, so the object may be absent.
// The partition pointer in out refers into State and is good only until the next mount or unmount.
int32_t Resolve(const char* path, Resolved& out) {
  State& s = S();
  if (!path) return ZERR_BADARG;
  size_t len = std::strlen(path);
  if (len == 0 || len > ZENTRIO_PATH_MAX) return ZERR_INVAL;
  std::string p(path, len);
  // A directory path may end in one backslash.
  if (p.size() > 1 && p.back() == '\\') p.pop_back();
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t sep = p.find('\\', start);
    parts.push_back(p.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 1;
    if (parts.size() > 4) return ZERR_INVAL;
  }
  if (parts.size() > 4) return ZERR_INVAL;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& n = parts[i];
    // A colon is refused here as DecodeName refuses it, so no object can be created that a listing
    // would then leave out.
    if (n.empty() || n.size() > ZENTRIO_NAME_MAX || n == "." || n == ".." ||
        n.find(':') != std::string::npos)
      return ZERR_INVAL;
  }
  // Tested after the syntax, so a malformed path is reported as such even while nothing is
  // mounted.
  if (!s.mounted) return ZERR_NOTMOUNTED;
  const Partition* part = nullptr;
  for (const Partition& candidate : s.partitions)
    if (candidate.path == parts[0]) part = &candidate;
  // A well-formed partition that is not on the disk is a missing name; anything else in first
  // place is an invalid one.
  if (!part) return IsPartitionPath(parts[0]) ? ZERR_NOENT : ZERR_INVAL;
  out.partition = part;
  out.depth = static_cast<int>(parts.size()) - 1;
  out.host = part->host;
  out.parent_host.clear();
  out.name.clear();
  for (size_t i = 1; i < parts.size(); ++i) {
    out.parent_host = out.host;
    out.host += '/';
    out.host += EncodeName(parts[i]);
    out.name = parts[i];
  }
  return 0;
}

// The names are reserved only directly below the partition; deeper down the same text is an
// ordinary name.
bool IsReservedEntry(const Resolved& r) { return r.depth == 1 && IsReserved(r.name); }

// ---- what the next flush syncs ----------------------------------------------------------------
// Each call that changes the host notes its paths here, relative to the partition's
// directory; the flush of the partition fsyncs exactly those.

std::string Key(const Resolved& r) {
  return r.depth == 0 ? std::string() : r.host.substr(r.partition->host.size() + 1);
}

std::string ParentKey(const Resolved& r) {
  return r.depth <= 1 ? std::string() : r.parent_host.substr(r.partition->host.size() + 1);
}

Pending& PendingOf(const Resolved& r) { return S().pending[r.partition->host]; }

bool Below(const std::string& key, const std::string& dir) {
  return key.size() > dir.size() && key[dir.size()] == '/' && key.compare(0, dir.size(), dir) == 0;
}

const std::string& KeyOf(const std::string& key) { return key; }
template <typename V>
const std::string& KeyOf(const std::pair<const std::string, V>& entry) {
  return entry.first;
}

// Visits the entries of a set or map that are `key` or lie below it, in order; `visit`
// returns the iterator to go on from.
template <typename C, typename F>
void ForTree(C& c, const std::string& key, F visit) {
  for (auto it = c.lower_bound(key); it != c.end() && KeyOf(*it).compare(0, key.size(), key) == 0;) {
    if (KeyOf(*it) == key || Below(KeyOf(*it), key))
      it = visit(it);
    else
      ++it;  // a sibling that only begins with the same bytes
  }
}

template <typename C>
void EraseTree(C& c, const std::string& key) {
  ForTree(c, key, [&](auto it) { return c.erase(it); });
}

// A rename: what was pending at `from` or below it is pending at the new name.
template <typename C>
void MoveTree(C& c, const std::string& from, const std::string& to) {
  std::vector<typename C::node_type> moved;
  ForTree(c, from, [&](auto it) {
    auto next = std::next(it);
    moved.push_back(c.extract(it));
    return next;
  });
  for (auto& node : moved) {
    std::string renamed;
    if constexpr (requires { node.key(); }) {
      renamed = to + node.key().substr(from.size());
      node.key() = std::move(renamed);
    } else {
      renamed = to + node.value().substr(from.size());
      node.value() = std::move(renamed);
    }
    c.insert(std::move(node));
  }
}

// A file written anew (created or truncated): its data to sync, an old failed sync done
// with, and its directory's entry when the name is new.
void NoteWritten(const Resolved& r, bool created) {
  Pending& p = PendingOf(r);
  const std::string key = Key(r);
  p.failed.erase(key);
  p.files.insert(key);
  if (created) p.dirs.insert(ParentKey(r));
}

void NoteMadeDir(const Resolved& r) {
  Pending& p = PendingOf(r);
  p.dirs.insert(Key(r));
  p.dirs.insert(ParentKey(r));
}

void NoteRemoved(const Resolved& r) {
  Pending& p = PendingOf(r);
  const std::string key = Key(r);
  EraseTree(p.files, key);
  EraseTree(p.dirs, key);
  EraseTree(p.failed, key);
  // A writer still open writes to a file no name leads to.
  for (auto& f : S().files)
    if (f && f->owner == &p && (f->key == key || Below(f->key, key))) f->owner = nullptr;
  p.dirs.insert(ParentKey(r));
}

void NoteRenamed(const Resolved& from, const Resolved& to) {
  Pending& p = PendingOf(from);
  const std::string old_key = Key(from), new_key = Key(to);
  MoveTree(p.files, old_key, new_key);
  MoveTree(p.dirs, old_key, new_key);
  MoveTree(p.failed, old_key, new_key);
  for (auto& f : S().files)
    if (f && f->owner == &p && (f->key == old_key || Below(f->key, old_key)))
      f->key = new_key + f->key.substr(old_key.size());
  p.dirs.insert(ParentKey(from));
}

int32_t WriteAll(int fd, const char* data, size_t count);

// Writes a descriptor's gathered bytes to the host; a failure is kept for its close.
int32_t Spill(OpenFile& f) {
  if (f.gathered_len == 0) return 0;
  int32_t rc = WriteAll(f.fd, f.gathered.get(), f.gathered_len);
  // The count is cleared even when the write failed: the bytes are given up, not retried, and
  // write_error is what remembers the loss. The gathering counter drops here to match its
  // increment in FWrite.
  f.gathered_len = 0;
  --S().gathering;
  if (rc < 0 && f.write_error == 0) f.write_error = rc;
  return rc;
}

// Every call but a descriptor's own writes sees the disk as if no write had been gathered:
// the gathered bytes go to the host first (all but `except`'s).
void SpillAll(const OpenFile* except = nullptr) {
  State& s = S();
  if (s.gathering == 0) return;
  for (auto& f : s.files)
    if (f && &*f != except) Spill(*f);
}

int64_t GatheredBytes() {
  // These bytes are accepted but not yet part of any host file size, so Fits adds them to
  // UsedBytes.
  int64_t n = 0;
  for (const auto& f : S().files)
    if (f) n += static_cast<int64_t>(f->gathered_len);
  return n;
}

int32_t FreeFileSlot() {
  auto& files = S().files;
  for (size_t i = 0; i < files.size(); ++i)
    if (!files[i]) return static_cast<int32_t>(i);
  return ZERR_MFILE;
}

OpenFile* File(int32_t fd) {
  auto& files = S().files;
  if (fd < 0 || fd >= static_cast<int32_t>(files.size()) || !files[fd]) return nullptr;
  return &*files[fd];
}

void CloseAll() {
  State& s = S();
  // Spilled while the host descriptors are still open; after the close below there would be
  // nowhere to write.
  SpillAll();
  for (auto& f : s.files) {
    if (f) ::close(f->fd);
    f.reset();
  }
  for (auto& d : s.dirs) d.reset();
}

int64_t UsedBytes() {
  std::error_code ec;
  int64_t used = 0;
  for (const Partition& p : S().partitions) {
    std::filesystem::recursive_directory_iterator it(p.host, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      // The driver's own name files take no room on the emulated disk.
      if (it->is_regular_file(ec) && it->path().filename().string() != kNameFile)
        used += static_cast<int64_t>(it->file_size(ec));
    }
  }
  return used;
}

// Whether `more` bytes still fit on the disk.
bool Fits(int64_t more) {
  int64_t capacity = S().capacity;
  // The test for no limit comes first and spares ordinary writes the walk over the whole tree.
  return capacity < 0 || UsedBytes() + GatheredBytes() + more <= capacity;
}

std::string ReadPartitionName(const std::string& dir) {
  std::ifstream in(dir + "/" + kNameFile, std::ios::binary);
  std::string name;
  if (in) std::getline(in, name);
  // One byte stays free for the NUL that GetVolPath leaves after the name. A partition without a
  // name file gets an empty name.
  if (name.size() > ZENTRIO_VOLNAME_SIZE - 1) name.resize(ZENTRIO_VOLNAME_SIZE - 1);
  return name;
}

std::vector<Partition> ScanPartitions(const std::string& root) {
  std::vector<Partition> found;
  DIR* d = ::opendir(root.c_str());
  if (!d) return found;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (!IsPartitionPath(n)) continue;
    std::string host = root + "/" + n;
    struct stat st;
    // With lstat a symbolic link is not taken for a directory, so a link named like a partition is
    // passed over.
    if (::lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    Partition p;
    p.path = n;
    p.host = host;
    p.name = ReadPartitionName(host);
    std::sscanf(n.c_str(), "%d:%d:%d", &p.adapter, &p.id, &p.number);
    found.push_back(std::move(p));
  }
  ::closedir(d);
  // readdir gives no useful order, and GetVolPath hands out indexes into this list, so it is
  // sorted. Comparing numbers puts 0:9:1 before 0:10:1, where comparing text would not.
  std::sort(found.begin(), found.end(), [](const Partition& a, const Partition& b) {
    return std::tie(a.adapter, a.id, a.number) < std::tie(b.adapter, b.id, b.number);
  });
  return found;
}

// Opens (or creates) the host file of a resolved path for writing.
int32_t OpenForWrite(const Resolved& r, bool create) {
  ++S().changes;
  if (r.depth == 0) return ZERR_ISDIR;
  if (IsReservedEntry(r)) return ZERR_ACCESS;
  const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
  // A new name first: only a name that was not there changes its directory.
  int fd = -1;
  bool created = false;
  if (create) {
    fd = ::open(r.host.c_str(), flags | O_CREAT | O_EXCL, 0644);
    created = fd >= 0;
  }
  if (fd < 0 && (!create || errno == EEXIST)) fd = ::open(r.host.c_str(), flags | O_TRUNC);
  if (fd < 0) return FromErrno(errno);
  HostWrote();
  NoteWritten(r, created);
  return fd;
}

// `written`: the resolved path of a writer, whose later writes are to be synced.
int32_t AddFile(int host_fd, bool write, int64_t size = -1, const Resolved* written = nullptr) {
  int32_t slot = FreeFileSlot();
  if (slot < 0) {
    ::close(host_fd);
    return slot;
  }
  OpenFile f;
  f.fd = host_fd;
  f.write = write;
  f.size_at_open = size;
  f.changes_at_open = S().changes;
  if (written) {
    f.owner = &PendingOf(*written);
    f.key = Key(*written);
    f.marked = true;  // OpenForWrite noted it
  }
  S().files[slot] = std::move(f);
  return slot;
}

int32_t WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    HostWrote();
    data += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

void ReleaseLock() {
  State& s = S();
  // The flock belongs to the open descriptor, so closing it gives up the lock. The lock file
  // itself stays in the root.
  if (s.lock_fd >= 0) ::close(s.lock_fd);
  s.lock_fd = -1;
  s.lock_root.clear();
}

// Holds the disk root for this process, as a SCSI device is held by one host: two programs
// writing one disk would each check names and then create them, and lose each other's work.
// The lock is taken on the root directory itself, so nothing is written into the root and a
// write-protected disk opens for reading. A root that does not exist yet holds no disk; it
// is locked once it is mounted.
int32_t LockRoot(const std::string& root) {
  State& s = S();
  if (s.lock_fd >= 0 && s.lock_root == root) return 0;
  ReleaseLock();
  struct stat st;
  if (root.empty() || ::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? ZERR_BUSY : FromErrno(err);
  }
  s.lock_fd = fd;
  s.lock_root = root;
  return 0;
}

// ---- the operations -------------------------------------------------------------------------

int32_t MountAll() {
  State& s = S();
  if (!s.vmm) return ZERR_NOTREADY;
  const std::string root = DiskRoot();
  if (int32_t rc = LockRoot(root); rc < 0) return rc;
  s.partitions = ScanPartitions(root);
  s.mounted = true;
  return static_cast<int32_t>(s.partitions.size());
}

// Only path lookups end here. Open descriptors and listings keep their slots, since they hold host
// descriptors and copied entries instead of pointers to partitions.
int32_t UnMountAll() {
  State& s = S();
  SpillAll();
  s.mounted = false;
  s.partitions.clear();
  return 0;
}

int32_t GetVolPath(int32_t index, char* name, char* path) {
  State& s = S();
  if (!s.mounted) return ZERR_NOTMOUNTED;
  if (!name || !path) return ZERR_BADARG;
  if (index < 0 || index >= static_cast<int32_t>(s.partitions.size())) return ZERR_NOENT;
  const Partition& p = s.partitions[index];
  std::memset(name, 0, ZENTRIO_VOLNAME_SIZE);
  // At least one NUL always follows the name. The path may fill its field to the last byte and
  // then has none.
  std::memcpy(name, p.name.data(), std::min<size_t>(p.name.size(), ZENTRIO_VOLNAME_SIZE - 1));
  std::memset(path, 0, ZENTRIO_VOLPATH_SIZE);
  std::memcpy(path, p.path.data(), std::min<size_t>(p.path.size(), ZENTRIO_VOLPATH_SIZE));
  return 0;
}

// Scans the root afresh, so it works before a mount. Partitions 0:3:1, 0:3:2 and 0:4:1 count as
// one adapter and two disks, because the key is the adapter alone or the adapter with the id.
int32_t CountDisks(bool adapters_only) {
  std::vector<std::pair<int, int>> seen;
  for (const Partition& p : ScanPartitions(DiskRoot())) {
    std::pair<int, int> key{p.adapter, adapters_only ? 0 : p.id};
    if (std::find(seen.begin(), seen.end(), key) == seen.end()) seen.push_back(key);
  }
  int32_t n = static_cast<int32_t>(seen.size());
  // A PC that runs this has at least one host adapter, with or without a sampler disk on it.
  return adapters_only ? std::max<int32_t>(n, 1) : n;
}

int32_t OpenDir(const char* path) {
  State& s = S();
  // The listing carries file sizes, so gathered bytes must be on the host before they are read.
  SpillAll();
  Resolved r;
  if (int32_t rc = Resolve(path, r); rc < 0) return rc;
  if (IsReservedEntry(r)) return ZERR_NOTDIR;
  int32_t slot = -1;
  for (size_t i = 0; i < s.dirs.size(); ++i)
    if (!s.dirs[i]) {
      slot = static_cast<int32_t>(i);
      break;
    }
  if (slot < 0) return ZERR_MFILE;
  struct stat st;
  if (::lstat(r.host.c_str(), &st) != 0) return FromErrno(errno);
  if (!S_ISDIR(st.st_mode)) return ZERR_NOTDIR;
  DIR* d = ::opendir(r.host.c_str());
  if (!d) return FromErrno(errno);
  DirListing listing;
  std::vector<DirListing::Item> names;
  const int dir_fd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    auto name = DecodeName(e->d_name);
    if (!name) continue;  // dot files and foreign host files are not part of the disk
    // The entry's type spares a directory its stat; a file's size needs one, relative to the
    // open directory rather than through the whole path again.
    if (e->d_type == DT_DIR) {
      names.push_back({*name, true, 0});
      continue;
    }
    // Links, FIFOs and devices are not objects. DT_UNKNOWN comes from host file systems that do
    // not report the type, and fstatat then decides.
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    struct stat cst;
    if (::fstatat(dir_fd, e->d_name, &cst, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(cst.st_mode) && !S_ISREG(cst.st_mode)) continue;
    bool dir = S_ISDIR(cst.st_mode);
    // Sizes travel as 32-bit signed numbers; a larger file is reported as INT32_MAX instead of
    // wrapping to a negative value.
    int32_t size = dir ? 0 : static_cast<int32_t>(std::min<off_t>(cst.st_size, INT32_MAX));
    names.push_back({*name, dir, size});
  }
  ::closedir(d);
  if (r.depth == 0)
    for (const char* reserved : kReservedNames) names.push_back({reserved, false, 0});
  std::sort(names.begin(), names.end(),
            [](const DirListing::Item& a, const DirListing::Item& b) { return a.name < b.name; });
  // Added after the sort so that both stay in front: a name beginning with "!" would sort before
  // them.
  listing.items.push_back({".", true, 0});
  listing.items.push_back({"..", true, 0});
  listing.items.insert(listing.items.end(), names.begin(), names.end());
  s.dirs[slot] = std::move(listing);
  return slot;
}

DirListing* Dir(int32_t handle) {
  auto& dirs = S().dirs;
  if (handle < 0 || handle >= static_cast<int32_t>(dirs.size()) || !dirs[handle]) return nullptr;
  return &*dirs[handle];
}

// Writes the low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
void PutLE32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Fills the fixed record: size in bytes 0 to 3, attributes in bytes 4 to 7, name from byte 8. The
// entry pointer is tested before next moves on, so a refused call skips no item, and after the
// last item each further call answers end of file.
int32_t ReadDirEnt(int32_t handle, void* entry) {
  DirListing* d = Dir(handle);
  if (!d) return ZERR_BADF;
  if (!entry) return ZERR_BADARG;
  if (d->next >= d->items.size()) return ZERR_EOF;
  const DirListing::Item& item = d->items[d->next++];
  auto* e = static_cast<unsigned char*>(entry);
  std::memset(e, 0, ZENTRIO_DIRENT_SIZE);
  PutLE32(e, static_cast<uint32_t>(item.size));
  PutLE32(e + 4, item.dir ? ZENTRIO_ATTR_DIR : 0);
  // The memset above pads a shorter name with NULs; one of the full length has none.
  std::memcpy(e + 8, item.name.data(), std::min<size_t>(item.name.size(), ZENTRIO_NAME_MAX));
  return 0;
}

int32_t CloseDir(int32_t handle) {
  if (!Dir(handle)) return ZERR_BADF;
  S().dirs[handle].reset();
  return 0;
}

int32_t MkDir(const char* path) {
  Resolved r;
  if (int32_t rc = Resolve(path, r); rc < 0) return rc;
  if (r.depth == 0 || IsReservedEntry(r)) return ZERR_EXIST;
  if (::mkdir(r.host.c_str(), 0755) != 0) return FromErrno(errno);
  HostWrote();
  NoteMadeDir(r);
  return 0;
}

int32_t FOpen(const char* path, int32_t mode) {
  SpillAll();
  Resolved r;
  if (int32_t rc = Resolve(path, r); rc < 0) return rc;
  if (mode != 0 && mode != 1) return ZERR_BADARG;
  if (FreeFileSlot() < 0) return ZERR_MFILE;
  if (mode == 1) {
    int32_t fd = OpenForWrite(r, false);
    return fd < 0 ? fd : AddFile(fd, true, -1, &r);
  }
  if (r.depth == 0) return ZERR_ISDIR;
  if (IsReservedEntry(r)) return ZERR_ACCESS;
  int fd = ::open(r.host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ZERR_ISDIR;
  }
  return AddFile(fd, false, st.st_size);
}

int32_t FCreate(const char* path, int32_t mode) {
  SpillAll();
  Resolved r;
  if (int32_t rc = Resolve(path, r); rc < 0) return rc;
  if (mode != 1) return ZERR_BADARG;
  if (FreeFileSlot() < 0) return ZERR_MFILE;
  int32_t fd = OpenForWrite(r, true);
  return fd < 0 ? fd : AddFile(fd, true, -1, &r);
}

int32_t FClose(int32_t fd) {
  OpenFile* f = File(fd);
  if (!f) return ZERR_BADF;
  // A gathered write that failed, now or before, fails the close: the file is not whole.
  Spill(*f);
  const int32_t write_error = f->write_error;
  // The slot is freed even when this close fails, so the caller must not close the descriptor
  // again. An earlier write error takes precedence over the close's own.
  int rc = ::close(f->fd);
  const int err = errno;
  S().files[fd].reset();
  if (write_error < 0) return write_error;
  return rc == 0 ? 0 : FromErrno(err);
}

// Serves the request from the read-ahead first and goes to the host only when that is empty, so
// bytes keep their file order. A read of 70000 with an empty buffer asks the host for all of it
// directly; if 65536 arrive, the other 4464 come through the buffer. Fewer bytes than asked for
// mean the end of the file or an error after some data.
int32_t FRead(int32_t fd, void* buffer, int32_t count) {
  OpenFile* f = File(fd);
  if (!f || f->write) return ZERR_BADF;
  SpillAll();
  if (count < 0 || (!buffer && count > 0)) return ZERR_BADARG;
  if (count == 0) return 0;
  auto* out = static_cast<char*>(buffer);
  size_t want = static_cast<size_t>(count), got = 0;
  while (got < want) {
    if (f->pos < f->len) {
      size_t n = std::min(want - got, f->len - f->pos);
      std::memcpy(out + got, f->buffer.get() + f->pos, n);
      f->pos += n;
      got += n;
      continue;
    }
    // A large request goes straight to the caller's buffer.
    bool direct = want - got >= kReadBufferSize;
    if (!direct && !f->buffer) f->buffer.reset(new char[kReadBufferSize]);  // no need to clear it
    char* dest = direct ? out + got : f->buffer.get();
    size_t size = direct ? want - got : kReadBufferSize;
    ssize_t n = ::read(f->fd, dest, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already copied are delivered first; if the error persists, the next call meets it
      // with nothing read and reports it.
      if (got > 0) break;
      return FromErrno(errno);
    }
    if (n == 0) break;
    if (direct) {
      got += static_cast<size_t>(n);
    } else {
      f->pos = 0;
      f->len = static_cast<size_t>(n);
    }
  }
  // End of file is an error code here, not a count of 0; only a request for 0 bytes returns 0.
  if (got == 0) return ZERR_EOF;
  return static_cast<int32_t>(got);
}

int32_t FWrite(int32_t fd, const void* buffer, int32_t count) {
  ++S().changes;
  OpenFile* f = File(fd);
  if (!f || !f->write) return ZERR_BADF;
  if (count < 0 || (!buffer && count > 0)) return ZERR_BADARG;
  if (count == 0) return 0;
  if (!Fits(count)) return ZERR_NOSPC;
  // Other writers' bytes first, so that overlapping writes land in the order they were made.
  SpillAll(f);
  if (f->write_error < 0) return f->write_error;
  if (!f->marked && f->owner) {  // the first write since the last flush
    f->owner->files.insert(f->key);
    f->marked = true;
  }
  const auto n = static_cast<size_t>(count);
  if (f->gathered_len + n > kWriteGatherSize)
    if (int32_t rc = Spill(*f); rc < 0) return rc;
  if (n >= kWriteGatherSize) {
    if (int32_t rc = WriteAll(f->fd, static_cast<const char*>(buffer), n); rc < 0) return rc;
    return count;
  }
  if (!f->gathered) f->gathered.reset(new char[kWriteGatherSize]);
  std::memcpy(f->gathered.get() + f->gathered_len, buffer, n);
  if (f->gathered_len == 0) ++S().gathering;
  f->gathered_len += n;
  return count;
}

int32_t FRm(const char* path) {
  ++S().changes;
  SpillAll();
  Resolved r;
  if (int32_t rc = Resolve(path, r); rc < 0) return rc;
  if (r.depth == 0 || IsReservedEntry(r)) return ZERR_ACCESS;
  struct stat st;
  if (::lstat(r.host.c_str(), &st) != 0) return FromErrno(errno);
  // An empty volume or type directory goes as a file does; one that holds anything stays.
  if (S_ISDIR(st.st_mode)) {
    if (::rmdir(r.host.c_str()) == 0) {
      HostWrote();
      NoteRemoved(r);
      return 0;
    }
    return FromErrno(errno == EEXIST ? ENOTEMPTY : errno);  // either says "not empty"
  }
  if (::unlink(r.host.c_str()) != 0) return FromErrno(errno);
  HostWrote();
  NoteRemoved(r);
  return 0;
}

int32_t FRename(const char* old_path, const char* new_path) {
  ++S().changes;
  SpillAll();
  Resolved from, to;
  if (int32_t rc = Resolve(old_path, from); rc < 0) return rc;
  if (int32_t rc = Resolve(new_path, to); rc < 0) return rc;
  if (from.depth == 0 || to.depth == 0) return ZERR_ACCESS;
  if (IsReservedEntry(from)) return ZERR_ACCESS;
  // Renames stay inside their directory; moving is another call of the real driver.
  if (from.partition != to.partition || from.parent_host != to.parent_host) return ZERR_BADARG;
  struct stat st;
  if (::lstat(from.host.c_str(), &st) != 0) return FromErrno(errno);
  if (from.host == to.host) return 0;
  if (IsReservedEntry(to)) return ZERR_EXIST;
  if (::renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, to.host.c_str(), RENAME_NOREPLACE) != 0)
    return FromErrno(errno);
  HostWrote();
  NoteRenamed(from, to);
  return 0;
}

int32_t GetFileSize(int32_t fd) {
  OpenFile* f = File(fd);
  if (!f) return ZERR_BADF;
  SpillAll();
  // The counter is the same as at the open only if no call that may change a file has run since,
  // and then the remembered size spares an fstat. One write through any descriptor is enough to
  // send this to the host.
  if (f->size_at_open >= 0 && f->changes_at_open == S().changes)
    return static_cast<int32_t>(std::min<int64_t>(f->size_at_open, INT32_MAX));
  struct stat st;
  if (::fstat(f->fd, &st) != 0) return FromErrno(errno);
  return static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
}

// A text for the harness's caller, cut to its buffer as snprintf cuts; its whole length.
int32_t GiveText(const std::string& text, char* buffer, int32_t size) {
  if (buffer && size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(text.size());
}

// The A3k path of a partition's key.
std::string A3kPathOf(const std::string& partition, const std::string& key) {
  std::string out = partition;
  for (size_t start = 0; start < key.size();) {
    size_t slash = std::min(key.find('/', start), key.size());
    std::string host = key.substr(start, slash - start);
    out += '\\';
    out += DecodeName(host).value_or(host);
    start = slash + 1;
  }
  return out;
}

// fsyncs one host path: 0, 1 when nothing is there any more, or the failure. `lost`: the
// fsync itself failed, so written data may be gone; a failed open loses nothing.
int32_t SyncPath(const std::string& host, bool dir, bool& lost) {
  lost = false;
  int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (dir ? O_DIRECTORY : 0));
  if (fd < 0) return errno == ENOENT ? 1 : FromErrno(errno);
  int32_t rc = 0;
  auto& rules = S().sync_rules;
  auto rule = std::find_if(rules.begin(), rules.end(), [&](const auto& x) { return x.first == host; });
  if (rule != rules.end()) {
    rc = rule->second;
    rules.erase(rule);
  } else if (::fsync(fd) != 0) {
    rc = FromErrno(errno);
  }
  ::close(fd);
  lost = rc < 0;
  return rc;
}

int Depth(const std::string& key) {
  return key.empty() ? 0 : 1 + static_cast<int>(std::count(key.begin(), key.end(), '/'));
}

// Makes durable what changed under the partition since its last flush, and nothing else:
// the files first, so that a name made durable holds its data, then the directories, the
// deepest first, so that a new directory's entries are there before the entry naming it.
int32_t Flush(const char* partition_path) {
  State& s = S();
  SpillAll();
  s.flushed.clear();
  Resolved r;
  if (int32_t rc = Resolve(partition_path, r); rc < 0) return rc;
  if (r.depth != 0) return ZERR_BADARG;
  s.flushed_partition = r.partition->path;
  Pending& p = PendingOf(r);
  std::vector<std::string> dirs(p.dirs.begin(), p.dirs.end());
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
  Pending kept;  // what could not be opened, for the next flush
  int32_t result = 0;
  auto sync = [&](const std::string& key, bool dir) {
    bool lost = false;
    int32_t rc = SyncPath(key.empty() ? r.host : r.host + "/" + key, dir, lost);
    if (rc == 0) s.flushed.push_back(key);
    if (rc >= 0) return;
    if (result == 0) result = rc;
    if (lost)
      p.failed[key] = rc;
    else
      (dir ? kept.dirs : kept.files).insert(key);
  };
  for (const std::string& key : p.files) sync(key, false);
  for (const std::string& key : dirs) sync(key, true);
  p.files = std::move(kept.files);
  p.dirs = std::move(kept.dirs);
  for (auto& f : s.files) {
    if (!f || f->owner != &p) continue;
    f->marked = p.files.count(f->key) > 0;
    // Gathered bytes the host refused never reached the file that was synced.
    if (result == 0 && f->write_error < 0) result = f->write_error;
  }
  if (result == 0 && !p.failed.empty()) result = p.failed.begin()->second;
  return result;
}

int32_t LocalToSfs(const char* local_path, const char* a3k_path) {
  ++S().changes;
  SpillAll();
  if (!local_path) return ZERR_BADARG;
  Resolved r;
  if (int32_t rc = Resolve(a3k_path, r); rc < 0) return rc;
  // Only a regular file is copied, and nothing else is opened: a FIFO would block the caller
  // until some writer came, a device may act on being opened. The open does not block either,
  // should the name be swapped for such a file in between.
  struct stat st;
  if (::stat(local_path, &st) != 0) return FromErrno(errno);
  if (!S_ISREG(st.st_mode)) return ZERR_NOTREG;
  int in = ::open(local_path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return errno == ENXIO ? ZERR_NOTREG : FromErrno(errno);
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return ZERR_NOTREG;
  }
  if (!Fits(st.st_size)) {
    ::close(in);
    return ZERR_NOSPC;
  }
  int32_t out = OpenForWrite(r, true);
  if (out < 0) {
    ::close(in);
    return out;
  }
  std::vector<char> buf(kReadBufferSize);
  int32_t rc = 0;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rc = FromErrno(errno);
    if (n <= 0) break;
    if ((rc = WriteAll(out, buf.data(), static_cast<size_t>(n))) < 0) break;
  }
  ::close(in);
  if (::close(out) != 0 && rc == 0) rc = FromErrno(errno);
  if (rc < 0 && ::unlink(r.host.c_str()) == 0) {  // no half-copied file stays behind
    HostWrote();
    NoteRemoved(r);
  }
  return rc;
}

// Returns string literals, which the caller must not free. Results of 0 and above are counts or
// descriptors, hence "no error".
const char* ErrorText(int32_t code) {
  switch (code) {
    case ZERR_IO: return "i/o error";
    case ZERR_NOENT: return "no such file or directory";
    case ZERR_EXIST: return "name exists";
    case ZERR_INVAL: return "invalid name";
    case ZERR_BADF: return "bad descriptor";
    case ZERR_EOF: return "end of file";
    case ZERR_NOSPC: return "disk full";
    case ZERR_MFILE: return "too many open files";
    case ZERR_NOTDIR: return "not a directory";
    case ZERR_ISDIR: return "is a directory";
    case ZERR_NOTEMPTY: return "directory not empty";
    case ZERR_ACCESS: return "permission denied";
    case ZERR_BADARG: return "invalid argument";
    case ZERR_NOTMOUNTED: return "partition not mounted";
    case ZERR_NOTREADY: return "driver not initialized";
    case ZERR_ROFS: return "disk is write-protected";
    case ZERR_NOMEM: return "out of memory";
    case ZERR_BUSY: return "disk in use by another program";
    case ZERR_NOTREG: return "not a regular file";
    default: return code >= 0 ? "no error" : "unknown error";
  }
}

}  // namespace

// ---- shared with the tool --------------------------------------------------------------------

std::string DiskRoot() {
  if (const char* d = std::getenv("ZENTRIO_DISK"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/zentrio/disk";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/zentrio/disk";
  return "";
}

// Maps an object name to a host file name that DecodeName can turn back. "A B/1" becomes
// "A%20B%2F1". The percent sign is escaped to keep the mapping reversible, and a leading dot so
// that ".X" becomes "%2EX" and cannot meet the driver's own dot files.
std::string EncodeName(const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    auto b = static_cast<unsigned char>(name[i]);
    bool plain = b >= 0x21 && b <= 0x7E && b != '/' && b != '%' && !(i == 0 && b == '.');
    if (plain) {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

// Returns nothing for host names that EncodeName would not have produced, which keeps foreign
// files out of listings.
std::optional<std::string> DecodeName(const std::string& host) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string name;
  for (size_t i = 0; i < host.size(); ++i) {
    if (host[i] != '%') {
      name += host[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" ends too early and is refused.
    if (i + 2 >= host.size()) return std::nullopt;
    int hi = digit(host[i + 1]), lo = digit(host[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    name += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Encoding the result again must give the same host name. "%41" decodes to "A", which encodes as
  // "A", so it is refused, and so is ".lock", which would have been "%2Elock". Each object thus
  // has exactly one host name.
  if (name.empty() || name.size() > ZENTRIO_NAME_MAX || EncodeName(name) != host) return std::nullopt;
  if (name == "." || name == ".." || name.find('\\') != std::string::npos ||
      name.find(':') != std::string::npos || name.find('\0') != std::string::npos)
    return std::nullopt;
  return name;
}

// Accepts three fields of one to three digits: "0:3:1" passes, while "0:3", "0::1" and "0:3:"
// fail.
bool IsPartitionPath(const std::string& path) {
  if (path.empty() || path.size() > ZENTRIO_VOLPATH_SIZE) return false;
  int fields = 1, digits = 0;
  for (char c : path) {
    if (c == ':') {
      if (digits == 0) return false;
      ++fields;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 3) return false;
    } else {
      return false;
    }
  }
  return fields == 3 && digits > 0;
}

// Returns "" on success or a message, and stops at the first failure with earlier partitions left
// in place. Existing directories are kept and only the name file is rewritten, so a second run can
// rename a partition without touching its objects.
std::string InitDisk(const std::string& root, const std::vector<PartitionSpec>& partitions) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) return "cannot make " + root + ": " + ec.message();
  for (const PartitionSpec& p : partitions) {
    if (!IsPartitionPath(p.path)) return "not a partition path (H:S:P): " + p.path;
    if (p.name.size() > ZENTRIO_VOLNAME_SIZE - 1 || p.name.find('\n') != std::string::npos)
      return "partition name too long or holding a line break: " + p.name;
    std::string dir = root + "/" + p.path;
    std::filesystem::create_directories(dir, ec);
    if (ec) return "cannot make " + dir + ": " + ec.message();
    std::ofstream out(dir + "/" + kNameFile, std::ios::binary | std::ios::trunc);
    out << p.name << '\n';
    // Closing flushes the stream, so a failed write may show only in the test after it.
    out.close();
    if (!out) return "cannot write the name of partition " + p.path;
  }
  return "";
}

}  // namespace zentrio

// ---- exported entry points -------------------------------------------------------------------
// Each counts its call, answers an injected failure, and never lets an exception out.

using namespace zentrio;

// The body has to return on every path. An injected failure returns before the body runs and so
// leaves the disk untouched. The body is variadic because a comma outside parentheses would
// otherwise split it into several macro arguments.
#define ZENTRIO_GUARD(entry, ...)                        \
  try {                                                  \
    if (auto injected = Enter(entry)) return *injected;  \
    __VA_ARGS__                                          \
  } catch (const std::bad_alloc&) {                      \
    return ZERR_NOMEM;                                   \
  } catch (...) {                                        \
    return ZERR_IO;                                      \
  }

// A close that an injected failure answers still releases the descriptor or handle: the
// caller cannot retry a close.
template <typename F>
int32_t Closing(Entry entry, F close) {
  try {
    auto injected = Enter(entry);
    // The close runs before the answer is chosen, and an injected code hides its result.
    int32_t rc = close();
    return injected ? *injected : rc;
  } catch (...) {
    return ZERR_IO;
  }
}

extern "C" {

// The flag is set only once the lock is held or the root does not exist yet. If another program
// holds the disk, a3kVmmInitialize keeps answering that the driver is not ready.
int32_t a3kaspiSetup(void) {
  ZENTRIO_GUARD(E_aspiSetup, {
    if (int32_t rc = LockRoot(DiskRoot()); rc < 0) return rc;
    S().aspi = true;
    return 0;
  })
}

// The unmount comes first so that gathered bytes reach the host while this process still holds the
// lock.
int32_t a3kaspiQuit(void) {
  ZENTRIO_GUARD(E_aspiQuit, {
    UnMountAll();
    S().vmm = false;
    S().aspi = false;
    ReleaseLock();
    return 0;
  })
}

int32_t a3kNumAdapters(void) { ZENTRIO_GUARD(E_NumAdapters, { return CountDisks(true); }) }
int32_t a3kNumA3kDisks(void) { ZENTRIO_GUARD(E_NumA3kDisks, { return CountDisks(false); }) }
int32_t a3kclmInitialize(void) { ZENTRIO_GUARD(E_clmInitialize, { return 0; }) }
int32_t a3kpfsInitialize(void) { ZENTRIO_GUARD(E_pfsInitialize, { return 0; }) }

int32_t a3kVmmInitialize(void) {
  ZENTRIO_GUARD(E_VmmInitialize, {
    if (!S().aspi) return ZERR_NOTREADY;
    S().vmm = true;
    return 0;
  })
}

int32_t a3kMountAll(void) { ZENTRIO_GUARD(E_MountAll, { return MountAll(); }) }
int32_t a3kUnMountAll(void) { ZENTRIO_GUARD(E_UnMountAll, { return UnMountAll(); }) }
int32_t a3kgetVolPath(int32_t index, char* name, char* path) {
  ZENTRIO_GUARD(E_getVolPath, { return GetVolPath(index, name, path); })
}
// The flags argument is part of the signature the caller binds to; its value is ignored.
int32_t a3kOpenDir(const char* path, int32_t) { ZENTRIO_GUARD(E_OpenDir, { return OpenDir(path); }) }
int32_t a3kReadDirEnt(int32_t handle, void* entry) {
  ZENTRIO_GUARD(E_ReadDirEnt, { return ReadDirEnt(handle, entry); })
}
int32_t a3kCloseDir(int32_t handle) { return Closing(E_CloseDir, [&] { return CloseDir(handle); }); }
int32_t a3kMkDir(const char* path) { ZENTRIO_GUARD(E_MkDir, { return MkDir(path); }) }
int32_t a3kFOpen(const char* path, int32_t mode, int32_t) {
  ZENTRIO_GUARD(E_FOpen, { return FOpen(path, mode); })
}
int32_t a3kFCreate(const char* path, int32_t mode, int32_t) {
  ZENTRIO_GUARD(E_FCreate, { return FCreate(path, mode); })
}

int32_t a3kFClose(int32_t fd) { return Closing(E_FClose, [&] { return FClose(fd); }); }

int32_t a3kFRead(int32_t fd, void* buffer, int32_t count) {
  ZENTRIO_GUARD(E_FRead, { return FRead(fd, buffer, count); })
}
int32_t a3kFWrite(int32_t fd, const void* buffer, int32_t count) {
  ZENTRIO_GUARD(E_FWrite, { return FWrite(fd, buffer, count); })
}
int32_t a3kFRm(const char* path) { ZENTRIO_GUARD(E_FRm, { return FRm(path); }) }
int32_t a3kFRename(const char* old_path, const char* new_path) {
  ZENTRIO_GUARD(E_FRename, { return FRename(old_path, new_path); })
}
int32_t a3kGetFileSize(int32_t fd) { ZENTRIO_GUARD(E_GetFileSize, { return GetFileSize(fd); }) }

// Returns text, so it has no way to answer an injected code and stays outside the guard.
const char* a3ksfsErrorText(int32_t code) {
  ++S().calls[E_sfsErrorText];
  return ErrorText(code);
}

int32_t a3kFlush(const char* partition_path) { ZENTRIO_GUARD(E_Flush, { return Flush(partition_path); }) }
int32_t a3kLocalToSfs(const char* local_path, const char* a3k_path, int32_t) {
  ZENTRIO_GUARD(E_LocalToSfs, { return LocalToSfs(local_path, a3k_path); })
}

// nth counts from this call on, so 1 means the very next call of that entry point. Each rule fires
// once; several may wait for the same entry point.
int32_t zentrioTestFailCall(const char* entry, int32_t nth, int32_t code) {
  int e = EntryIndex(entry);
  if (e < 0 || e == E_sfsErrorText || nth < 1) return ZERR_BADARG;
  S().rules.push_back({static_cast<Entry>(e), nth, code});
  return 0;
}

void zentrioTestSetCapacity(int64_t bytes) { S().capacity = bytes; }

int32_t zentrioTestCallCount(const char* entry) {
  int e = EntryIndex(entry);
  return e < 0 ? -1 : S().calls[e];
}

void zentrioTestCrashAt(int32_t nth_call, int32_t nth_write) {
  State& s = S();
  s.crash_call = nth_call > 0 ? s.total_calls + nth_call : 0;
  s.crash_write = nth_write > 0 ? s.host_writes + nth_write : 0;
}

int32_t zentrioTestCalls(void) { return S().total_calls; }
int32_t zentrioTestHostWrites(void) { return S().host_writes; }

int32_t zentrioTestFlushedPaths(char* buffer, int32_t size) {
  try {
    std::string text;
    for (const std::string& key : S().flushed) text += A3kPathOf(S().flushed_partition, key) + "\n";
    return GiveText(text, buffer, size);
  } catch (...) {
    return ZERR_NOMEM;
  }
}

int32_t zentrioTestFailSync(const char* a3k_path, int32_t code) {
  try {
    if (code >= 0) return ZERR_BADARG;
    Resolved r;
    if (int32_t rc = Resolve(a3k_path, r); rc < 0) return rc;
    S().sync_rules.emplace_back(r.host, code);
    return 0;
  } catch (...) {
    return ZERR_NOMEM;
  }
}

int32_t zentrioTestHostPath(const char* a3k_path, char* buffer, int32_t size) {
  try {
    Resolved r;
    if (int32_t rc = Resolve(a3k_path, r); rc < 0) return rc;
    return GiveText(r.host, buffer, size);
  } catch (...) {
    return ZERR_NOMEM;
  }
}

int32_t zentrioTestOpenFiles(void) {
  auto& f = S().files;
  return static_cast<int32_t>(std::count_if(f.begin(), f.end(), [](const auto& x) { return x.has_value(); }));
}

int32_t zentrioTestOpenDirs(void) {
  auto& d = S().dirs;
  return static_cast<int32_t>(std::count_if(d.begin(), d.end(), [](const auto& x) { return x.has_value(); }));
}

int32_t zentrioTestMakePartition(const char* path, const char* name) {
  if (!path || !name) return ZERR_BADARG;
  std::string root = DiskRoot();
  if (root.empty()) return ZERR_BADARG;
  // Every failure is reduced to one code, and the message is dropped. A mounted disk shows the new
  // partition only after the next mount.
  return InitDisk(root, {{path, name}}).empty() ? 0 : ZERR_BADARG;
}

void zentrioTestReset(void) {
  CloseAll();
  ReleaseLock();
  State& s = S();
  s.aspi = s.vmm = s.mounted = false;
  s.partitions.clear();
  s.calls.fill(0);
  s.rules.clear();
  s.capacity = -1;
  s.total_calls = s.host_writes = 0;
  s.crash_call = s.crash_write = 0;
  s.pending.clear();
  s.flushed.clear();
  s.sync_rules.clear();
}

}  // extern "C"
