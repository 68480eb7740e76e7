// The archive export command on the real window, the archive details form and the
// information handlers.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "disk/A3kSBNKClass.h"
#include "disk/brimvaleutils.h"
#include "formats/Pak.h"
#include "platform/vcl/ReplacementFile.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/FaultPlan.h"
#include "tests/ui/FaultSweep.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/A3kPAKFileInfoForm.h"
#include "ui/BrimvaleInfoForm.h"
#include "ui/HETreeView.h"
#include "volumes/a3kfsfunctions.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using vcl::BoxKind;

namespace {

// Exactly sixteen characters, so it stands unpadded in paths and archive names, where the shorter
// names further down go through Pad16.
const std::string kVolume = "01_ClassicBreaks";
const std::string kTitle = "          Brimvale Volume ArKive";

// Copies by length rather than up to the first zero byte, so binary objects are compared whole and
// a stream of size 0 gives an empty string.
std::string Contents(vcl::TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

struct Entry {
  std::string name, bytes;
  // The tests below expect 0 for the description entry and 1 for an object of the volume.
  uint16_t kind;
};

// An archive read back with the archive object; the kinds from the directory's bytes.
struct Archive {
  std::string description;
  uint16_t version = 0, revision = 0;
  std::vector<Entry> entries;
  // Everything is copied out before Destroy, so an Archive can be examined after the pak object is
  // gone and holds nothing open on the file.
  explicit Archive(const std::string& file) {
    TzulPak pak(file, false, TzulPakAccess::ReadOnly);
    description = pak.Header().GetDescription();
    version = pak.Header().Version();
    revision = pak.Header().Revision();
    std::string raw = testsupport::ReadHostFile(file);
    for (int i = 0; i < pak.Directory().Count(); ++i) {
      vcl::TMemoryStream m;
      pak.ExtractFile(i, m);
      // Directory records lie 271 bytes apart, with the kind 256 bytes into its record. For i = 2
      // that is DirOffset + 542 + 256, so DirOffset + 798.
      size_t at = pak.Header().DirOffset() + 271 * static_cast<size_t>(i) + 256;
      // Low byte first: the bytes 01 00 give 1, and 00 01 give 256. Without the casts to unsigned
      // char, a byte of 0x80 or more would be sign-extended where char is signed and would spoil
      // the upper half.
      auto kind = static_cast<uint16_t>(static_cast<unsigned char>(raw[at]) | static_cast<unsigned char>(raw[at + 1]) << 8);
      entries.push_back({pak.Directory().Items(i).GetName(), Contents(m), kind});
    }
    pak.Destroy();
  }
};

// The names of a directory on the disk, in the driver's order.
std::vector<std::string> DiskNames(const std::string& path) {
  std::vector<std::string> names;
  int32_t h = a3kOpenDir(path.c_str(), 0);
  // A directory that does not open gives an empty list, just as an empty directory does. A test
  // that compares against this list therefore also has to check that it found something.
  if (h < 0) return names;
  DirEntry e;
  // Any nonzero result ends the loop, whether it means the end of the directory or an error.
  while (a3kReadDirEnt(h, &e) == 0)
    if (std::string n = DirEntryName(e); n != "." && n != "..") names.push_back(n);
  a3kCloseDir(h);
  return names;
}

// directory_iterator promises no order, so the names are sorted to let ElementsAre compare them.
// It also lists names that begin with a dot, so a hidden leftover would show up in the result.
std::vector<std::string> HostNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// demo holds the generated sampler disk and pc plays the user's folder. A test selects a node,
// queues the dialogs it expects in the order they will appear, and then calls MakeA3kArchive,
// which runs through them before it returns.
class ExportTest : public MainWindowTest {
 protected:
  testsupport::TempDir demo;
  testsupport::TempDir pc;
  // Declared after the two directories, so it is destroyed before them: the variable's scope ends
  // while the disk it names still exists. It is a member because the setting has to last beyond
  // StartOnDemoDisk.
  std::unique_ptr<testsupport::ScopedEnv> root;

  TBrimvaleMain& StartOnDemoDisk() {
    // The / binds tighter than +, so the path is joined first and then quoted for the shell, which
    // keeps a temporary path with blanks in one piece.
    std::string cmd = std::string(BRIMVALE_DEMODISK) + " '" + demo / "disk" + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // Set before Start, so that the window comes up with the generated disk as its disk.
    root = std::make_unique<testsupport::ScopedEnv>("ZENTRIO_DISK", demo / "disk");
    return Start();
  }
  // Matches the whole text and takes the first hit. With no match it records a failure and returns
  // nullptr, so the test goes on with a null node.
  vcl::TTreeNode* Node(const std::string& text) {
    for (int i = 0; i < window->VolTree->Items().Count(); ++i)
      if (window->VolTree->Items()[i]->Text() == text) return window->VolTree->Items()[i];
    ADD_FAILURE() << "no node " << text;
    return nullptr;
  }
  void Select(const std::string& text) { window->VolTree->SetSelected(Node(text)); }
  // The details form, answered by pressing one of its buttons after `edit`.
  void AnswerForm(QPushButton* TA3kPAKDetailsForm::*button, std::function<void(TA3kPAKDetailsForm&)> edit = {}) {
    // The lambda runs only when the form opens, after AnswerForm has returned, so button and edit
    // are captured by value. If another kind of dialog opens instead, the cast to a reference
    // throws std::bad_cast.
    dialogs.ExpectModal([button, edit](QDialog& d) {
      auto& form = dynamic_cast<TA3kPAKDetailsForm&>(d);
      if (edit) edit(form);
      (form.*button)->click();
      // Read after the click, since it is the button's handler that sets the result the export
      // goes by.
      return form.result();
    });
  }
  // The text with the line ends it has inside the archive, \r\n; the memo shows the same lines
  // with \n. The date comes from system.now, so that value has to be the same here as it was
  // during the export.
  std::string ProposedDescription() const {
    return "\r\n" + kTitle + "\r\n" + std::string(43, '-') + "\r\n       Volume Name : " + kVolume +
           "\r\n     Creation date : " + vcl::DateTimeToStr(system.now) + "\r\n\r\n";
  }
  // Runs after every test in this fixture, also after one that stopped at an ASSERT, so an export
  // that leaves a file or directory handle open on the sampler disk fails whichever test made it.
  ~ExportTest() override {
    EXPECT_EQ(Harness().OpenFiles(), 0);
    EXPECT_EQ(Harness().OpenDirs(), 0);
  }
};

}  // namespace

TEST_F(ExportTest, VolumeGoesIntoTheArchiveBehindItsDescription) {
  TBrimvaleMain& w = StartOnDemoDisk();
  Select(kVolume);
  // Remembers the length of the log, so that LogFrom(from) later gives just the lines this export
  // added.
  size_t from = w.LogLines().size();
  // Chosen without an extension on purpose: the file looked for afterwards is breaks.a3k.
  dialogs.ExpectSave(pc / "breaks");
  std::string shown;
  // The form exists only during the export, so its text is copied out here, before btnOkay is
  // pressed. Capturing shown by reference works because the export runs within this function.
  AnswerForm(&TA3kPAKDetailsForm::btnOkay, [&](TA3kPAKDetailsForm& f) {
    shown = f.A3kPAKDetailsMemo->toPlainText().toStdString();
    EXPECT_FALSE(f.A3kPAKDetailsMemo->isReadOnly());
  });
  w.MakeA3kArchive(w.SaveToLocal1);

  ASSERT_EQ(dialogs.SaveDialogs().size(), 1u);
  const vcl::TSaveDialog& save = dialogs.SaveDialogs()[0];
  EXPECT_EQ(save.Title, "Save Volume to .a3k (archive) file named ...");
  EXPECT_EQ(save.Filter, "A3K Archive Files|*.a3k");
  EXPECT_TRUE(save.Options & vcl::ofOverwritePrompt) << "an existing file is replaced only when the user agrees";
  EXPECT_EQ(shown, "\n" + kTitle + "\n" + std::string(43, '-') + "\n       Volume Name : " + kVolume +
                       "\n     Creation date : " + vcl::DateTimeToStr(system.now) + "\n\n");

  const std::string file = pc / "breaks.a3k";
  EXPECT_THAT(HostNames(pc.path()), ElementsAre("breaks.a3k")) << "no temporary file is left";
  Archive a(file);
  EXPECT_EQ(a.description, "BrimvalePC");
  EXPECT_EQ(a.version, 1);
  EXPECT_EQ(a.revision, 0);
  ASSERT_FALSE(a.entries.empty());
  EXPECT_EQ(a.entries[0].name, "/A3kFileInfo.txt");
  EXPECT_EQ(a.entries[0].kind, 0);
  EXPECT_EQ(a.entries[0].bytes, ProposedDescription());

  std::vector<std::string> expected, got;
  int32_t total = 0;
  const std::string volume = "0:5:0\\" + kVolume;
  // The order of this list is part of what is tested, because got and expected are compared as
  // sequences. Within a type, the objects follow the order in which the driver lists them.
  for (const char* type : {"PROG", "SBAC", "SBNK", "SMPL", "SEQU"})
    for (const std::string& item : DiskNames(volume + "\\" + type)) {
      std::string bytes = testsupport::GetA3kFile(volume + "\\" + type + "\\" + item);
      // Adds up the objects alone. The total in the log is compared with this sum, so the
      // description entry must not count towards it.
      total += static_cast<int32_t>(bytes.size());
      // Name, kind and bytes joined into one string, so a single comparison covers all three and a
      // mismatch shows which object it belongs to.
      expected.push_back(kVolume + "\\" + type + "\\" + item + "|1|" + bytes);
    }
  // Starts at 1 because entry 0 is the description, already checked above.
  for (size_t i = 1; i < a.entries.size(); ++i)
    got.push_back(a.entries[i].name + "|" + std::to_string(a.entries[i].kind) + "|" + a.entries[i].bytes);
  // Keeps the comparison below from passing on two empty lists, which is what unreadable type
  // directories would give.
  EXPECT_GE(expected.size(), 5u);
  EXPECT_EQ(got, expected) << "every object, types in order, names with their blanks, bytes as on the disk";

  std::vector<std::string> log = LogFrom(from);
  // The iterator begin() + 5 below is valid only if there are that many lines.
  ASSERT_GE(log.size(), 5u);
  // Only the first five and the last two lines are pinned down; what the transfer logs between
  // them is left open.
  EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 5),
              ElementsAre("Saving volume [ " + volume + " ] to .A3k File...",
                          "Saving volume [ " + volume + " ] to .A3k File [ " + file + " ]",
                          "Total .A3k PAK file xfer Amount : " + std::to_string(total) + " bytes.",
                          "-XFER VOLUME START-----------", " Vol Src: [" + volume + "]"));
  EXPECT_THAT(std::vector<std::string>(log.end() - 2, log.end()), ElementsAre("-XFER VOLUME END------------", ""));
  EXPECT_TRUE(w.isEnabled());
}

TEST_F(ExportTest, ExistingFileIsReplacedByTheNewArchive) {
  TBrimvaleMain& w = StartOnDemoDisk();
  const std::string file = pc / "old.a3k";
  {
    // The inner block and Destroy finish the old archive before the export starts. It is a real
    // archive with an object from another volume, so an export that added to the file instead of
    // replacing it would leave that entry behind.
    TzulPak old(file, true);
    vcl::TMemoryStream m;
    m.WriteBuffer("old", 3);
    old.AddFile(m, "/A3kFileInfo.txt", 0, 1, 0);
    old.AddFile(m, "OTHER VOLUME\\SBNK\\X", 1, 1, 0);
    old.Destroy();
  }
  Select(kVolume);
  dialogs.ExpectSave(file);
  AnswerForm(&TA3kPAKDetailsForm::btnOkay);
  w.MakeA3kArchive(w.SaveToLocal1);
  Archive a(file);
  ASSERT_GE(a.entries.size(), 2u);
  EXPECT_EQ(a.entries[0].bytes, ProposedDescription());
  // rfind with position 0 can match only at the very start, so this tests for a prefix. The old
  // entry "OTHER VOLUME\SBNK\X" would give npos instead of 0.
  for (size_t i = 1; i < a.entries.size(); ++i) EXPECT_EQ(a.entries[i].name.rfind(kVolume + "\\", 0), 0u);
  EXPECT_THAT(HostNames(pc.path()), ElementsAre("old.a3k"));
}

// The temporary archive a crashed export left beside the target is removed by the next
// export into that folder; one that a live process holds stays, and so does a user's file
// that merely looks like one.
TEST_F(ExportTest, NextExportRemovesTheTemporaryArchiveACrashLeft) {
  TBrimvaleMain& w = StartOnDemoDisk();
  const std::string file = pc / "old.a3k";
  const std::string mark = vcl::unfinished::kMark;
  // The user's file has the same tail as the crashed one and differs only in what stands before
  // "old.a3k", so the cleanup has to go by the mark and not by the shape of the name.
  const std::string crashed = mark + "old.a3k.Ab12Cd", held = mark + "old.a3k.Xy34Ef", users = ".old.a3k.Ab12Cd";
  testsupport::WriteHostFile(pc / crashed, "an archive cut short");
  testsupport::WriteHostFile(pc / held, "another export under way");
  testsupport::WriteHostFile(pc / users, "the user's");
  // The child writes one byte once it holds the lock. Without that signal the export could start
  // first and find the held file unlocked.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Opened after the fork, so the lock belongs to the child's own open file and the parent has
    // no share in it. It lasts until the child is killed.
    const int fd = ::open((pc / held).c_str(), O_RDWR);
    // If a step fails, the child leaves through _exit, without running the parent's test code or
    // exit handlers. The pipe then closes with nothing written, and the parent's read returns 0
    // and fails the test instead of blocking.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  // Blocks until the child reports its lock. The parent has closed its own writing end first,
  // since otherwise the death of the child would not end this read.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  Select(kVolume);
  dialogs.ExpectSave(file);
  AnswerForm(&TA3kPAKDetailsForm::btnOkay);
  w.MakeA3kArchive(w.SaveToLocal1);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_GE(Archive(file).entries.size(), 2u);
  EXPECT_THAT(HostNames(pc.path()), ElementsAre(users, held, "old.a3k"));
}

// A name chosen without its extension that names an existing archive once the extension is
// added is asked about as the dialog asks: No goes back to the dialog (here cancelled) and
// leaves the file; Yes replaces it.
TEST_F(ExportTest, NameWithoutExtensionOverAnExistingArchiveAsksFirst) {
  TBrimvaleMain& w = StartOnDemoDisk();
  const std::string question = "breaks.a3k already exists.\nDo you want to replace it?";
  const std::string title = "Save Volume to .a3k (archive) file named ...";
  // No has to come first. The dialog records pile up over both rounds, so the check for exactly
  // two save dialogs holds in the first round only.
  for (int answer : {vcl::IDNO, vcl::IDYES}) {
    SCOPED_TRACE(answer);
    const std::string file = pc / "breaks.a3k";
    // Written anew in each round, so that both answers start from the same existing file.
    testsupport::WriteHostFile(file, "the old archive");
    Select(kVolume);
    // Queued in the order the user meets them: the save dialog, then the question. After No comes
    // a second save dialog, where the empty name stands for Cancel; after Yes comes the
    // description form.
    dialogs.ExpectSave(pc / "breaks").Expect(BoxKind::Plain, title, question, answer);
    if (answer == vcl::IDNO)
      dialogs.ExpectSave("");
    else
      AnswerForm(&TA3kPAKDetailsForm::btnOkay);
    w.MakeA3kArchive(w.SaveToLocal1);
    // Done shows that the queued dialogs were all used, so a question that was never asked fails
    // here.
    EXPECT_TRUE(dialogs.Done());
    ASSERT_FALSE(dialogs.Boxes().empty());
    EXPECT_EQ(dialogs.Boxes().back().icon, vcl::BoxRecord::Warning);
    EXPECT_THAT(dialogs.Boxes().back().answers, ElementsAre(vcl::IDYES, vcl::IDNO));
    if (answer == vcl::IDNO) {
      EXPECT_EQ(testsupport::ReadHostFile(file), "the old archive");
      ASSERT_EQ(dialogs.SaveDialogs().size(), 2u);
      EXPECT_EQ(dialogs.SaveDialogs()[1].FileName, pc / "breaks") << "the dialog again, on the name chosen";
    } else {
      EXPECT_EQ(Archive(file).entries.at(0).bytes, ProposedDescription());
    }
  }
  EXPECT_THAT(HostNames(pc.path()), ElementsAre("breaks.a3k"));
}

// Qt's own save dialog, no scripted answers: "x" typed over an existing "x.a3k" asks
// whether to replace it, and No leaves the file as it was.
TEST_F(ExportTest, RealSaveDialogAsksBeforeReplacingTheNameWithItsExtension) {
  TBrimvaleMain& w = StartOnDemoDisk();
  const std::string file = pc / "x.a3k";
  testsupport::WriteHostFile(file, "the old archive");
  Select(kVolume);
  // With no responder, the real Qt dialogs open and run their own event loops. The fixture's
  // responder has to be put back before the test ends.
  vcl::SetDialogResponder(nullptr);
  std::string asked;
  bool typed = false, answered = false;
  QElapsedTimer deadline;
  deadline.start();
  QTimer driver;
  // MakeA3kArchive does not return while a dialog is open, so the test acts from this timer, which
  // fires inside the dialogs' event loops. Each tick looks at what is visible and takes at most
  // one step: type the name, answer the question, or cancel.
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QFileDialog* dialog = nullptr;
    QMessageBox* box = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (auto* d = qobject_cast<QFileDialog*>(top)) dialog = d;
      if (auto* b = qobject_cast<QMessageBox*>(top)) box = b;
    }
    // After ten seconds every visible dialog is rejected on each tick, so that the blocked export
    // call can return and the test fails instead of hanging.
    if (deadline.elapsed() > 10000) {
      ADD_FAILURE() << "the dialogs did not go as expected";
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->reject();
      return;
    }
    // Looked at before the file dialog, because the question appears while that dialog is still
    // visible underneath.
    if (box) {
      asked = box->text().toStdString();
      box->button(QMessageBox::No)->click();
      answered = true;
    } else if (dialog && !typed) {
      dialog->setDirectory(QString::fromStdString(pc.path()));
      // This is the name Qt gives the line edit in its own file dialog; a native platform dialog
      // would have no such child. If it is not found, the ASSERT leaves just this tick, and later
      // ticks try again until the deadline.
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText("x");
      // Queued: the question runs a loop of its own, in which this timer must go on firing.
      QMetaObject::invokeMethod(name, [name] { QTest::keyClick(name, Qt::Key_Return); }, Qt::QueuedConnection);
      // Set as soon as the key press is queued, so that the next tick, 20 ms later, does not type
      // the name a second time.
      typed = true;
    } else if (dialog && answered) {
      dialog->reject();  // No leaves the dialog open; the user then cancels it
    }
  });
  driver.start(20);
  w.MakeA3kArchive(w.SaveToLocal1);
  driver.stop();
  vcl::SetDialogResponder(&dialogs);
  EXPECT_EQ(asked, "x.a3k already exists.\nDo you want to replace it?");
  EXPECT_EQ(testsupport::ReadHostFile(file), "the old archive");
  EXPECT_THAT(HostNames(pc.path()), ElementsAre("x.a3k"));
}

TEST_F(ExportTest, EmptiedDescriptionGivesAnEmptyFirstEntry) {
  TBrimvaleMain& w = StartOnDemoDisk();
  Select(kVolume);
  dialogs.ExpectSave(pc / "plain.a3k");
  // The memo is emptied but the form is still accepted. The entry has to stay in the archive with
  // zero bytes, since entry 0 is where the description is expected.
  AnswerForm(&TA3kPAKDetailsForm::btnOkay, [](TA3kPAKDetailsForm& f) { f.A3kPAKDetailsMemo->clear(); });
  w.MakeA3kArchive(w.SaveToLocal1);
  Archive a(pc / "plain.a3k");
  // The description and at least five objects, so an empty text does not cost the rest of the
  // volume.
  ASSERT_GE(a.entries.size(), 6u);
  EXPECT_EQ(a.entries[0].name, "/A3kFileInfo.txt");
  EXPECT_EQ(a.entries[0].bytes, "");
}

TEST_F(ExportTest, CancelOrProgramNodeWritesNothing) {
  TBrimvaleMain& w = StartOnDemoDisk();
  const std::string file = pc / "keep.a3k";
  testsupport::WriteHostFile(file, "not touched");
  const std::string volume = "0:5:0\\" + kVolume;
  struct Case {
    const char* label;
    // Kept as a function and called just before its own export, so the expectations of one case
    // are not in the queue while another runs.
    std::function<void()> script;
  } cases[] = {
      {"dialog cancelled", [&] { dialogs.ExpectSave(""); }},
      {"form cancelled",
       [&] {
         dialogs.ExpectSave(file);
         AnswerForm(&TA3kPAKDetailsForm::btnCancel);
       }},
      {"form closed",
       [&] {
         dialogs.ExpectSave(file);
         // Closes the form by its window and not by a button, which has to count as a refusal too.
         dialogs.ExpectModal([](QDialog& d) {
           d.close();
           return d.result();
         });
       }},
  };
  for (const Case& c : cases) {
    Select(kVolume);
    size_t from = w.LogLines().size();
    c.script();
    w.MakeA3kArchive(w.SaveToLocal1);
    EXPECT_TRUE(dialogs.Done()) << c.label;
    // The first log line is written before anything is asked, so it appears even when the user
    // cancels. ElementsAre also rules out any line after it.
    EXPECT_THAT(LogFrom(from), ElementsAre("Saving volume [ " + volume + " ] to .A3k File...")) << c.label;
    EXPECT_THAT(HostNames(pc.path()), ElementsAre("keep.a3k")) << c.label;
    EXPECT_EQ(testsupport::ReadHostFile(file), "not touched") << c.label;
  }

  vcl::TTreeNode* program = Node(kVolume)->GetFirstChild();
  ASSERT_NE(program, nullptr);
  w.VolTree->SetSelected(program);
  size_t from = w.LogLines().size();
  w.MakeA3kArchive(w.SaveToLocal1);
  // The second call runs with nothing selected at all; like the program node, it has to end before
  // any log line or dialog.
  w.VolTree->SetSelected(nullptr);
  w.MakeA3kArchive(w.SaveToLocal1);
  EXPECT_TRUE(LogFrom(from).empty());
  // The three save dialogs are those of the three cases above, so the last two calls opened none.
  EXPECT_TRUE(dialogs.Boxes().empty() && dialogs.SaveDialogs().size() == 3u);
}

// A PC disk that fills up part-way: the export raises, and the file that was there stays.
TEST_F(ExportTest, FailedExportLeavesTheOldFileAndNoTruncatedArchive) {
  TBrimvaleMain& w = StartOnDemoDisk();
  const std::string file = pc / "keep.a3k";
  testsupport::WriteHostFile(file, "the old archive");
  Select(kVolume);
  dialogs.ExpectSave(file);
  AnswerForm(&TA3kPAKDetailsForm::btnOkay);
  // By default this signal kills the process when a write passes the size limit. Ignored, it lets
  // the write fail with an error, which the export can then report.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  small.rlim_cur = 16 * 1024;  // less than the volume's objects
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(w.MakeA3kArchive(w.SaveToLocal1), vcl::EWriteError);
  // Put back straight after the export, because the limit covers every file this process writes,
  // not only the archive.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_THAT(HostNames(pc.path()), ElementsAre("keep.a3k"));
  EXPECT_EQ(testsupport::ReadHostFile(file), "the old archive");
  EXPECT_TRUE(w.isEnabled());
  EXPECT_FALSE(VolumeOperationRunning());
  EXPECT_EQ(ActivityForm, nullptr);
}

// Every PC file call of an export over an existing archive failed in turn, and the PC disk
// filled in the middle of each write: the export raises naming the file and the cause, the
// old archive stays byte for byte, and no other file is left beside it; or, where the
// failure did not matter, the archive is the one a clean export writes.
TEST_F(ExportTest, FailingPcCallsLeaveTheOldArchive) {
  if (testsupport::OnPrivateXServer()) GTEST_SKIP() << "runs on the offscreen platform only";
  // The driver is started by hand because the volume has to be on the disk before Start builds the
  // window and its tree.
  EXPECT_EQ(a3kaspiSetup(), 0);
  EXPECT_EQ(a3kVmmInitialize(), 0);
  const std::string volume = "0:5:0\\" + testsupport::Pad16("SMALL");
  EXPECT_TRUE(testsupport::MakeVolume("0:5:0", testsupport::Pad16("SMALL")));
  EXPECT_TRUE(testsupport::PutA3kFile(volume + "\\PROG\\" + testsupport::Pad16("P1"),
                                      testsupport::ProgramFileBytes("P1", {"B1"})));
  EXPECT_TRUE(testsupport::PutA3kFile(volume + "\\SBNK\\" + testsupport::Pad16("B1"), std::string(700, 'b')));
  EXPECT_TRUE(testsupport::PutA3kFile(volume + "\\SMPL\\" + testsupport::Pad16("W1"), std::string(3000, 'w')));
  TBrimvaleMain& w = Start();
  const std::string file = pc / "keep.a3k";
  const std::string old = "the old archive";
  // One complete export with its own dialog answers, so it can be repeated for every fault without
  // anything left in the queue.
  auto exporting = [&] {
    Select(testsupport::Pad16("SMALL"));
    dialogs.ExpectSave(file);
    AnswerForm(&TA3kPAKDetailsForm::btnOkay);
    w.MakeA3kArchive(w.SaveToLocal1);
  };
  // The planning run has to find an old file too, so that it makes the same calls as the runs that
  // replace one.
  testsupport::WriteHostFile(file, old);
  const std::vector<testsupport::SweepFault> plan = testsupport::PlanPcFaults(exporting);
  // Read after the planning run, so this is the archive a clean export wrote. The later byte
  // comparisons rely on two exports of the same volume giving the same file.
  const std::string clean = testsupport::ReadHostFile(file);
  ASSERT_GE(Archive(file).entries.size(), 4u) << "the clean run exports";
  // Guards against a sweep that passes because it had almost nothing to try.
  ASSERT_GT(plan.size(), 20u);
  int syncs = 0;
  // Adds 1 for each planned FileSync. The total is then the number of the last one: with two in
  // the plan, the one whose nth is 2 comes after the rename.
  for (const testsupport::SweepFault& f : plan) syncs += f.pc_call == "FileSync";
  std::string message;
  testsupport::SweepFigures figures;
  testsupport::RunFaults(
      plan,
      {[&](const testsupport::SweepFault&) {
         // Restores the starting point, because an earlier fault may have let the new archive
         // through.
         testsupport::WriteHostFile(file, old);
         message.clear();
       },
       [&](const testsupport::SweepFault&) {
         try {
           exporting();
         } catch (const vcl::Exception& e) {
           // An empty message afterwards means that the export raised nothing, and the check below
           // chooses what to expect by that.
           message = e.Message();
         }
       },
       [&](const testsupport::SweepFault& f, std::vector<std::string>&) {
         // The folder's sync comes after the rename: the new archive stands, and the error shows.
         const bool renamed = f.pc_call == "FileSync" && f.nth == syncs;
         EXPECT_TRUE(dialogs.Done());
         EXPECT_THAT(HostNames(pc.path()), ElementsAre("keep.a3k"));
         if (message.empty()) {
           EXPECT_EQ(testsupport::ReadHostFile(file), clean) << "an export that claims nothing went wrong is whole";
         } else {
           // Once the rename is done, the old bytes are gone from this name, so an error from the
           // last sync goes with the new archive. Any earlier error goes with the old one.
           EXPECT_EQ(testsupport::ReadHostFile(file), renamed ? clean : old);
           EXPECT_NE(message.find("\"" + file + "\""), std::string::npos) << message;
           // A failed write, or a fault with no call name, has to read as a full disk; the other
           // calls fail with an input/output error.
           EXPECT_NE(message.find(std::strerror(f.pc_call == "FileWrite" || f.pc_call.empty() ? ENOSPC : EIO)),
                     std::string::npos)
               << message;
         }
         EXPECT_TRUE(w.isEnabled());
         EXPECT_EQ(ActivityForm, nullptr);
         EXPECT_EQ(Harness().OpenFiles(), 0);
         EXPECT_EQ(Harness().OpenDirs(), 0);
         // Looks at the process's own open files below the PC folder, which the two harness counts
         // above do not cover.
         EXPECT_THAT(testsupport::OpenFilesBelow(pc.path()), ::testing::IsEmpty());
       }},
      figures);
  testsupport::PrintFigures("PC faults of an archive export", figures);
}

// One object that cannot be read, in the middle of its type directory. Over an existing
// archive the export leaves that file byte for byte (it may hold the only good copy of the
// object) and says so, naming the object; to a new file it writes every object that could be
// read behind the description, and names the one it lacks.
TEST_F(ExportTest, ObjectThatCannotBeReadCostsOnlyItself) {
  EXPECT_EQ(a3kaspiSetup(), 0);
  EXPECT_EQ(a3kVmmInitialize(), 0);
  const std::string volume = "0:5:0\\" + testsupport::Pad16("SMALL");
  EXPECT_TRUE(testsupport::MakeVolume("0:5:0", testsupport::Pad16("SMALL")));
  const std::string b1 = volume + "\\SBNK\\" + testsupport::Pad16("B1");
  const std::string b2 = volume + "\\SBNK\\" + testsupport::Pad16("B2");
  const std::string b3 = volume + "\\SBNK\\" + testsupport::Pad16("B3");
  // Each object has its own length and fill byte, so an entry stored under the wrong name would
  // show in its contents.
  EXPECT_TRUE(testsupport::PutA3kFile(b1, std::string(700, 'a')));
  EXPECT_TRUE(testsupport::PutA3kFile(b2, std::string(800, 'b')));
  EXPECT_TRUE(testsupport::PutA3kFile(b3, std::string(900, 'c')));
  EXPECT_TRUE(testsupport::PutA3kFile(volume + "\\SMPL\\" + testsupport::Pad16("W1"), std::string(100, 'w')));
  TBrimvaleMain& w = Start();
  // Unlike the lambda of the same name in the test before, this one only prepares: it selects,
  // queues the dialogs and arms the fault. The caller adds the closing box, which differs between
  // the two runs, and then starts the export.
  auto exporting = [&](const std::string& file) {
    Select(testsupport::Pad16("SMALL"));
    dialogs.ExpectSave(file);
    AnswerForm(&TA3kPAKDetailsForm::btnOkay);
    // B1 takes two reads, its end included; the first of B2's fails.
    ASSERT_EQ(Harness().FailCall("a3kFRead", 3, -1), 0);
    dialogs.Expect(BoxKind::Application, "Fatal Error", "Can't Open File" + b2 + " Error : i/o error", vcl::IDOK);
  };

  const std::string kept = pc / "keep.a3k";
  testsupport::WriteHostFile(kept, "the old archive");
  exporting(kept);
  const std::string left = ".A3k File [ " + kept + " ] was left as it was, since what follows could not be read: " + b2;
  // Queued after the read error's box because it appears last, once the whole volume has been gone
  // through.
  dialogs.Expect(BoxKind::Plain, "Error", left, vcl::IDOK);
  size_t from = w.LogLines().size();
  w.MakeA3kArchive(w.SaveToLocal1);
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(LogFrom(from).back(), left);
  EXPECT_EQ(testsupport::ReadHostFile(kept), "the old archive");

  const std::string fresh = pc / "new.a3k";
  exporting(fresh);
  const std::string lacks = ".A3k File [ " + fresh + " ] was written without what could not be read: " + b2;
  dialogs.Expect(BoxKind::Plain, "Error", lacks, vcl::IDOK);
  from = w.LogLines().size();
  w.MakeA3kArchive(w.SaveToLocal1);
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(LogFrom(from).back(), lacks);
  EXPECT_THAT(HostNames(pc.path()), ElementsAre("keep.a3k", "new.a3k"));
  const Archive archive(fresh);
  std::vector<std::string> names;
  for (const Entry& e : archive.entries) names.push_back(e.name);
  const std::string v = testsupport::Pad16("SMALL");
  EXPECT_THAT(names, ElementsAre("/A3kFileInfo.txt", v + "\\SBNK\\" + testsupport::Pad16("B1"),
                                 v + "\\SBNK\\" + testsupport::Pad16("B3"), v + "\\SMPL\\" + testsupport::Pad16("W1")));
  ASSERT_EQ(archive.entries.size(), 4u);
  // With B2 left out, B3 moves up to index 2 behind the description and B1. Its 900 bytes show
  // that the failed read did not disturb the object after it.
  EXPECT_EQ(archive.entries[2].bytes, std::string(900, 'c'));
  EXPECT_EQ(Harness().OpenFiles(), 0);
  EXPECT_EQ(Harness().OpenDirs(), 0);
}

TEST_F(ExportTest, CloseRequestDuringTheExportWaitsForItsEnd) {
  TBrimvaleMain& w = StartOnDemoDisk();
  w.show();
  Select(kVolume);
  dialogs.ExpectSave(pc / "busy.a3k");
  AnswerForm(&TA3kPAKDetailsForm::btnOkay);
  // Starts as true, so the test also fails if the timer never fires during the export.
  bool closed = true;
  // Fires as soon as an event loop runs. The scripted dialogs run none here, so the request
  // arrives while the transfer handles events.
  QTimer::singleShot(0, &w, [&] { closed = w.close(); });
  w.MakeA3kArchive(w.SaveToLocal1);
  EXPECT_FALSE(closed) << "not closed under the export";
  EXPECT_TRUE(dialogs.Done()) << "nor asked during it";
  EXPECT_TRUE(w.isVisible());
  // The disks are still mounted, so nothing of the shutdown has begun.
  EXPECT_EQ(Harness().CallCount("a3kUnMountAll"), 0);
  EXPECT_GE(Archive(pc / "busy.a3k").entries.size(), 6u) << "the export ended normally";

  // Queued only now, so a question asked during the export would have met an empty queue. The
  // postponed request is delivered by processEvents.
  dialogs.Expect(BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDNO);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialogs.Done()) << "the request is answered after the export";
  dialogs.Expect(BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDNO);
  EXPECT_FALSE(w.close()) << "afterwards the question is asked again";
}

// A close request during an export that ends with a box waits past that box too: the box's
// own event loop does not take it up while the export's handler still runs.
TEST_F(ExportTest, CloseRequestDuringTheExportWaitsPastItsLastBox) {
  EXPECT_EQ(a3kaspiSetup(), 0);
  EXPECT_EQ(a3kVmmInitialize(), 0);
  const std::string volume = "0:5:0\\" + testsupport::Pad16("SMALL");
  EXPECT_TRUE(testsupport::MakeVolume("0:5:0", testsupport::Pad16("SMALL")));
  const std::string bad = volume + "\\SBNK\\" + testsupport::Pad16("B1");
  EXPECT_TRUE(testsupport::PutA3kFile(bad, std::string(700, 'a')));
  TBrimvaleMain& w = Start();
  w.show();
  Select(testsupport::Pad16("SMALL"));
  const std::string file = pc / "lacking.a3k";
  dialogs.ExpectSave(file);
  AnswerForm(&TA3kPAKDetailsForm::btnOkay);
  // The very first read fails, and B1 is the only object, so the export has nothing but the
  // description to write and ends with both boxes.
  ASSERT_EQ(Harness().FailCall("a3kFRead", 1, -1), 0);
  // This kind of expectation runs the event loop while the box is up, which gives the waiting
  // close request its chance to slip through too early.
  dialogs.ExpectPumping(BoxKind::Application, "Fatal Error", "Can't Open File" + bad + " Error : i/o error",
                        vcl::IDOK);
  dialogs.ExpectPumping(BoxKind::Plain, "Error",
                        ".A3k File [ " + file + " ] was written without what could not be read: " + bad, vcl::IDOK);
  QTimer::singleShot(0, &w, [&] { w.close(); });
  w.MakeA3kArchive(w.SaveToLocal1);
  EXPECT_TRUE(dialogs.Done()) << "no question under the export's boxes";
  EXPECT_EQ(Harness().CallCount("a3kUnMountAll"), 0);

  dialogs.Expect(BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDNO);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialogs.Done()) << "the request is answered after the export";
  EXPECT_TRUE(w.isVisible());
}

// The activity window is the application's: it stays usable and on top while the transfer
// disables the main window, and it is gone afterwards.
TEST_F(ExportTest, ActivityWindowIsNotDisabledWithTheMainWindow) {
  TBrimvaleMain& w = StartOnDemoDisk();
  w.show();
  Select(kVolume);
  dialogs.ExpectSave(pc / "owned.a3k");
  AnswerForm(&TA3kPAKDetailsForm::btnOkay);
  bool seen = false;
  QTimer::singleShot(0, &w, [&] {
    auto* form = dynamic_cast<TInfoForm*>(ActivityForm);
    // A failed ASSERT leaves only the lambda. As seen is set after it, the check behind the export
    // fails as well.
    ASSERT_NE(form, nullptr);
    seen = true;
    EXPECT_FALSE(w.isEnabled()) << "the transfer disables the main window";
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->parentWidget(), nullptr);
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  });
  w.MakeA3kArchive(w.SaveToLocal1);
  EXPECT_TRUE(seen);
  // The list of top-level widgets includes hidden ones, so the window has to be destroyed and not
  // merely hidden.
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TInfoForm*>(top), nullptr);
  EXPECT_EQ(ActivityForm, nullptr);
}

TEST(DetailsForm, DesignedAndImportViews) {
  // A plain TEST has no fixture to start Qt, and a widget cannot be built before the application
  // object exists.
  testsupport::App();
  TA3kPAKDetailsForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), ".A3k Archive Text Description...");
  EXPECT_EQ(form.size(), QSize(282, 388));
  EXPECT_EQ(form.A3kPAKDetailsMemo->geometry(), QRect(8, 8, 265, 345));
  EXPECT_EQ(form.btnOkay->geometry(), QRect(16, 360, 75, 25));
  EXPECT_EQ(form.btnCancel->geometry(), QRect(192, 360, 75, 25));
  EXPECT_EQ(form.A3kPAKDetailsMemo->toPlainText().toStdString(), "\n") << "one empty line";
  EXPECT_EQ(form.btnOkay->text().toStdString(), "&Save .A3K");
  EXPECT_EQ(form.btnCancel->text().toStdString(), "&Cancel");
  EXPECT_FALSE(form.A3kPAKDetailsMemo->isReadOnly());

  // Changes the same form in place, so the checks after it show what differs from the designed
  // state: a read-only memo, its colours and the first button's text. The Cancel button keeps its
  // text.
  SetPAKDetailsImportView(form);
  EXPECT_TRUE(form.A3kPAKDetailsMemo->isReadOnly());
  EXPECT_EQ(form.A3kPAKDetailsMemo->palette().color(QPalette::Base), QColor(Qt::black));
  EXPECT_EQ(form.A3kPAKDetailsMemo->palette().color(QPalette::Text), QColor(0, 255, 255));
  EXPECT_EQ(form.btnOkay->text().toStdString(), "&Import");
  EXPECT_EQ(form.btnCancel->text().toStdString(), "&Cancel");
}

TEST_F(ExportTest, ProgramInformationGoesToTheLog) {
  TBrimvaleMain& w = StartOnDemoDisk();
  vcl::TTreeNode* program = Node(kVolume)->GetFirstChild();
  ASSERT_NE(program, nullptr);
  // The node's text carries more after " : ", so the object's name is the part before it, filled
  // up to sixteen characters. A text beginning "Kit : " would give "Kit" and thirteen blanks.
  const std::string path = "0:5:0\\" + kVolume + "\\PROG\\" + PadRight(StrBefore(program->Text(), " : "), 16);
  w.VolTree->SetSelected(program);
  dialogs.Expect(BoxKind::Simple, "Brimvale for the Yamaha A3000 Sampler", "Loading " + path, vcl::IDOK)
      .Expect(BoxKind::Simple, "Brimvale for the Yamaha A3000 Sampler", "Info logged", vcl::IDOK);
  size_t from = w.LogLines().size();
  w.Info2Click(nullptr);
  EXPECT_TRUE(dialogs.Done());
  std::vector<std::string> log = LogFrom(from);
  ASSERT_GT(log.size(), 2u) << "the program's dump follows";
  EXPECT_EQ(log[0], "Info for Program : " + program->Text());

  // A volume node logs one line and opens no box, unlike the program above.
  Select(kVolume);
  from = w.LogLines().size();
  w.Info2Click(nullptr);
  EXPECT_THAT(LogFrom(from), ElementsAre("Info for Volume : " + kVolume));

  w.SetupVolTree();
  ASSERT_GT(w.SPoolLV->Items().Count(), 0);
  from = w.LogLines().size();
  w.SPInfoClick(nullptr);
  EXPECT_TRUE(LogFrom(from).empty()) << "nothing selected";
  vcl::TListItem* item = w.SPoolLV->Items()[0];
  w.SPoolLV->SetSelected(item);
  // from is not moved forward, as the click with nothing selected added no line; the single line
  // found belongs to this click.
  w.SPInfoClick(nullptr);
  EXPECT_THAT(LogFrom(from), ElementsAre("Info for Sample type item: " + item->Caption()));
}

// ---- the fault sweep's row ------------------------------------------------------------------

namespace {

const std::string SweepVolume = testsupport::Pad16("KIT");

// A volume of a few objects, two of them longer than one read and three in one type
// directory, and on the PC an archive that the export is to replace.
void KitAndAnOldArchive(const testsupport::TempDir& pc) {
  ASSERT_TRUE(testsupport::MakeVolume("0:5:0", SweepVolume, {"PROG", "SBNK", "SMPL"}));
  const std::string v = "0:5:0\\" + SweepVolume;
  ASSERT_TRUE(testsupport::PutA3kFile(v + "\\PROG\\" + testsupport::Pad16("SET"),
                                      testsupport::ProgramFileBytes("Set", {"Kick"})));
  TA3kSBank kick(v + "\\SBNK\\" + testsupport::Pad16("Kick"));
  kick.SetWaveNames(testsupport::Pad16("Kick-L"), "");
  ASSERT_TRUE(kick.Save());
  ASSERT_TRUE(testsupport::PutA3kFile(v + "\\SMPL\\" + testsupport::Pad16("Kick-L"), std::string(1500, 'w')));
  ASSERT_TRUE(testsupport::PutA3kFile(v + "\\SMPL\\" + testsupport::Pad16("Snare-L"), std::string(1100, 's')));
  ASSERT_TRUE(testsupport::PutA3kFile(v + "\\SMPL\\" + testsupport::Pad16("Tom-L"), std::string(300, 't')));
  // Plain text and not a real archive, so ArchiveByEntries keeps it as bytes, and any change to it
  // shows.
  testsupport::WriteHostFile(pc / "kit.a3k", "the archive that was there");
}

// An archive on the PC by its entries, each under the file's key and its name, rather than
// by its bytes; a file that does not read as an archive stays as it is.
testsupport::SweepState ArchiveByEntries(const testsupport::SweepState& state) {
  testsupport::SweepState out;
  for (const auto& [key, bytes] : state) {
    // The length is tested first because size() - 4 would wrap around for a shorter key and make
    // substr throw. Directories and other files pass through unchanged.
    if (key.size() < 4 || key.substr(key.size() - 4) != ".a3k" || bytes == testsupport::DirMark) {
      out[key] = bytes;
      continue;
    }
    // TzulPak opens a file by name, so the recorded bytes have to go back to disk first. The
    // process number keeps sweeps running side by side from using the same copy.
    const std::string copy =
        std::filesystem::temp_directory_path() / ("sweep-view-" + std::to_string(getpid()) + ".a3k");
    testsupport::WriteHostFile(copy, bytes);
    try {
      TzulPak pak(copy, false, TzulPakAccess::ReadOnly);
      out[key] = "<archive " + pak.Header().GetDescription() + ">";
      for (int i = 0; i < pak.Directory().Count(); ++i) {
        vcl::TMemoryStream m;
        pak.ExtractFile(i, m);
        out[key + "/" + pak.Directory().Items(i).GetName()] = Contents(m);
      }
      pak.Destroy();
    } catch (const vcl::Exception&) {
      // Also replaces the "<archive ...>" text if the header could be read but a later entry could
      // not.
      out[key] = bytes;
    }
    std::filesystem::remove(copy);
  }
  return out;
}

// An object's entry in that view: volume, type directory and name.
std::string ArchivedObject(const std::string& key) {
  // An object's name has two backslashes, as in volume\SBNK\name, while "/A3kFileInfo.txt" has
  // none. For anything that is not an object, the result is an empty string.
  return key.find(".a3k/") != std::string::npos && std::count(key.begin(), key.end(), '\\') == 2 ? key : "";
}

bool ExportSaysNothingWentWrong(SweepContext& c) {
  c.window.MakeA3kArchive(c.window.SaveToLocal1);
  // Goes by the boxes alone: an export that ends without showing one counts as claiming success,
  // and the sweep can hold it to that.
  return c.dialogs.boxes.empty();
}

std::vector<SweepRow> ExportRows() {
  return {// Any object missing keeps the archive that was there, byte for byte.
          {"ArchiveExportOverAnExistingArchive", KitAndAnOldArchive,
           [](SweepContext& c) {
             c.dialogs.save_answer = c.pc / "kit.a3k";
             // The tree is searched again for every run, since a node belongs to the window of
             // that run.
             c.window.VolTree->SetSelected(SweepNode(c.window, SweepVolume));
           },
           [](SweepContext& c, size_t) { return ExportSaysNothingWentWrong(c); },
           {testsupport::PcKey("kit.a3k")},
           {},
           SweepPcWrites()},
          // To a new file, an object that cannot be read costs only itself.
          {"ArchiveExportToANewFile", KitAndAnOldArchive,
           [](SweepContext& c) {
             // The old kit.a3k is still in the folder under another name, so this row also has it
             // beside the new file.
             c.dialogs.save_answer = c.pc / "new.a3k";
             c.window.VolTree->SetSelected(SweepNode(c.window, SweepVolume));
           },
           [](SweepContext& c, size_t) { return ExportSaysNothingWentWrong(c); },
           {},
           {},
           SweepPcWrites(),
           ArchiveByEntries,
           ArchivedObject}};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Export, FaultSweep, ::testing::ValuesIn(ExportRows()), SweepRowName);
