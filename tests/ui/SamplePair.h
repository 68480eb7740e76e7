// A sample naming its waveforms, with the waveform files beside it, for tests that need a
// volume holding such a pair.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "disk/A3kSBNKClass.h"
#include "tests/support/TestDisk.h"

namespace testsupport {

// Writes the sample `name` into Volume ("H:S:P\VOLUME") naming `left` and `right` (empty: the
// field stays NUL), and a waveform file for each name given.
inline void PutSamplePair(const std::string& Volume, const std::string& name, const std::string& left,
                          const std::string& right) {
  TA3kSBank sample(Volume + "\\SBNK\\" + Pad16(name));
  sample.SetWaveNames(left.empty() ? "" : Pad16(left), right.empty() ? "" : Pad16(right));
  ASSERT_TRUE(sample.Save());
  for (const std::string& wave : {left, right})
    if (!wave.empty()) {
      ASSERT_TRUE(PutA3kFile(Volume + "\\SMPL\\" + Pad16(wave), "wave " + wave));
    }
}

}  // namespace testsupport
