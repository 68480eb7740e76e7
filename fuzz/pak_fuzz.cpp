// Arbitrary bytes as an .a3k archive. Opened to be read, every entry is walked and
// extracted and the archive destroyed: the file must come out byte for byte as it went in,
// and the only refusal allowed is the archive's own exception. An archive that opens is then
// opened to be written, given one more file and packed: read back, it must hold every entry
// it held before, with the same data, and the new one behind them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "formats/Pak.h"
#include "tests/support/TempDir.h"

namespace {

struct Sandbox {
  testsupport::TempDir dir;
  std::string file = dir / "fuzz.a3k";
};

Sandbox& Box() {
  static auto* box = new Sandbox;  // lives for the whole run; the fuzzer exits without unwinding
  return *box;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "pak_fuzz: %s\n", what);
    std::abort();
  }
}

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string Contents(vcl::TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

// Every entry's name and data, or false when the archive is refused.
bool ReadAll(const std::string& file, Entries& out) {
  try {
    TzulPak pak(file, false, TzulPakAccess::ReadOnly);
    Check(pak.Count() == static_cast<uint32_t>(pak.Directory().Count()), "count differs from the directory");
    for (int i = 0; i < pak.Directory().Count(); ++i) {
      vcl::TMemoryStream m;
      pak.ExtractFile(i, m);
      Check(m.Size() == pak.Directory().Items(i).Size(), "extracted size differs from the entry's");
      out.emplace_back(pak.Directory().Items(i).GetName(), Contents(m));
    }
    pak.Destroy();
    return true;
  } catch (const TzulPakException&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& file = Box().file;
  const std::string input(reinterpret_cast<const char*>(data), size);
  testsupport::WriteHostFile(file, input);

  Entries before;
  const bool opened = ReadAll(file, before);
  Check(testsupport::ReadHostFile(file) == input, "reading changed the file");

  if (!opened) {
    if (size < 1110) return 0;  // opened to be written, a short file becomes a new archive
    try {
      TzulPak pak(file, false);
      Check(false, "refused to be read but opened to be written");
    } catch (const TzulPakException&) {
    }
    Check(testsupport::ReadHostFile(file) == input, "a refused open changed the file");
    return 0;
  }

  const std::string added = "added file";
  bool packed = false;
  {
    TzulPak pak(file, false);
    vcl::TMemoryStream m;
    m.WriteBuffer(added.data(), static_cast<int64_t>(added.size()));
    pak.AddFile(m, "new", 1, 1, 0);
    try {
      pak.Pack();
      packed = true;
    } catch (const TzulPakException&) {
      // a foreign layout whose blocks would overwrite each other stays unpacked
    }
    pak.Destroy();
  }
  Entries after;
  Check(ReadAll(file, after), "the written archive does not open");
  before.emplace_back("new", added);
  Check(after == before, "entries changed by adding and packing");
  if (packed) {
    uint64_t expected = 1110 + 271 * before.size();
    for (const auto& e : before) expected += e.second.size();
    Check(testsupport::ReadHostFile(file).size() == expected, "a packed archive holds more than its parts");
  }
  return 0;
}
