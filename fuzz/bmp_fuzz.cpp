// Arbitrary bytes as a .bmp file, loaded by the bitmap's file constructor. The only refusal
// allowed is the bitmap's own exception; a loaded bitmap must have the geometry its rules
// give, address every row inside its pixel memory, and clone to the same pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/vcl/Exception.h"
#include "tests/support/TempDir.h"
#include "waveview/nq_bitmap.h"

namespace {

struct Sandbox {
  testsupport::TempDir dir;
  std::string file = dir / "fuzz.bmp";
};

Sandbox& Box() {
  static auto* box = new Sandbox;  // lives for the whole run; the fuzzer exits without unwinding
  return *box;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bmp_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& file = Box().file;
  testsupport::WriteHostFile(file, std::string(reinterpret_cast<const char*>(data), size));
  try {
    nqDib dib(file);
    const int bits = dib.GetBitCount();
    Check(bits == 1 || bits == 4 || bits == 8 || bits == 24, "a bit count that the bitmap does not support");
    Check(dib.GetWidth() > 0 && dib.GetHeight() > 0, "no pixels");
    Check(dib.GetStride() == gdi::DibStride(dib.GetWidth(), bits), "stride");
    Check(dib.GetSize() == dib.GetStride() * dib.GetHeight(), "size");
    Check(dib.GetScanLine(dib.GetHeight() - 1) == dib.GetBits(), "the bottom row is not the first in memory");
    // Touch the first and last byte of every row: the sanitizer sees any row outside memory.
    uint32_t sum = 0;
    for (int row = 0; row < dib.GetHeight(); ++row) {
      const uint8_t* line = dib.GetScanLine(row);
      sum += line[0] + line[dib.GetStride() - 1];
    }
    PaletteRecord table;
    dib.GetColorTable(table);
    Check(table.palNumEntries == 256, "colour table count");
    auto copy = dib.Clone();
    Check(std::memcmp(copy->GetBits(), dib.GetBits(), static_cast<size_t>(dib.GetSize())) == 0, "clone differs");
    nqDib target(dib.GetWidth(), dib.GetHeight(), 24, nullptr, nullptr);
    dib.Draw(target.Canvas->Handle(), 0, 0, dib.GetWidth(), dib.GetHeight(), 0, 0);
    (void)sum;
  } catch (const vcl::Exception&) {
  }
  return 0;
}
