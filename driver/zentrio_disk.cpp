// zentrio-disk: makes, lists and fills emulated A3000 disks through the driver's own code.
#include "zentrio.h"
#include "zentrio_core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The exit status 2 keeps a malformed command line apart from the 1 that a failed operation
// returns.
int Usage() {
  std::fprintf(stderr,
               "usage: zentrio-disk [--root DIR] COMMAND ...\n"
               "  init [H:S:P[=NAME] ...]   make the disk root and its partitions (default 0:5:0=A3000 DISK)\n"
               "  ls [A3KPATH]              list the partitions, or a directory\n"
               "  mkdir A3KPATH             make a directory\n"
               "  put PCFILE A3KPATH        copy a PC file onto the disk\n"
               "  get A3KPATH PCFILE        copy a file off the disk\n"
               "The disk root is DIR, else $ZENTRIO_DISK, else the driver's default.\n");
  return 2;
}

// Turns a driver code into its text and yields the exit status, so a caller can report and leave
// in one return statement.
int Fail(const char* what, int32_t code) {
  std::fprintf(stderr, "zentrio-disk: %s: %s\n", what, a3ksfsErrorText(code));
  return 1;
}

// Each step runs only when the one before it returned 0. The last one returns a count of
// partitions on success, so only negative values are errors, and the count is flattened to 0 so
// that callers can treat any nonzero result as an exit status.
int Mount() {
  int32_t rc = a3kaspiSetup();
  if (rc == 0) rc = a3kVmmInitialize();
  if (rc == 0) rc = a3kMountAll();
  return rc < 0 ? Fail("mount", rc) : 0;
}

int Ls(const char* path) {
  if (!path) {
    int32_t n = a3kMountAll();
    for (int32_t i = 0; i < n; ++i) {
      // The zeroed extra byte keeps both texts terminated even when the driver fills its whole
      // buffer.
      char name[ZENTRIO_VOLNAME_SIZE + 1] = {}, ppath[ZENTRIO_VOLPATH_SIZE + 1] = {};
      if (a3kgetVolPath(i, name, ppath) == 0) std::printf("%s %s\n", ppath, name);
    }
    return 0;
  }
  int32_t h = a3kOpenDir(path, 0);
  if (h < 0) return Fail(path, h);
  unsigned char e[ZENTRIO_DIRENT_SIZE];
  while (a3kReadDirEnt(h, e) == 0) {
    // The top byte is widened to unsigned before its shift, because 0x80 or more shifted by 24
    // would not fit an int. Bytes 10 27 00 00 (hex) give 10000.
    uint32_t size = e[0] | e[1] << 8 | e[2] << 16 | static_cast<uint32_t>(e[3]) << 24;
    bool dir = e[4] & ZENTRIO_ATTR_DIR;
    // A name of exactly 24 bytes has no NUL behind it, so the length is bounded by the field.
    std::string name(reinterpret_cast<char*>(e + 8), strnlen(reinterpret_cast<char*>(e + 8), ZENTRIO_NAME_MAX));
    // Brackets show the blanks that pad sampler names.
    std::printf("%c %10u [%s]\n", dir ? 'd' : '-', size, name.c_str());
  }
  a3kCloseDir(h);
  return 0;
}

int Get(const char* from, const char* to) {
  int32_t fd = a3kFOpen(from, 0, 0);
  if (fd < 0) return Fail(from, fd);
  std::FILE* out = std::fopen(to, "wb");
  if (!out) {
    a3kFClose(fd);
    std::perror(to);
    return 1;
  }
  std::vector<char> buf(64 * 1024);
  int32_t n;
  bool ok = true;
  // A failed write latches ok to false and stops further writes, while reading goes on, so n still
  // ends up telling how the source finished.
  while ((n = a3kFRead(fd, buf.data(), static_cast<int32_t>(buf.size()))) > 0)
    ok = ok && std::fwrite(buf.data(), 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
  a3kFClose(fd);
  // The close stands on the left so that it runs even after a failed write; its own result counts
  // because buffered bytes may reach the file only here.
  ok = (std::fclose(out) == 0) && ok;
  // Only ZERR_EOF proves that the whole source was read; after any other result the partial copy
  // is removed.
  if (n != ZERR_EOF) {
    std::remove(to);
    return Fail(from, n);
  }
  if (!ok) {
    std::remove(to);
    std::perror(to);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  // The option counts only as the first argument and only with a value. It must take effect before
  // the driver or DiskRoot looks up the disk root.
  if (i + 1 < argc && std::strcmp(argv[i], "--root") == 0) {
    setenv("ZENTRIO_DISK", argv[i + 1], 1);
    i += 2;
  }
  if (i >= argc) return Usage();
  std::string cmd = argv[i++];
  int rest = argc - i;
  char** args = argv + i;

  if (cmd == "init") {
    std::vector<zentrio::PartitionSpec> parts;
    for (int k = 0; k < rest; ++k) {
      std::string spec = args[k];
      size_t eq = spec.find('=');
      // The split is at the first '=', so "0:5:1=A=B" gives path "0:5:1" and name "A=B". Without
      // '=', substr(0, npos) keeps the whole argument as the path.
      parts.push_back({spec.substr(0, eq), eq == std::string::npos ? "A3000 DISK" : spec.substr(eq + 1)});
    }
    if (parts.empty()) parts.push_back({"0:5:0", "A3000 DISK"});
    std::string root = zentrio::DiskRoot();
    if (root.empty()) {
      std::fprintf(stderr, "zentrio-disk: no disk root (set --root or ZENTRIO_DISK)\n");
      return 1;
    }
    // Not while a program holds the disk: renaming its partitions under it loses its work.
    if (int32_t rc = a3kaspiSetup(); rc < 0) return Fail("init", rc);
    std::string err = zentrio::InitDisk(root, parts);
    if (!err.empty()) {
      std::fprintf(stderr, "zentrio-disk: %s\n", err.c_str());
      return 1;
    }
    return 0;
  }
  if (cmd == "ls" && rest <= 1) {
    if (int rc = Mount()) return rc;
    return Ls(rest == 1 ? args[0] : nullptr);
  }
  if (cmd == "mkdir" && rest == 1) {
    if (int rc = Mount()) return rc;
    int32_t rc = a3kMkDir(args[0]);
    return rc < 0 ? Fail(args[0], rc) : 0;
  }
  if (cmd == "put" && rest == 2) {
    if (int rc = Mount()) return rc;
    int32_t rc = a3kLocalToSfs(args[0], args[1], 0x1E000000);
    return rc < 0 ? Fail(args[1], rc) : 0;
  }
  if (cmd == "get" && rest == 2) {
    if (int rc = Mount()) return rc;
    return Get(args[0], args[1]);
  }
  // Known commands with a wrong number of arguments land here too, since the count is part of each
  // test.
  return Usage();
}
