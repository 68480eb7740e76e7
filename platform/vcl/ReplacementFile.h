// Files and folders written whole or not at all. Each is written under a hidden name of its
// own beside the name it will take, held by a lock while it is being written, made durable and
// then renamed into place. What a crash leaves under such a name is removed by the next one
// made in that folder, once no process holds it. Qt-free.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/vcl/Classes.h"

namespace vcl {

namespace unfinished {

// Starts the name of every file and folder not finished yet; no name a user gives a file of
// their own is likely to start so.
inline constexpr char kMark[] = ".~brimvale-unfinished~";

// Removes from Folder each entry carrying the mark whose lock can be taken: one left by a
// process that ended. One that a process (this one included) still holds stays; one that
// cannot be removed now is tried again by the next.
void RemoveLeftovers(const std::string& Folder);

// Makes durable what fd's file or folder holds. False, with errno set, when it cannot be.
bool Sync(int fd);

}  // namespace unfinished

// The names that the files and folders being written whole will take, by their hidden names.
// What opens or reports a hidden name by itself (a stream opened by name on a file of a
// staging tree, an archive on the new file of a replacement) asks here for the name the user
// knows. Each ReplacementFile and StagingFolder is entered while it is under way.
class PendingNames {
 public:
  // The one of this process.
  static PendingNames& Get();
  // A replacement's new file, which will take Target's place.
  void AddFile(const std::string& Hidden, const std::string& Target);
  // A staging folder (Hidden ending in "/"), which will take Final's name.
  void AddFolder(const std::string& Hidden, const std::string& Final);
  // Forgets a file or folder added, once it has its name or is gone.
  void Remove(const std::string& Hidden);
  // The name Path will have: the target of a replacement's new file; for a path in a staging
  // folder, the same path under the folder's final name (the folder itself: that name); any
  // other path as it is.
  std::string Shown(const std::string& Path) const;

 private:
  PendingNames() = default;
  std::map<std::string, std::string> files_;    // new file to target
  std::map<std::string, std::string> folders_;  // hidden folder, ending in "/", to final
};

// The name a file's errors give: PendingNames::Get().Shown(Path).
std::string ShownName(const std::string& Path);

// A file written whole or not at all: the bytes go into a new file beside Target, which takes
// Target's place only at Commit, made durable first. Until then, and whenever anything fails,
// Target stays as it was and the new file is removed again. Errors name Target.
class ReplacementFile {
 public:
  // Removes what a crash left in Target's folder, then makes the new file, readable and
  // writable by its owner only until Commit gives it Target's permissions (where Target
  // exists); raises EFCreateError naming Target.
  explicit ReplacementFile(const std::string& Target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The new file, open for reading and writing.
  TFileStream& Stream() { return *Stream_; }
  // Another stream on the new file, for a writer that owns its stream (the archive); it
  // shares the new file's lock, which a stream opened by name would find taken.
  std::unique_ptr<TFileStream> NewStream();
  // Its name.
  const std::string& Path() const { return Path_; }
  // Closes the new file, makes it durable and puts it in Target's place, then makes the
  // folder's entry durable; raises EWriteError or EFCreateError naming Target. Target is as it
  // was when the failure came before the rename, and holds the new file when only the
  // folder's sync failed.
  void Commit();
  // Whether the new file has taken Target's place.
  bool Committed() const { return Committed_; }

 private:
  std::string Target_;
  std::string Path_;
  std::unique_ptr<TFileStream> Stream_;
  int Lock_ = -1;  // holds the new file's lock until it has its name or is gone
  bool Committed_ = false;
};

// A folder tree written whole or not at all: built in a hidden folder beside Final (in the
// same parent, so the rename stays on one file system), which takes Final's name at Commit
// and never replaces anything: where Final is taken meanwhile, the commit fails. Until then,
// and whenever anything fails, the hidden tree is removed again.
class StagingFolder {
 public:
  // Removes what a crash left in Final's parent, then makes the hidden folder; raises
  // EFCreateError naming Final.
  explicit StagingFolder(const std::string& Final);
  // Removes the hidden tree unless it took its name.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // The hidden folder, ending in "/": where the tree is built.
  const std::string& Path() const { return Path_; }
  // Final as given, without a trailing "/".
  const std::string& Final() const { return Final_; }
  // Makes every file and folder of the tree durable, gives the tree Final's name and makes
  // the parent's entry durable; raises EWriteError or EFCreateError naming the file or Final.
  // The tree is removed again on any failure, taken back from Final where it had the name.
  void Commit();
  // Removes the tree (under whichever name it has) unless it is kept.
  void Discard();
  // Leaves the tree under Final's name for good.
  void Keep() { Kept_ = true; }
  // Whether the tree has Final's name: once Commit renamed it, unless Discard took it back.
  bool Named() const { return Renamed_; }

 private:
  void Withdraw();

  std::string Final_;
  std::string Path_;
  int Lock_ = -1;  // the hidden folder, locked while the tree is built
  bool Renamed_ = false, Kept_ = false;
};

}  // namespace vcl
