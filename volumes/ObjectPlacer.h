// Puts the objects of an import in place, each group whole or not at all. Each object is
// first written under a temporary name of its type directory; a group then takes its names
// together. Where a name is held (a rename never replaces), the old object is renamed aside
// first and removed once the whole group stands. Within a group the old samples step aside
// first, then the waveforms take their names, then the samples: no sample that is visible
// ever names a waveform that is not there.
//
// A step that fails takes back the group's steps before it, the old samples coming back
// last. Where a step of the take-back fails too, the placer goes forward instead and puts the
// whole group in place: no name is left empty, or holding a new object beside old ones it
// does not go with. Where neither way goes through, Leftovers() says what stands where.
//
// A group may also take objects away: a removal has no new object, its old one steps aside
// (in the same order: the samples first) and is removed once the whole group stands, so that
// a sample and its waveforms go together or not at all. A group of a single removal is one
// remove, which nothing can split.
//
// A crash can stop a group at any step. Before its first rename a group writes a record of
// its steps beside its first object and commits the partition; the record is removed first
// once the group went either way. While it stands, each object is either still under its
// temporary name or in place (a removal: under its name or aside), so the next start can
// always finish the group (CrashRecovery).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The names an import gives an object while it puts it in place: a mark and twelve hex
// digits, 24 bytes, longer than the 16 of any name the sampler gives.
// A placement record's name (a mark and thirteen hex digits, 24 bytes) counts as one too.
bool IsTemporaryObjectName(const std::string& Name);
bool IsPlacementRecordName(const std::string& Name);
// Where each placer starts drawing its names: at random, so that the leftovers of a run that
// crashed never meet a later run's names. Tests fix it.
extern uint64_t (*PlacerDrawStart)();

class ObjectPlacer {
 public:
  // Writes the whole object at the path given; false, after reporting why, when it cannot.
  using Writer = std::function<bool(const std::string& Path)>;
  // Where an object stands in its group's order.
  enum class Role { Waveform, Sample, Other };

  ObjectPlacer() = default;
  ~ObjectPlacer();
  ObjectPlacer(const ObjectPlacer&) = delete;
  ObjectPlacer& operator=(const ObjectPlacer&) = delete;

  // Writes an object that is to take Path's place under a temporary name. Its number for
  // PlaceGroup, or -1 when the writer could not, with nothing of it left.
  int Stage(const std::string& Path, const Writer& Write, Role role = Role::Other);
  // The temporary path of a staged object, where it can be read before it is placed.
  const std::string& StagedPath(int id) const;
  // An object that is to leave Path with its group: its number for PlaceGroup. Nothing is
  // done before the group is placed.
  int StageRemoval(const std::string& Path, Role role = Role::Other);

  // Puts the staged objects given in place, all or none. True when all stand in place;
  // else `Failure` says why (the driver's text), and each object of the group is as it was
  // before, or, where that could not be, as Placed() and Leftovers() say.
  bool PlaceGroup(const std::vector<int>& ids, std::string& Failure);
  // Whether the object's name holds the new object (a removal: no longer its old one).
  bool Placed(int id) const;
  // Whether a removal took an object off the disk: not where the name was free, nor where
  // the object stays aside (Leftovers() and Notes() say so).
  bool Removed(int id) const;
  // The object whose step made the last PlaceGroup fail; -1 when the record could not be
  // written and committed.
  int FailedAt() const { return failed_at_; }

  // Removes the staged objects that are not in place.
  void Discard();

  // What stayed behind that should not have; for the report.
  const std::vector<std::string>& Leftovers() const { return leftovers_; }
  // Groups that went forward where their failure could not be taken back; for the log.
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  // Placed: the new object holds the name, the old one (if any) is aside. Not placed: the new
  // one is under `fresh`; with an aside, the name is empty and the old one is aside. A removal
  // has no `fresh`: placed, its name no longer holds the old object.
  struct Staged {
    std::string path, fresh, aside;
    std::string aside_name;  // where its old object goes, drawn before the record
    Role role = Role::Other;
    bool placed = false;
    bool discarded = false;
    bool removed = false;
    std::string error;  // of the last step that failed
  };

  std::string Draw(const char* mark, int digits = 12);
  bool RemoveAlone(Staged& s, std::string& Failure);
  int32_t WriteRecord(const std::vector<Staged*>& order);
  bool RemoveRecord();
  // A group that goes back to as it was: its record, then its temporary objects.
  void DropGroup(const std::vector<Staged*>& order);
  // That the next start finishes the group from its record (`whole`), or from one that may
  // have been cut short, and where its objects are kept until then.
  void NoteNextStart(const std::vector<Staged*>& order, bool whole);
  int32_t Failed(Staged& s, int32_t r);
  int32_t StepAside(Staged& s);
  int32_t PlaceOne(Staged& s);
  bool Restore(Staged& s);
  bool Unplace(Staged& s);
  bool Undo(Staged& s);
  // The group's members in the order of their steps.
  std::vector<Staged*> Ordered(const std::vector<int>& ids);
  bool Remove(const std::string& path);

  std::vector<Staged> staged_;
  std::vector<std::string> leftovers_;
  std::vector<std::string> notes_;
  std::string record_;  // of the group being placed
  bool record_whole_ = false;  // written whole, so the next start would finish the group
  int failed_at_ = -1;
  uint64_t drawn_ = PlacerDrawStart();
};

// The record of one group's placement: its objects in step order, by their paths relative to
// the volume directory ("SMPL\\name") and their temporary and aside names in the same type
// directory; a removal has no temporary name (an empty `fresh`). Stored with its length and a
// checksum: a record cut short reads as none.
struct PlacementRecord {
  struct Member {
    ObjectPlacer::Role role = ObjectPlacer::Role::Other;
    std::string path, fresh, aside;
  };
  std::vector<Member> members;

  std::string Encode() const;
  static bool Decode(const std::string& bytes, PlacementRecord& Record);
  // Writes the record whole at Path; the driver's code of the step that failed, else 0.
  int32_t Write(const std::string& Path) const;
  // 0 with the record read; A3kNoSuchFile-like driver codes as they come; 1 for a file that
  // holds no whole record.
  static int32_t Read(const std::string& Path, PlacementRecord& Record);
};
