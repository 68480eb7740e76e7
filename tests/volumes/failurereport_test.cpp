// How the volume operations report a driver failure: the box first, then its log line; and
// with a driver that has no text for a failure (a null text, as a driver may give for a code
// it does not know), still the box and the log line they always show, ending where the
// driver's words would stand.
#include <gmock/gmock.h>

#include <QTimer>
#include <filesystem>
#include <optional>

#include "disk/FailureReport.h"
#include "tests/support/TempDir.h"
#include "tests/volumes/VolumeFixture.h"

using ::testing::Contains;
using ::testing::Not;

namespace {

const char* NoText(int32_t) { return nullptr; }

// The driver's text entry point answers with no text while it lives.
class TextlessDriver {
 public:
  TextlessDriver() : real_(a3ksfsErrorText) { a3ksfsErrorText = NoText; }
  ~TextlessDriver() { a3ksfsErrorText = real_; }
  TextlessDriver(const TextlessDriver&) = delete;
  TextlessDriver& operator=(const TextlessDriver&) = delete;

 private:
  TA3kErrorText real_;
};

class FailureReportTest : public VolumeTest {};

// Each report with the driver's text and with none: the box first, its line in the log once
// the box is answered.
TEST_F(FailureReportTest, BoxThenLogLineWithOrWithoutTheDriversText) {
  const std::string dir = "0:5:0\\" + Pad("DRUMS") + "\\SBNK\\";
  const std::string object = dir + Pad("KICK");
  using Text = std::function<std::string(const std::string& why)>;
  struct Case {
    const char* label;
    const char* entry;  // fails on its first call
    std::function<void()> run;
    Text box, line;
  } cases[] = {
      {"a volume directory that cannot be made", "a3kMkDir",
       [] { MakeVolumeDirs("0:5:0\\NEW", {"PROG", "SMPL", "SBAC", "SEQU", "SBNK"}, nullptr); },
       [](const std::string& why) { return "Could not make directory [0:5:0\\NEW] on A3k disk - " + why; },
       [](const std::string& why) { return "Could not make directory [0:5:0\\NEW] on A3k disk - " + why; }},
      {"an object whose size cannot be asked", "a3kFOpen", [&] { DirSize(dir); },
       [&](const std::string& why) { return "Error : " + why + "for file : " + object; },
       [&](const std::string& why) { return "Error : " + why + " for file : " + object; }},
      {"an object the transfer cannot open", "a3kFOpen",
       [&] {
         testsupport::TempDir pc;
         std::filesystem::create_directory(pc / "F001");
         TransferTypeDir("0:5:0\\" + Pad("DRUMS"), pc / "F001", "SBNK", nullptr);
       },
       [&](const std::string& why) { return "Can't Open File" + object + " Error : " + why; },
       [&](const std::string& why) { return "Can't Open File [" + object + "] Error : " + why; }},
  };
  Volume("0:5:0", Pad("DRUMS"), {"SBNK"});
  Put(object, "sample");
  for (const Case& c : cases)
    for (bool textless : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (textless ? ", no text" : ""));
      std::optional<TextlessDriver> no_text;
      if (textless) no_text.emplace();
      const std::string why = textless ? "" : "i/o error";
      window.log.clear();
      std::vector<std::string> at_box;
      // Runs inside the box, which lets the events already posted run.
      QTimer::singleShot(0, [&] { at_box = window.log; });
      ASSERT_EQ(Harness().FailCall(c.entry, 1, -1), 0);
      dialogs.ExpectPumping(vcl::BoxKind::Application, "Fatal Error", c.box(why), vcl::IDOK);
      c.run();
      EXPECT_TRUE(dialogs.Done());
      EXPECT_THAT(at_box, Not(Contains(c.line(why))));
      EXPECT_THAT(window.log, Contains(c.line(why)));
    }
  TextlessDriver no_text;
  EXPECT_EQ(DriverText(-1), "");
}

// The placer names an object it could not put in place with the driver's words, here none.
TEST_F(FailureReportTest, PlacerWithoutADriverTextNamesTheFailureEmpty) {
  const std::string dir = "0:5:0\\" + Pad("DRUMS") + "\\";
  Volume("0:5:0", Pad("DRUMS"), {"PROG"});
  const std::string prog = dir + "PROG\\" + Pad("P");
  TextlessDriver textless;
  ObjectPlacer placer;
  const int p = placer.Stage(prog, [](const std::string& path) { return testsupport::PutA3kFile(path, "program"); });
  ASSERT_GE(p, 0);
  ASSERT_EQ(Harness().FailCall("a3kFRename", 1, -1), 0);
  std::string failure = "unset";
  EXPECT_FALSE(placer.PlaceGroup({p}, failure));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(testsupport::GetA3kFile(prog), "<missing>");
}

}  // namespace
