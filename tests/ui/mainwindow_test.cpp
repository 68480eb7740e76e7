/*
 * Runs the main window through start-up, failed starts, closing, logging, saving the log and its
 * menus, against a driver whose calls can be counted and made to fail. A test first arranges the
 * disk, the driver's faults and the answers to coming dialogs, then calls Start or a handler, and
 * then reads the log lines, call counts and recorded boxes. That order matters, because a fault or
 * an answer set after the action comes too late for it. The window, the dialog script and the disk
 * belong to the fixture and are shared by the steps of a test.
 */
#include <gmock/gmock.h>

#include <QApplication>
#include <filesystem>
#include <QTest>

#include "platform/vcl/Forms.h"
#include "tests/support/LockHolder.h"
#include "tests/support/FaultPlan.h"
#include "tests/support/TempDir.h"
#include "tests/ui/MainWindowFixture.h"

using ::testing::ElementsAre;
using vcl::BoxKind;

namespace {
// The expected time is fixed, so the log's clock must stand at this same moment in these tests.
// The text is made with the library's own formatting function, so the date format is not written
// out here.
const std::string kLogStart = "Log Start " + vcl::DateTimeToStr(QDateTime(QDate(2026, 12, 21), QTime(17, 30, 5)));
// Round brackets are needed: with braces the 50 would be taken as a character code and give the
// two characters "2=" instead of fifty equals signs.
const std::string kRule(50, '=');
}  // namespace

TEST_F(MainWindowTest, NormalStartLogsEachStepAndOpensOnTheExplorer) {
  TBrimvaleMain& w = Start();
  // Only the first eight lines are compared; what follows depends on the disk that is mounted. The
  // order of the lines is the order of the start-up steps.
  EXPECT_THAT(std::vector<std::string>(w.LogLines().begin(), w.LogLines().begin() + 8),
              ElementsAre("File System Activity Log.", kLogStart, kRule, "-- Brimvale v1.0b1 Started.",
                          "Found 1 SCSI Host Adapters.", "-- Initializing volume manager...",
                          "-- Initializing file system...", "-- Ready."));
  EXPECT_FALSE(w.StartFailed());
  EXPECT_TRUE(w.AcceptsFileDrops());
  EXPECT_EQ(vcl::GetCursor(&w), vcl::crDefault);
  EXPECT_TRUE(w.VolumeList && w.ProgramList && w.SampleList && w.SampleBankList);
  EXPECT_EQ(Harness().CallCount("a3kclmInitialize"), 1);
  EXPECT_EQ(Harness().CallCount("a3kpfsInitialize"), 1);

  w.show();
  // Without a window manager the window takes the focus only once it is on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(QApplication::focusWidget(), w.PartitionList);
  EXPECT_EQ(w.MainPageControl->currentWidget(), w.TSExplorerSheet);
  EXPECT_EQ(w.windowTitle().toStdString(), "Brimvale - Disk Management Software for your Yamaha A3000 Sampler...");
  EXPECT_EQ(w.size(), QSize(817, 575));
  EXPECT_EQ(w.minimumSize(), QSize(600, 480));
}

// What a crash left is put right by the start-up's mount, before the tree shows the disk;
// each window the program makes sets the driver up again, which counts as a new start.
TEST_F(MainWindowTest, EachStartPutsRightWhatACrashLeft) {
  const std::string kit = "0:5:0\\" + testsupport::Pad16("KIT") + "\\SMPL\\";
  // The first start sets up the driver, which has to be ready before a volume can be made on the
  // disk.
  Start();
  ASSERT_TRUE(testsupport::MakeVolume("0:5:0", testsupport::Pad16("KIT"), {"SMPL"}));
  for (const char* left : {"~old-object~000000000001", "~new-object~000000000002"}) {
    ASSERT_TRUE(testsupport::PutA3kFile(kit + left, "left by a crash"));
    // Closing asks for confirmation, so the answer must be queued in each round before the window
    // closes.
    dialogs.Expect(BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDYES);
    window->close();
    // The old window is destroyed before the driver is bound again, so the next Start works with a
    // new window and a newly loaded driver, as a second run would.
    window.reset();
    testsupport::BindDriverAgain();  // as the next run of the program loads it
    TBrimvaleMain& w = Start();
    const std::string removed = "Removed after a crash : [" + kit + left + "]";
    const auto& log = w.LogLines();
    // Compares positions in the log: the removal must come before the volume is listed. If the
    // removal line is absent, its position is the log's size, which is below no other position, so
    // the check fails.
    EXPECT_LT(std::find(log.begin(), log.end(), removed) - log.begin(),
              std::find(log.begin(), log.end(), "Volume: [" + testsupport::Pad16("KIT") + "] ") - log.begin());
    EXPECT_EQ(testsupport::GetA3kFile(kit + left), "<missing>");
  }
}

TEST_F(MainWindowTest, FailedScsiSetupLeavesTheWindowWithoutMountOrDrops) {
  // The first setup call is made to return -1, which the driver words as "i/o error". The fault
  // must be in place before Start, which makes that call.
  ASSERT_EQ(Harness().FailCall("a3kaspiSetup", 1, -1), 0);
  dialogs.Expect(BoxKind::MessageDialog, "Error", "ERROR: Cannot access A3k SCSI disks - i/o error", vcl::IDOK);
  TBrimvaleMain& w = Start();
  // The log's three heading lines are skipped. The comparison covers everything after them, so it
  // also proves that nothing was logged after the failure.
  EXPECT_THAT(LogFrom(3), ElementsAre("-- Brimvale v1.0b1 Started.", "ASPI Init failed", "i/o error"));
  EXPECT_EQ(vcl::GetCursor(&w), vcl::crDefault);
  EXPECT_FALSE(w.AcceptsFileDrops());
  EXPECT_TRUE(w.VolumeList && w.ProgramList && w.SampleList && w.SampleBankList) << "a rescan finds its lists";
  EXPECT_EQ(w.PartitionList->count(), 0);
  // Neither of these calls may happen: start-up stops at the failed setup and does not go on to
  // the volume manager or the adapter count.
  EXPECT_EQ(Harness().CallCount("a3kVmmInitialize"), 0);
  EXPECT_EQ(Harness().CallCount("a3kNumAdapters"), 0);
}

TEST_F(MainWindowTest, SecondProgramOnOneDiskIsToldAtStartWhyItsWindowIsEmpty) {
  // The holder takes the same disk root, and its reply is awaited before Start. Otherwise the
  // window might get the disk first and the test would prove nothing.
  testsupport::LockHolder first(disk.Root());
  ASSERT_EQ(first.Reply(), "no error");
  dialogs.Expect(BoxKind::MessageDialog, "Error",
                 "ERROR: Cannot access A3k SCSI disks - disk in use by another program", vcl::IDOK);
  TBrimvaleMain& w = Start();
  ASSERT_EQ(dialogs.Boxes().size(), 1u) << "told at start, before the window is shown";
  EXPECT_EQ(dialogs.Boxes()[0].icon, vcl::BoxRecord::Error);
  EXPECT_THAT(LogFrom(3),
              ElementsAre("-- Brimvale v1.0b1 Started.", "ASPI Init failed", "disk in use by another program"));
  EXPECT_FALSE(w.AcceptsFileDrops());
  EXPECT_EQ(w.PartitionList->count(), 0);
  EXPECT_EQ(Harness().CallCount("a3kMountAll"), 0);
  // The holder is asked once more after the refused start, which shows that the failed attempt did
  // not take the lock away from it.
  EXPECT_EQ(first.Say("setup"), "no error") << "the first program keeps its disk";
}

TEST_F(MainWindowTest, DiskRootThatCannotBeWrittenOpensLikeAnyOther) {
  // Not every file system lets a directory be made immutable; where it cannot be done the test is
  // skipped, since a writable root would pass without testing anything.
  testsupport::ImmutableDir read_only(disk.Root());
  if (!read_only.Set()) GTEST_SKIP() << "no immutable directories on this file system";
  TBrimvaleMain& w = Start();
  EXPECT_TRUE(dialogs.Boxes().empty());
  EXPECT_THAT(std::vector<std::string>(w.LogLines().begin() + 3, w.LogLines().begin() + 7),
              ElementsAre("-- Brimvale v1.0b1 Started.", "Found 1 SCSI Host Adapters.",
                          "-- Initializing volume manager...", "-- Initializing file system..."));
  ASSERT_EQ(w.PartitionList->count(), 1);
  EXPECT_EQ(w.PartitionList->itemText(0).toStdString(), "0:5:0 A3000 DISK");
  EXPECT_TRUE(w.AcceptsFileDrops());
}

TEST_F(MainWindowTest, FailedVolumeManagerLogsTheDriversText) {
  ASSERT_EQ(Harness().FailCall("a3kVmmInitialize", 1, -7), 0);
  TBrimvaleMain& w = Start();
  // The driver's text for -7 is the last line of the log. Unlike a failed SCSI setup, this failure
  // queues no box and leaves the window accepting file drops, but the later start-up steps do not
  // run.
  EXPECT_THAT(LogFrom(4), ElementsAre("Found 1 SCSI Host Adapters.", "-- Initializing volume manager...", "disk full"));
  EXPECT_TRUE(w.AcceptsFileDrops());
  EXPECT_EQ(Harness().CallCount("a3kclmInitialize"), 0);
  EXPECT_EQ(Harness().CallCount("a3kMountAll"), 0);
}

TEST_F(MainWindowTest, ClosingAsksOnceAndShutsTheDriverDown) {
  TBrimvaleMain& w = Start();
  w.show();
  dialogs.Expect(BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDNO);
  // A refused close returns false and must leave everything in use: the window visible, the lists
  // alive and the disks mounted.
  EXPECT_FALSE(w.close()) << "No keeps the window";
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.VolumeList && w.SampleBankList);
  EXPECT_EQ(Harness().CallCount("a3kUnMountAll"), 0);
  // The entry point must be bound at this stage, or finding it null after the exit would say
  // nothing about unloading.
  ASSERT_NE(a3kFOpen, nullptr);

  dialogs.Expect(BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDYES);
  w.ExitOptionClick(w.ExitOption);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(Harness().CallCount("a3kUnMountAll"), 1);
  EXPECT_EQ(Harness().CallCount("a3kaspiQuit"), 1);
  EXPECT_EQ(DriverHandle, nullptr) << "the library is unloaded";
  EXPECT_EQ(a3kFOpen, nullptr);
  // This flag stays true after the library is unloaded, so it cannot tell whether the driver can
  // be called now; the handle can.
  EXPECT_TRUE(DriverLoaded);
  EXPECT_FALSE(w.VolumeList || w.ProgramList || w.SampleList || w.SampleBankList) << "the lists are freed";
  // Two closings, two boxes: leaving through the menu asks one question, not one in the handler
  // and another in the close event.
  EXPECT_EQ(dialogs.Boxes().size(), 2u);
  EXPECT_EQ(dialogs.Boxes()[1].icon, vcl::BoxRecord::Question);
}

TEST_F(MainWindowTest, LogRestartsAtOneThousandLines) {
  TBrimvaleMain& w = Start();
  while (w.LogLines().size() < 999) w.SystemLog("filler");
  // Brings the log from 999 to exactly 1000 lines, which it may still hold. The next message
  // clears it, writes the three heading lines again and then itself, which makes the 4 lines
  // expected below, both in the list and in the memo.
  w.SystemLog("line 1000");
  ASSERT_EQ(w.LogLines().size(), 1000u);
  EXPECT_EQ(w.LogLines().back(), "line 1000");
  w.SystemLog("after");
  EXPECT_THAT(w.LogLines(), ElementsAre("File System Activity Log.", kLogStart, kRule, "after"));
  EXPECT_EQ(w.FileSystemLogMemo->document()->blockCount(), 4);
  w.SystemLog("");
  EXPECT_EQ(w.LogLines().back(), "") << "an empty message is an empty line";
}

TEST_F(MainWindowTest, LoggingOffDropsMessages) {
  TBrimvaleMain& w = Start();
  EXPECT_TRUE(w.ShouldLog->isChecked());
  EXPECT_TRUE(w.SaveLog->isEnabled() && w.ResetLog->isEnabled());
  w.ShouldLog->click();
  // Switching logging off replaces the whole log with this one line, and the memo shows the same.
  EXPECT_THAT(w.LogLines(), ElementsAre("Logging disabled."));
  EXPECT_EQ(w.FileSystemLogMemo->toPlainText().toStdString(), "Logging disabled.");
  EXPECT_FALSE(w.SaveLog->isEnabled() || w.ResetLog->isEnabled());
  w.SystemLog("dropped");
  w.ResetLogText();
  EXPECT_TRUE(w.LogLines().empty()) << "with logging off only the clearing has an effect";
  w.ShouldLog->click();
  // Switching it on again starts a new log with its heading; the message dropped in between does
  // not return.
  EXPECT_THAT(w.LogLines(), ElementsAre("File System Activity Log.", kLogStart, kRule));
  EXPECT_TRUE(w.SaveLog->isEnabled() && w.ResetLog->isEnabled());
}

TEST_F(MainWindowTest, SaveLogWritesTheLinesWithCrLf) {
  TBrimvaleMain& w = Start();
  w.ResetLogText();
  // The hex escape ends at the space. A hexadecimal digit directly after it would be read as part
  // of the escape.
  w.SystemLog("caf\xE9 0:5:0\\VOL");  // a disk name in Latin-1
  const std::string chosen = disk.Dir() / "mylog";
  // The old file is longer than the new log, so a save that did not cut it off would leave a tail
  // and fail the comparison.
  testsupport::WriteHostFile(chosen + ".txt", "old contents that are longer than the log itself, by far, really");
  // Three answers for three saves: a name without extension, which gets ".txt"; an empty name,
  // which means the dialog was cancelled; and a name that already has its extension.
  dialogs.ExpectSave(chosen).ExpectSave("").ExpectSave(disk.Dir() / "second.txt");
  w.SaveLog->click();
  EXPECT_EQ(testsupport::ReadHostFile(chosen + ".txt"),
            "File System Activity Log.\r\n" + kLogStart + "\r\n" + kRule + "\r\ncaf\xE9 0:5:0\\VOL\r\n")
      << "the default extension is added and the old file replaced without a question";
  w.SaveLog->click();  // cancelled: nothing written
  w.SaveLogFile();
  EXPECT_TRUE(std::filesystem::exists(disk.Dir() / "second.txt"));
  ASSERT_EQ(dialogs.SaveDialogs().size(), 3u);
  for (const vcl::TSaveDialog& d : dialogs.SaveDialogs()) {
    EXPECT_EQ(d.Title, "Save Log File");
    EXPECT_EQ(d.FileName, "a3kfslog.txt") << "proposed every time";
    EXPECT_EQ(d.DefaultExt, "txt");
    EXPECT_EQ(d.Filter, "Text files (*.txt)|*.TXT");
    EXPECT_FALSE(d.Options & vcl::ofOverwritePrompt);
  }
  EXPECT_TRUE(dialogs.Boxes().empty());
  EXPECT_EQ(w.FileSystemLogMemo->toPlainText().toStdString().substr(0, 25), "File System Activity Log.");
  // The file keeps the single byte E9 of the disk name, while the memo must show the character
  // itself, written here in UTF-8 as C3 A9.
  EXPECT_NE(w.FileSystemLogMemo->toPlainText().indexOf(QString::fromUtf8("caf\xC3\xA9")), -1)
      << "a Latin-1 name shows as its characters";
}

TEST_F(MainWindowTest, SaveLogFailureReachesTheDefaultHandler) {
  TBrimvaleMain& w = Start();
  const std::string bad = disk.Dir() / "no/such/dir/log.txt";
  // The folders on the path do not exist, so creating the file fails. The box is of the
  // application's own kind, which marks an error that no handler of the window dealt with, and its
  // text ends with the system's wording.
  dialogs.ExpectSave(bad).Expect(BoxKind::Application, "Brimvale for the Yamaha A3000 Sampler",
                                 "Cannot create file \"" + bad + "\". No such file or directory.", vcl::IDOK);
  w.SaveLog->click();
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].icon, vcl::BoxRecord::Error);
}

// Every PC file call of a log save over an existing log failed in turn, and the disk filled
// in the middle of its write: the default handler shows the error naming the file and the
// cause, and the old log stays byte for byte with nothing beside it; only where the folder's
// sync fails after the rename the new log stands, and the error still shows.
TEST_F(MainWindowTest, FailingPcCallsLeaveTheOldLog) {
  if (testsupport::OnPrivateXServer()) GTEST_SKIP() << "runs on the offscreen platform only";
  TBrimvaleMain& w = Start();
  testsupport::TempDir pc;
  const std::string file = pc / "a3kfslog.txt";
  const std::string old = "an older log\r\n";
  testsupport::WriteHostFile(file, old);
  // The save runs once without faults here, and the calls it makes become the plan of faults. Its
  // dialog answer is queued inside the function because each run uses one up.
  const std::vector<testsupport::SweepFault> plan = testsupport::PlanPcFaults([&] {
    dialogs.ExpectSave(file);
    w.SaveLog->click();
  });
  // The saved log must differ from the old one, or the sweep could not tell a kept file from a
  // replaced one.
  ASSERT_NE(testsupport::ReadHostFile(file), old) << "the clean run saves";
  ASSERT_EQ(dialogs.Boxes().size(), 0u);
  const std::string saved = testsupport::ReadHostFile(file);
  int syncs = 0;
  for (const testsupport::SweepFault& f : plan) syncs += f.pc_call == "FileSync";
  // The check after each fault relies on this count: the second sync is the folder's, made after
  // the rename. A save with more or fewer syncs needs that rule looked at again.
  ASSERT_EQ(syncs, 2) << "the new file, then its folder";
  size_t boxes = 0;
  testsupport::SweepFigures figures;
  testsupport::RunFaults(
      plan,
      {[&](const testsupport::SweepFault& f) {
         // Each fault starts from the old log again, since the run before it may have left the new
         // one.
         testsupport::WriteHostFile(file, old);
         boxes = dialogs.Boxes().size();
         // An empty call name stands for the disk filling up. It shares the text and the ENOSPC
         // error of a failed write; the other calls fail with EIO.
         const bool writing = f.pc_call == "FileWrite" || f.pc_call.empty();
         // Chooses the verb of the error text. A failed FileSync is worded like a write, as
         // "Cannot write to file", but with the text for EIO; calls other than write, sync and
         // close are reported as a failed create.
         const std::string what =
             writing || f.pc_call == "FileSync" ? "write to" : f.pc_call == "FileClose" ? "close" : "create";
         dialogs.ExpectSave(file).Expect(BoxKind::Application, "Brimvale for the Yamaha A3000 Sampler",
                                         "Cannot " + what + " file \"" + file + "\". " +
                                             std::strerror(writing ? ENOSPC : EIO) + ".",
                                         vcl::IDOK);
       },
       [&](const testsupport::SweepFault&) { w.SaveLog->click(); },
       [&](const testsupport::SweepFault& f, std::vector<std::string>&) {
         EXPECT_TRUE(dialogs.Done());
         EXPECT_EQ(dialogs.Boxes().size(), boxes + 1);
         // Just one fault leaves the new log: FileSync with nth = 2, where the rename is already
         // done. A fault in the first sync, nth = 1, must still leave the old log.
         EXPECT_EQ(testsupport::ReadHostFile(file), f.pc_call == "FileSync" && f.nth == syncs ? saved : old);
         EXPECT_EQ(testsupport::HostTree(pc.path()).size(), 1u) << "nothing beside the log";
         // A failed save must also have closed its files, the new one and the folder alike.
         EXPECT_THAT(testsupport::OpenFilesBelow(pc.path()), ::testing::IsEmpty());
       }},
      figures);
  testsupport::PrintFigures("PC faults of a log save", figures);
}

TEST_F(MainWindowTest, MenusAndHelpLinks) {
  TBrimvaleMain& w = Start();
  struct Item {
    QAction* action;
    const char* caption;
  } items[] = {
      {w.RescanSCSIBus, "&Rescan SCSI Bus"}, {w.ExitOption, "E&xit"},
      {w.AboutBrimvale, "&About Brimvale"}, {w.Velmora, "&Velmora"},
      {w.Upgrade, "Check for &Upgrade"},    {w.OnlineHelp1, "&Online Help"},
      {w.FreeSampleLibrary1, "Free &Sample Library"},
  };
  for (const Item& i : items) EXPECT_EQ(i.action->text().toStdString(), i.caption);
  EXPECT_EQ(w.File1->title().toStdString(), "&File");
  EXPECT_EQ(w.Help1->title().toStdString(), "&Help");

  w.Velmora->trigger();
  w.Upgrade->trigger();
  w.OnlineHelp1->trigger();
  w.FreeSampleLibrary1->trigger();
  // The addresses are recorded instead of being opened, in the order of the four triggers above.
  EXPECT_THAT(system.opened, ElementsAre("https://velmora.example/",
                                         "https://brimvale.example/products/brimvale/version.html",
                                         "https://brimvale.example/products/brimvale/documentation/",
                                         "https://sample-library.example/"));
  // The program view's modes exist in the menu but are all disabled.
  for (QAction* a : w.PEViewModeMenu->actions()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(MainWindowTest, FeatureMissingNotices) {
  TBrimvaleMain& w = Start();
  // These handlers share one signature, so the loop can call them through member pointers. A
  // handler that gains a real function has to leave this table, since its notice would no longer
  // appear.
  void (TBrimvaleMain::*handlers[])(QObject*) = {
      &TBrimvaleMain::MVPluginsButtonClick, &TBrimvaleMain::InfoClick,     &TBrimvaleMain::EjectMediaClick,
      &TBrimvaleMain::PrintCatalogClick,    &TBrimvaleMain::CutClick,      &TBrimvaleMain::CopyClick,
      &TBrimvaleMain::PasteClick,           &TBrimvaleMain::SortClick,     &TBrimvaleMain::PropertiesClick,
      &TBrimvaleMain::PluginsClick,         &TBrimvaleMain::HelpTopicsClick, &TBrimvaleMain::MailOrvaskLogClick,
  };
  for (auto h : handlers) {
    // One answer is queued for each call, so a handler without its notice leaves an answer over.
    dialogs.Expect(BoxKind::Plain, "Feature missing", "This Feature is not currently enabled.", vcl::IDOK);
    (w.*h)(&w);
    EXPECT_EQ(dialogs.Boxes().back().icon, vcl::BoxRecord::NoIcon);
  }
}
