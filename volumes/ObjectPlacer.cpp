#include "volumes/ObjectPlacer.h"

#include <algorithm>
#include <cstdio>

#include "disk/zentrioInterface.h"

namespace {

constexpr size_t TemporaryNameSize = 24;
const char* const NewObjectMark = "~new-object~";
const char* const OldObjectMark = "~old-object~";

std::string ErrorText(int32_t code) { return a3ksfsErrorText(code); }

std::string DirOf(const std::string& path) { return path.substr(0, path.rfind('\\') + 1); }

}  // namespace

bool IsTemporaryObjectName(const std::string& Name) {
  if (Name.size() != TemporaryNameSize) return false;
  if (Name.compare(0, 12, NewObjectMark) != 0 && Name.compare(0, 12, OldObjectMark) != 0) return false;
  return std::all_of(Name.begin() + 12, Name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

ObjectPlacer::~ObjectPlacer() { Discard(); }

int ObjectPlacer::Stage(const std::string& Path, const Writer& Write, Role role) {
  const std::string fresh = DirOf(Path) + Draw(NewObjectMark);
  if (!Write(fresh)) {
    Remove(fresh);
    return -1;
  }
  Staged s;
  s.path = Path;
  s.fresh = fresh;
  s.role = role;
  staged_.push_back(std::move(s));
  return static_cast<int>(staged_.size()) - 1;
}

const std::string& ObjectPlacer::StagedPath(int id) const { return staged_.at(static_cast<size_t>(id)).fresh; }

bool ObjectPlacer::Placed(int id) const {
  return id >= 0 && static_cast<size_t>(id) < staged_.size() && staged_[static_cast<size_t>(id)].placed;
}

std::vector<ObjectPlacer::Staged*> ObjectPlacer::Ordered(const std::vector<int>& ids) {
  std::vector<Staged*> out;
  for (Role role : {Role::Waveform, Role::Other, Role::Sample})
    for (int id : ids)
      if (Staged& s = staged_.at(static_cast<size_t>(id)); s.role == role && !s.discarded && !s.placed)
        out.push_back(&s);
  return out;
}

bool ObjectPlacer::PlaceGroup(const std::vector<int>& ids, std::string& Failure) {
  const std::vector<Staged*> order = Ordered(ids);
  // The steps, in the order a record of them would replay: the old samples aside, then every
  // object but the samples to its name, then the samples.
  auto forward = [&](int32_t& r) {
    for (Staged* s : order)
      if (s->role == Role::Sample && !s->placed && s->aside.empty() && (r = StepAside(*s)) < 0) return false;
    for (Staged* s : order)
      if (!s->placed && (r = PlaceOne(*s)) < 0) return false;
    return true;
  };
  int32_t r = 0;
  if (!forward(r)) {
    Failure = ErrorText(r);
    std::string back_error;
    bool back = true;
    for (auto it = order.rbegin(); back && it != order.rend(); ++it) {
      Staged& s = **it;
      if (s.placed ? !Undo(s) : !s.aside.empty() && !Restore(s)) {
        back = false;
        back_error = s.error;
      }
    }
    if (back) {
      for (Staged* s : order) {
        Remove(s->fresh);
        s->discarded = true;
      }
      return false;
    }
    int32_t again = 0;
    if (!forward(again)) {
      // Neither way through: each name still holds its old or its new object, but for a name
      // left empty, whose old object is aside.
      for (Staged* s : order) {
        // The old object of a name that holds its new one stays aside, where the old objects
        // it went with can still find it.
        if (s->placed)
          leftovers_.push_back("Could not take back " + s->path + " - " + back_error +
                               (s->aside.empty() ? "" : "; the object it replaced is kept as " + s->aside));
        else if (!s->aside.empty())
          leftovers_.push_back("Could not rename " + s->aside + " back to " + s->path + " - " + s->error);
        if (!s->placed) {
          Remove(s->fresh);
          s->discarded = true;
        }
      }
      return false;
    }
    notes_.push_back("Could not put " + order.front()->path + (order.size() > 1 ? " and the objects with it" : "") +
                     " in place - " + Failure + ", and could not take that back: all of them were put in place.");
    Failure.clear();
  }
  for (Staged* s : order)
    if (!s->aside.empty()) {
      if (int32_t rm = a3kFRm(s->aside.c_str()); rm < 0)
        leftovers_.push_back("Could not remove the replaced file " + s->aside + " - " + ErrorText(rm));
      s->aside.clear();
    }
  return true;
}

void ObjectPlacer::Discard() {
  for (Staged& s : staged_)
    if (!s.placed && !s.discarded) {
      Remove(s.fresh);
      s.discarded = true;
    }
}

std::string ObjectPlacer::Draw(const char* mark) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%012llX", static_cast<unsigned long long>(++drawn_));
  return mark + std::string(digits);
}

int32_t ObjectPlacer::Failed(Staged& s, int32_t r) {
  s.error = ErrorText(r);
  return r;
}

// The old object, if there is one, aside from the name; an aside name left by an earlier
// import is never replaced, the next one is drawn.
int32_t ObjectPlacer::StepAside(Staged& s) {
  int32_t r = A3kNameExists;
  std::string aside;
  for (int tries = 0; tries < 8 && r == A3kNameExists; ++tries) {
    aside = DirOf(s.path) + Draw(OldObjectMark);
    r = a3kFRename(s.path.c_str(), aside.c_str());
  }
  if (r == A3kNoSuchFile) return 0;  // a name nobody holds
  if (r < 0) return Failed(s, r);
  s.aside = aside;
  return r;
}

// The new object to its name; the old one aside first where the name is held.
int32_t ObjectPlacer::PlaceOne(Staged& s) {
  int32_t r = a3kFRename(s.fresh.c_str(), s.path.c_str());
  if (r == A3kNameExists && s.aside.empty()) {
    if ((r = StepAside(s)) < 0) return r;
    if ((r = a3kFRename(s.fresh.c_str(), s.path.c_str())) < 0) {
      Failed(s, r);
      Restore(s);
      return r;
    }
  }
  if (r < 0) return Failed(s, r);
  s.placed = true;
  return r;
}

// The old object back under its name; false when the name stays empty.
bool ObjectPlacer::Restore(Staged& s) {
  if (int32_t r = a3kFRename(s.aside.c_str(), s.path.c_str()); r < 0) {
    Failed(s, r);
    return false;
  }
  s.aside.clear();
  return true;
}

// A placed object back to its temporary name, and the old one back to its own.
bool ObjectPlacer::Undo(Staged& s) {
  if (int32_t r = a3kFRename(s.path.c_str(), s.fresh.c_str()); r < 0) {
    Failed(s, r);
    return false;
  }
  s.placed = false;
  return s.aside.empty() || Restore(s);
}

// One that is not there (the write never made it) is gone already.
void ObjectPlacer::Remove(const std::string& path) {
  int32_t r = a3kFRm(path.c_str());
  if (r < 0 && r != A3kNoSuchFile)
    leftovers_.push_back("Could not remove the temporary file " + path + " - " + ErrorText(r));
}
