// Puts the objects of an import in place, each group whole or not at all. Each object is
// first written under a temporary name of its type directory; a group then takes its names
// together. Where a name is held (a rename never replaces), the old object is renamed aside
// first and removed once the whole group stands. Within a group the old samples step aside
// first, then the waveforms take their names, then the samples: no sample that is visible
// ever names a waveform that is not there.
//
// A step that fails takes back the group's steps before it. Where a step of the take-back
// fails too, the placer goes forward instead and puts the whole group in place: no name is
// left empty, or holding a new object beside old ones it does not go with. Where neither way
// goes through, Leftovers() says what stands where.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The names an import gives an object while it puts it in place: a mark and twelve hex
// digits, 24 bytes, longer than the 16 of any name the sampler gives.
bool IsTemporaryObjectName(const std::string& Name);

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

  // Puts the staged objects given in place, all or none. True when all stand in place;
  // else `Failure` says why (the driver's text), and each object of the group is as it was
  // before, or, where that could not be, as Placed() and Leftovers() say.
  bool PlaceGroup(const std::vector<int>& ids, std::string& Failure);
  // Whether the object's name holds the new object.
  bool Placed(int id) const;

  // Removes the staged objects that are not in place.
  void Discard();

  // What stayed behind that should not have; for the report.
  const std::vector<std::string>& Leftovers() const { return leftovers_; }
  // Groups that went forward where their failure could not be taken back; for the log.
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  // Placed: the new object holds the name, the old one (if any) is aside. Not placed: the new
  // one is under `fresh`; with an aside, the name is empty and the old one is aside.
  struct Staged {
    std::string path, fresh, aside;
    Role role = Role::Other;
    bool placed = false;
    bool discarded = false;
    std::string error;  // of the last step that failed
  };

  std::string Draw(const char* mark);
  int32_t Failed(Staged& s, int32_t r);
  int32_t StepAside(Staged& s);
  int32_t PlaceOne(Staged& s);
  bool Restore(Staged& s);
  bool Undo(Staged& s);
  // The group's members in the order of their steps.
  std::vector<Staged*> Ordered(const std::vector<int>& ids);
  void Remove(const std::string& path);

  std::vector<Staged> staged_;
  std::vector<std::string> leftovers_;
  std::vector<std::string> notes_;
  uint64_t drawn_ = 0;
};
