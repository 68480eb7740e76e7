#include "volumes/ObjectPlacer.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "disk/FailureReport.h"
#include "disk/zentrioInterface.h"

namespace {

constexpr size_t TemporaryNameSize = 24;
const char* const NewObjectMark = "~new-object~";
const char* const OldObjectMark = "~old-object~";
const char* const RecordMark = "~placement~";
const char RecordMagic[8] = {'B', 'V', 'P', 'L', 'A', 'C', 'E', '1'};
constexpr size_t RecordHead = 16;  // magic, body length, checksum
// Past any group a volume can hold (a member takes some 75 bytes); a file that grows past it
// holds no record of ours.
constexpr size_t RecordLimit = size_t{1} << 24;

uint64_t RandomStart() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32 | device()) & 0xFFFFFFFFFFFFull;
}

uint32_t Checksum(const std::string& bytes) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}
uint32_t Le32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
  return v;
}

bool HexDigits(const std::string& s, size_t from) {
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::string DirOf(const std::string& path) { return path.substr(0, path.rfind('\\') + 1); }

}  // namespace

uint64_t (*PlacerDrawStart)() = RandomStart;

bool IsPlacementRecordName(const std::string& Name) {
  return Name.size() == TemporaryNameSize && Name.compare(0, 11, RecordMark) == 0 && HexDigits(Name, 11);
}

bool IsTemporaryObjectName(const std::string& Name) {
  if (Name.size() != TemporaryNameSize) return false;
  if (Name.compare(0, 12, NewObjectMark) != 0 && Name.compare(0, 12, OldObjectMark) != 0)
    return IsPlacementRecordName(Name);
  return HexDigits(Name, 12);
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

int ObjectPlacer::StageRemoval(const std::string& Path, Role role) {
  Staged s;
  s.path = Path;
  s.role = role;
  staged_.push_back(std::move(s));
  return static_cast<int>(staged_.size()) - 1;
}

bool ObjectPlacer::Placed(int id) const {
  return id >= 0 && static_cast<size_t>(id) < staged_.size() && staged_[static_cast<size_t>(id)].placed;
}

bool ObjectPlacer::Removed(int id) const {
  return id >= 0 && static_cast<size_t>(id) < staged_.size() && staged_[static_cast<size_t>(id)].removed;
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
  failed_at_ = -1;
  const std::vector<Staged*> order = Ordered(ids);
  if (order.empty()) return true;
  if (order.size() == 1 && order.front()->fresh.empty()) return RemoveAlone(*order.front(), Failure);
  const bool removal = std::all_of(order.begin(), order.end(), [](const Staged* s) { return s->fresh.empty(); });
  for (Staged* s : order) s->aside_name = DirOf(s->path) + Draw(OldObjectMark);
  if (int32_t r = WriteRecord(order); r < 0) {
    // Nothing was renamed: the group is as it was.
    Failure = DriverText(r);
    DropGroup(order);
    return false;
  }
  // The steps, in the order a record of them would replay: the old samples aside, then every
  // object but the samples to its name (a removal: aside), then the samples.
  Staged* failing = nullptr;
  auto forward = [&](int32_t& r) {
    for (Staged* s : order)
      if (s->role == Role::Sample && !s->placed && s->aside.empty()) {
        if ((r = StepAside(*s)) < 0) {
          failing = s;
          return false;
        }
        if (s->fresh.empty()) s->placed = true;
      }
    for (Staged* s : order)
      if (!s->placed && (r = PlaceOne(*s)) < 0) {
        failing = s;
        return false;
      }
    return true;
  };
  int32_t r = 0;
  if (!forward(r)) {
    Failure = DriverText(r);
    failed_at_ = static_cast<int>(failing - staged_.data());
    // The new samples leave their names first and the old ones come back last: meanwhile no
    // visible sample names a waveform that is aside.
    auto take_back = [&]() -> Staged* {
      for (Staged* s : order)
        if (s->role == Role::Sample && !Unplace(*s)) return s;
      for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->role != Role::Sample && !Undo(**it)) return *it;
      for (Staged* s : order)
        if (s->role == Role::Sample && !Undo(*s)) return s;
      return nullptr;
    };
    if (const Staged* stuck = take_back(); !stuck) {
      DropGroup(order);
      return false;
    } else if (int32_t again = 0; !forward(again)) {
      // Neither way through: each name still holds its old or its new object, but for a name
      // left empty, whose old object is aside. The record and the objects not in place stay,
      // so that the next start finishes the group.
      const std::string back_error = stuck->error;
      record_.clear();
      NoteNextStart(order, true);
      for (Staged* s : order) {
        // The old object of a name that holds its new one stays aside, where the old objects
        // it went with can still find it. What a removal set aside goes at the next start.
        if (s->placed && !s->fresh.empty())
          leftovers_.push_back("Could not take back " + s->path + " - " + back_error +
                               (s->aside.empty() ? "" : "; the object it replaced is kept as " + s->aside));
        else if (!s->placed && !s->aside.empty() && !s->fresh.empty())
          // The take-back may have stopped before this one.
          leftovers_.push_back(s->error.empty() ? "The old object of " + s->path + " is kept as " + s->aside
                                                : "Could not rename " + s->aside + " back to " + s->path + " - " + s->error);
        if (!s->placed) s->discarded = true;
      }
      return false;
    }
    // Named by its sample where it has one: the samples go last.
    notes_.push_back((removal ? "Could not remove " + order.back()->path : "Could not put " + order.front()->path) +
                     (order.size() > 1 ? " and the objects with it" : "") + (removal ? "" : " in place") +
                     " - " + Failure + ", and could not take that back: all of them were " +
                     (removal ? "removed." : "put in place."));
    Failure.clear();
    failed_at_ = -1;
  }
  RemoveRecord();
  for (Staged* s : order)
    if (!s->aside.empty()) {
      if (int32_t rm = a3kFRm(s->aside.c_str()); rm < 0)
        leftovers_.push_back(s->fresh.empty()
                                 ? "Could not remove " + s->path + " - " + DriverText(rm) + "; it is kept as " + s->aside
                                 : "Could not remove the replaced file " + s->aside + " - " + DriverText(rm));
      else
        s->removed = s->fresh.empty();
      s->aside.clear();
    }
  return true;
}

// One remove takes the object away whole; the driver's word where it cannot, a name nobody
// holds included.
bool ObjectPlacer::RemoveAlone(Staged& s, std::string& Failure) {
  if (int32_t r = a3kFRm(s.path.c_str()); r < 0) {
    Failed(s, r);
    Failure = s.error;
    failed_at_ = static_cast<int>(&s - staged_.data());
    return false;
  }
  s.placed = s.removed = true;
  return true;
}

void ObjectPlacer::Discard() {
  for (Staged& s : staged_)
    if (!s.placed && !s.discarded) {
      Remove(s.fresh);
      s.discarded = true;
    }
}

std::string ObjectPlacer::Draw(const char* mark, int digits) {
  char text[20];
  std::snprintf(text, sizeof text, "%0*llX", digits,
                static_cast<unsigned long long>(++drawn_ & ((1ull << (4 * digits)) - 1)));
  return mark + std::string(text);
}

// The record of the group, in the type directory of its first object (where the sampler
// expects objects, not in the volume directory, which holds type directories only), committed
// before the first rename: a departure from placing without a commit, which a crash could
// leave without a record.
int32_t ObjectPlacer::WriteRecord(const std::vector<Staged*>& order) {
  const std::string type_dir = DirOf(order.front()->path);
  const std::string volume_dir = DirOf(type_dir.substr(0, type_dir.size() - 1));
  PlacementRecord record;
  for (const Staged* s : order) {
    auto item = [](const std::string& path) { return path.substr(path.rfind('\\') + 1); };
    record.members.push_back({s->role, s->path.substr(volume_dir.size()), item(s->fresh), item(s->aside_name)});
  }
  record_ = type_dir + Draw(RecordMark, 13);
  record_whole_ = false;
  if (int32_t r = record.Write(record_); r < 0) return r;
  record_whole_ = true;
  const std::string partition = volume_dir.substr(0, volume_dir.find('\\'));
  const int32_t r = a3kFlush(partition.c_str());
  return r < 0 ? r : 0;
}

bool ObjectPlacer::RemoveRecord() {
  if (record_.empty()) return true;
  const bool gone = Remove(record_);
  record_.clear();
  return gone;
}

// The record goes first: from then on a temporary object is only a leftover. A record that
// stays keeps every object it names, for a start that finishes the group from it treats one
// that is gone as placed, and would put the rest in place beside the old ones.
void ObjectPlacer::DropGroup(const std::vector<Staged*>& order) {
  const bool whole = record_whole_;
  const bool kept = !RemoveRecord();
  if (kept) NoteNextStart(order, whole);
  for (Staged* s : order) {
    if (!kept) Remove(s->fresh);
    s->discarded = true;
  }
}

void ObjectPlacer::NoteNextStart(const std::vector<Staged*>& order, bool whole) {
  std::string first, kept;
  if (std::all_of(order.begin(), order.end(), [](const Staged* s) { return s->fresh.empty(); })) {
    // A removal, named by its sample (the samples go last): what it set aside, and what its
    // names still hold, go at the next start.
    for (const Staged* s : order)
      if (!s->aside.empty()) kept += (kept.empty() ? "" : ", ") + s->aside;
    notes_.push_back("At the next start the removal of " + order.back()->path +
                     (order.size() > 1 ? " and the objects with it" : "") +
                     (whole ? " is finished" : " is finished or left undone") +
                     (kept.empty() ? "." : "; until then what went aside is kept as " + kept + "."));
    return;
  }
  size_t left = 0;
  for (const Staged* s : order)
    if (!s->placed) {
      if (left++ == 0) first = s->path;
      kept += (kept.empty() ? "" : ", ") + s->fresh;
    }
  if (left == 0) return;
  // A record that may be cut short counts as none at the next start: the group stays as it is.
  const char* what = left > 1 ? (whole ? " and the objects with it are put in place and the objects they replace are removed"
                                       : " and the objects with it are put in place or left as they are")
                              : (whole ? " is put in place and the objects it replaces are removed"
                                       : " is put in place or left as it is");
  notes_.push_back("At the next start " + first + what + (left > 1 ? "; until then they are kept as " : "; until then it is kept as ") +
                   kept + ".");
}

int32_t ObjectPlacer::Failed(Staged& s, int32_t r) {
  s.error = DriverText(r);
  return r;
}

// The old object, if there is one, aside from the name, under the name the record gives.
int32_t ObjectPlacer::StepAside(Staged& s) {
  const int32_t r = a3kFRename(s.path.c_str(), s.aside_name.c_str());
  if (r == A3kNoSuchFile) return 0;  // a name nobody holds
  if (r < 0) return Failed(s, r);
  s.aside = s.aside_name;
  return r;
}

// The new object to its name; the old one aside first where the name is held. A removal
// only sets the old one aside.
int32_t ObjectPlacer::PlaceOne(Staged& s) {
  if (s.fresh.empty()) {
    if (int32_t r = s.aside.empty() ? StepAside(s) : 0; r < 0) return r;
    s.placed = true;
    return 0;
  }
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

// A placed object back to its temporary name (a removal has none to go back to).
bool ObjectPlacer::Unplace(Staged& s) {
  if (s.placed && !s.fresh.empty())
    if (int32_t r = a3kFRename(s.path.c_str(), s.fresh.c_str()); r < 0) {
      Failed(s, r);
      return false;
    }
  s.placed = false;
  return true;
}

// And the old one back to its own name.
bool ObjectPlacer::Undo(Staged& s) { return Unplace(s) && (s.aside.empty() || Restore(s)); }

// One that is not there (the write never made it) is gone already; a removal has none.
bool ObjectPlacer::Remove(const std::string& path) {
  if (path.empty()) return true;
  int32_t r = a3kFRm(path.c_str());
  if (r >= 0 || r == A3kNoSuchFile) return true;
  leftovers_.push_back("Could not remove the temporary file " + path + " - " + DriverText(r));
  return false;
}

// ---- the placement record -------------------------------------------------------------------

std::string PlacementRecord::Encode() const {
  std::string body;
  PutLe32(body, static_cast<uint32_t>(members.size()));
  for (const Member& m : members) {
    body.push_back(static_cast<char>(m.role));
    for (const std::string* field : {&m.path, &m.fresh, &m.aside}) {
      body.push_back(static_cast<char>(field->size()));
      body += *field;
    }
  }
  std::string out(RecordMagic, sizeof RecordMagic);
  PutLe32(out, static_cast<uint32_t>(body.size()));
  PutLe32(out, Checksum(body));
  return out + body;
}

bool PlacementRecord::Decode(const std::string& bytes, PlacementRecord& Record) {
  Record.members.clear();
  if (bytes.size() < RecordHead + 4 || bytes.compare(0, sizeof RecordMagic, RecordMagic, sizeof RecordMagic) != 0)
    return false;
  const std::string body = bytes.substr(RecordHead);
  if (Le32(bytes, 8) != body.size() || Le32(bytes, 12) != Checksum(body)) return false;
  size_t at = 4;
  for (size_t n = Le32(body, 0); n > 0; --n) {
    if (at >= body.size() || static_cast<uint8_t>(body[at]) > static_cast<uint8_t>(ObjectPlacer::Role::Other))
      return false;
    Member m;
    m.role = static_cast<ObjectPlacer::Role>(body[at++]);
    for (std::string* field : {&m.path, &m.fresh, &m.aside}) {
      if (at >= body.size()) return false;
      const size_t size = static_cast<uint8_t>(body[at++]);
      // Only a removal's temporary name is empty: it has no new object.
      if ((size == 0 && field != &m.fresh) || size > body.size() - at) return false;
      *field = body.substr(at, size);
      at += size;
    }
    Record.members.push_back(std::move(m));
  }
  return at == body.size() && !Record.members.empty();
}

int32_t PlacementRecord::Write(const std::string& Path) const {
  const std::string bytes = Encode();
  const int32_t fd = a3kFCreate(Path.c_str(), 1, A3kCreateType);
  if (fd < 0) return fd;
  const int32_t done = a3kFWrite(fd, bytes.data(), static_cast<int32_t>(bytes.size()));
  const int32_t closed = a3kFClose(fd);
  if (done < 0) return done;
  if (done != static_cast<int32_t>(bytes.size())) return A3kDiskFull;
  return closed < 0 ? closed : 0;
}

int32_t PlacementRecord::Read(const std::string& Path, PlacementRecord& Record) {
  const int32_t fd = a3kFOpen(Path.c_str(), 0, 0);
  if (fd < 0) return fd;
  std::string bytes;
  char block[4096];
  int32_t r = 0;
  while (bytes.size() <= RecordLimit && (r = a3kFRead(fd, block, sizeof block)) > 0)
    bytes.append(block, static_cast<size_t>(r));
  a3kFClose(fd);
  if (r < 0 && r != A3kEndOfFile) return r;
  return Decode(bytes, Record) ? 0 : 1;
}
