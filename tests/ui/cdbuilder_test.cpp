// The CD builder page: collecting volumes in its list, the transfer dialog's checks, and a
// whole staging of the demo disk checked against the disk.
#include <gmock/gmock.h>

#include <QTest>
#include <QTimer>
#include <filesystem>

#include "disk/brimvaleutils.h"
#include "tests/support/TempDir.h"
#include "tests/support/WidgetEvents.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/HETreeView.h"
#include "ui/Vol2CDTransfer.h"
#include "volumes/a3kfsfunctions.h"

using ::testing::ElementsAre;
using testsupport::Pad16;
using testsupport::ReadHostFile;

namespace {


// The length is given explicitly, so NUL bytes inside the record stay in the string. Expected
// index files are built by joining such records and comparing them with the whole file. The bytes
// come from the program's own CDIndexRecord, so these tests check names, numbers and order, not
// the record layout independently.
std::string Record(const std::string& name, const std::string& dos) {
  CDIndexRecord r(name, dos);
  return std::string(reinterpret_cast<const char*>(r.Bytes()), CDIndexRecord::kSize);
}

// At least three digits, zero-filled: 1 gives "F001", 12 gives "F012", and 1000 would give
// "F1000". The buffer has room for the 20 digits of the largest 64-bit size_t.
std::string Dos(size_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "F%3.3zu", n);
  return text;
}

// The names of a directory on the disk, in the driver's order.
std::vector<std::string> DiskNames(const std::string& path) {
  // A directory that cannot be opened gives the same empty list as one without entries, so a
  // caller cannot tell the two apart.
  std::vector<std::string> names;
  int32_t h = a3kOpenDir(path.c_str(), 0);
  if (h < 0) return names;
  DirEntry e;
  // Any nonzero result ends the listing. Entries that IsSkippedDirName rejects are left out here,
  // so they take no number when the expected index is built from this list.
  while (a3kReadDirEnt(h, &e) == 0)
    if (std::string n = DirEntryName(e); !IsSkippedDirName(n)) names.push_back(n);
  // The fixture's destructor counts the driver's open directories, so a handle left open here
  // would fail the test.
  a3kCloseDir(h);
  return names;
}

// Eleven blanks follow ALPHA to fill 16 characters. The list captions have exactly this form,
// partition path, backslash and padded name, so the constant serves both as a driver path and as
// an expected caption.
const std::string kAlpha = "0:5:0\\" + Pad16("ALPHA");

// The window's handlers are mostly called directly, with the drag source as an argument, so no
// mouse movement is needed. Each test gets a new disk, clock, dialog script and PC directory.
class CDBuilderTest : public MainWindowTest {
 protected:
  testsupport::TempDir pc;

  // This body runs before the window in the base class is destroyed, so it counts what the
  // operations left open while the window still stands. A failure here is charged to the test that
  // has just run.
  ~CDBuilderTest() override {
    EXPECT_EQ(Harness().OpenFiles(), 0);
    EXPECT_EQ(Harness().OpenDirs(), 0);
  }

  // Two volumes (ALPHA holding a program) and a second partition with its own ALPHA.
  TBrimvaleMain& StartOnDisk() {
    // The disk is set up and filled through the driver before the window is made, so the window
    // finds the volumes when it starts. The checks are EXPECT because ASSERT needs a function that
    // returns void.
    EXPECT_EQ(a3kaspiSetup(), 0);
    EXPECT_EQ(a3kVmmInitialize(), 0);
    // The partition must exist before MakeVolume can put a volume on it.
    EXPECT_EQ(Harness().MakePartition("0:6:0", "SECOND"), 0);
    EXPECT_TRUE(testsupport::MakeVolume("0:5:0", Pad16("ALPHA")));
    EXPECT_TRUE(testsupport::MakeVolume("0:5:0", Pad16("BETA")));
    EXPECT_TRUE(testsupport::MakeVolume("0:6:0", Pad16("ALPHA")));
    // This program is what gives the ALPHA node a child in the tree. BETA stays empty, which the
    // staging tests use to see that an empty type gets no directory.
    EXPECT_TRUE(testsupport::PutA3kFile(kAlpha + "\\PROG\\" + Pad16("ORCH"),
                                        testsupport::ProgramFileBytes("Orch", {"Strings"})));
    EXPECT_TRUE(testsupport::PutA3kFile(kAlpha + "\\SBNK\\" + Pad16("Bass"), std::string(2000, 'b')));
    TBrimvaleMain& w = Start();
    w.show();
    // The in-place editor is looked for among visible widgets, so the window has to be really
    // shown before a test types into the tree.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
  }
  // Node texts are padded, so callers pass Pad16 names. The first match wins. A missing node is
  // recorded as a failure but does not stop the test, which goes on with nullptr.
  vcl::TTreeNode* Node(TBrimvaleMain& w, const std::string& text) {
    for (int i = 0; i < w.VolTree->Items().Count(); ++i)
      if (w.VolTree->Items()[i]->Text() == text) return w.VolTree->Items()[i];
    ADD_FAILURE() << "no node " << text;
    return nullptr;
  }
  // The flag starts as false, so a true result means that the handler itself accepted the drag.
  static bool Accepts(TBrimvaleMain& w, vcl::TObject* source) {
    bool accept = false;
    w.Vol2CDLVDragOver(w.Vol2CDLV, source, 5, 5, vcl::dsDragMove, accept);
    return accept;
  }
  // The drop handler is told only the source control, so the volume comes from the tree's
  // selection, which must be set first. The drag-over check is not asked here.
  static void DragVolume(TBrimvaleMain& w, vcl::TTreeNode* node) {
    w.VolTree->SetSelected(node);
    w.Vol2CDLVDragDrop(w.Vol2CDLV, w.VolTree, 5, 5);
  }
};

TEST_F(CDBuilderTest, DropsListVolumesOncePerPartitionAndEnableTheTransfer) {
  TBrimvaleMain& w = StartOnDisk();
  EXPECT_FALSE(w.Vol2CDXferBtn->isEnabled());
  size_t from = w.LogLines().size();
  DragVolume(w, Node(w, Pad16("ALPHA")));
  ASSERT_THAT(Captions(w.Vol2CDLV), ElementsAre(kAlpha));
  EXPECT_EQ(w.Vol2CDLV->Items()[0]->ImageIndex(), 1);
  EXPECT_EQ(w.Vol2CDLV->Items()[0]->SubItems()[0], SizeToStr(VolumeSize(kAlpha)));
  EXPECT_THAT(LogFrom(from), ElementsAre("Vol2CD: Added Item [" + kAlpha + "]"));
  EXPECT_TRUE(w.Vol2CDXferBtn->isEnabled());

  EXPECT_FALSE(Accepts(w, w.VolTree)) << "listed already";
  // Only the caption of the listed item changes; ALPHA is still the node selected in the tree, so
  // a refusal shows that the comparison ignores case.
  w.Vol2CDLV->Items()[0]->SetCaption("0:5:0\\" + Pad16("alpha"));
  EXPECT_FALSE(Accepts(w, w.VolTree)) << "letter case ignored";
  w.VolTree->SetSelected(Node(w, Pad16("BETA")));
  EXPECT_TRUE(Accepts(w, w.VolTree));

  // The change handler is called explicitly after the index is set, and the partition path is
  // checked before the test relies on the new tree.
  w.PartitionList->setCurrentIndex(1);
  w.PartitionListChange(w.PartitionList);
  ASSERT_EQ(w.PartitionPath, "0:6:0");
  w.VolTree->SetSelected(Node(w, Pad16("ALPHA")));
  EXPECT_TRUE(Accepts(w, w.VolTree)) << "another partition's volume";
  DragVolume(w, Node(w, Pad16("ALPHA")));
  // The first item keeps the lower-case caption given above. The same volume name is listed twice
  // because the partition is part of what is compared.
  EXPECT_THAT(Captions(w.Vol2CDLV), ElementsAre("0:5:0\\" + Pad16("alpha"), "0:6:0\\" + Pad16("ALPHA")));
}

// A program node, the pool and a drag from outside are accepted; their drops add nothing
// but enable the transfer button.
TEST_F(CDBuilderTest, OtherDropsAddNothingButEnableTheTransfer) {
  TBrimvaleMain& w = StartOnDisk();
  vcl::TTreeNode* alpha = Node(w, Pad16("ALPHA"));
  // Without a child node the first case would have nothing to select, so the test stops here.
  ASSERT_TRUE(alpha && alpha->GetFirstChild());
  vcl::TDragObject outside;
  struct Case {
    const char* what;
    vcl::TObject* source;
  } cases[] = {{"program node", w.VolTree}, {"pool", w.SPoolLV}, {"outside", &outside}};
  for (const Case& c : cases) {
    // Clearing the list also disables the transfer button, so each case sees the button enabled by
    // its own drop and not by the one before.
    w.Vol2CDDeleteAllClick(w.Vol2CDDeleteAll);
    w.VolTree->SetSelected(alpha->GetFirstChild());
    EXPECT_TRUE(Accepts(w, c.source)) << c.what;
    w.Vol2CDLVDragDrop(w.Vol2CDLV, c.source, 5, 5);
    EXPECT_EQ(w.Vol2CDLV->Items().Count(), 0) << c.what;
    EXPECT_TRUE(w.Vol2CDXferBtn->isEnabled()) << c.what;
  }
}

// Unlike a drag, the menu command does not look for volumes already listed: two runs over ALPHA
// and BETA give four items.
TEST_F(CDBuilderTest, MenuAddsAllVolumesAgainAndRemovesTheFirstSelected) {
  TBrimvaleMain& w = StartOnDisk();
  size_t from = w.LogLines().size();
  w.Vol2CDAddAll->trigger();
  w.Vol2CDAddAll->trigger();
  const std::string beta = "0:5:0\\" + Pad16("BETA");
  EXPECT_THAT(Captions(w.Vol2CDLV), ElementsAre(kAlpha, beta, kAlpha, beta));
  EXPECT_THAT(LogFrom(from), ElementsAre("Vol2CD: Added Item [" + kAlpha + "]", "Vol2CD: Added Item [" + beta + "]",
                                         "Vol2CD: Added all Volumes to Vol2CD list...",
                                         "Vol2CD: Added Item [" + kAlpha + "]", "Vol2CD: Added Item [" + beta + "]",
                                         "Vol2CD: Added all Volumes to Vol2CD list..."));
  // Of the selected items 1, 2 and 3 only item 1, the first BETA, goes. ALPHA, ALPHA, BETA remain,
  // and the last two are still selected.
  for (int i : {1, 2, 3}) w.Vol2CDLV->Items()[i]->SetSelected(true);
  from = w.LogLines().size();
  w.Vol2CDDelete->trigger();
  EXPECT_THAT(Captions(w.Vol2CDLV), ElementsAre(kAlpha, kAlpha, beta));
  EXPECT_THAT(LogFrom(from), ElementsAre("Vol2CD: Removed Item [" + beta + "]"));
  EXPECT_TRUE(w.Vol2CDXferBtn->isEnabled());

  // The survivors of the removal moved up to 1 and 2 with their selection, which has to be cleared
  // to try the command with nothing selected.
  w.Vol2CDLV->Items()[1]->SetSelected(false);
  w.Vol2CDLV->Items()[2]->SetSelected(false);
  w.Vol2CDDelete->trigger();  // nothing selected
  EXPECT_EQ(w.Vol2CDLV->Items().Count(), 3);
  w.Vol2CDDeleteAll->trigger();
  EXPECT_EQ(w.Vol2CDLV->Items().Count(), 0);
  EXPECT_FALSE(w.Vol2CDXferBtn->isEnabled());
  EXPECT_EQ(w.LogLines().back(), "Vol2CD: Removed all items...");
}

// Removal leaves the button enabled while items remain, as the test above shows with three left;
// here the count reaches zero.
TEST_F(CDBuilderTest, RemovingTheLastItemDisablesTheTransfer) {
  TBrimvaleMain& w = StartOnDisk();
  DragVolume(w, Node(w, Pad16("BETA")));
  w.Vol2CDLV->Items()[0]->SetSelected(true);
  w.Vol2CDDelete->trigger();
  EXPECT_EQ(w.Vol2CDLV->Items().Count(), 0);
  EXPECT_FALSE(w.Vol2CDXferBtn->isEnabled());
}

TEST_F(CDBuilderTest, DialogStartsFromItsDefaults) {
  TVol2CDTransferDlg d;
  EXPECT_EQ(d.windowTitle().toStdString(), "CD Transfer Tool ...");
  std::string tmp = std::filesystem::temp_directory_path().string();
  // The standard library may return the directory without a final slash, while the dialog's text
  // is expected to end in one.
  if (tmp.back() != '/') tmp += '/';
  EXPECT_EQ(d.LocalDir->text().toStdString(), tmp);
  EXPECT_EQ(d.CDPartitionName->text().toStdString(), "CD:BrimvaleCD");
  // The name is staged as a 16-character, blank-padded text, so a longer one would not fit.
  EXPECT_EQ(d.CDPartitionName->maxLength(), 16);
  EXPECT_TRUE(d.TransferButton->isDefault());
  d.show();
  EXPECT_EQ(d.focusWidget(), d.LocalDir);
}

// Each refused transfer: its box, the field that gets the focus, and the dialog still open.
TEST_F(CDBuilderTest, DialogRefusesAMissingDestinationOrABlankName) {
  // The cases also fix the order of the checks. The second has a blank name too, yet the directory
  // is reported first. The third wraps an existing directory in blanks, so reaching the name check
  // shows that the blanks are trimmed.
  struct Case {
    std::string dir, name, text;
    // A pointer to member, because each case makes a new dialog and the field can only be named
    // relative to it.
    QLineEdit* TVol2CDTransferDlg::*focus;
  } cases[] = {
      {"   ", "CD:X", "You must specify a destination directory!", &TVol2CDTransferDlg::LocalDir},
      {pc / "missing", "   ", "The destination directory specified does not exist!", &TVol2CDTransferDlg::LocalDir},
      {" " + pc.path() + " ", "  ", "You must enter a name for the CD Partition ...",
       &TVol2CDTransferDlg::CDPartitionName},
  };
  for (const Case& c : cases) {
    TVol2CDTransferDlg d;
    d.show();
    d.LocalDir->setText(QString::fromStdString(c.dir));
    d.CDPartitionName->setText(QString::fromStdString(c.name));
    // The focus is put on a neutral button first, so finding it in the faulty field afterwards
    // shows that the refusal moved it there.
    d.Button1->setFocus();
    dialogs.Expect(vcl::BoxKind::Application, "Can't Transfer", c.text, vcl::IDOK);
    d.TransferButton->click();
    EXPECT_TRUE(dialogs.Done()) << c.text;
    EXPECT_TRUE(d.isVisible()) << c.text;
    EXPECT_EQ(d.ModalResult, vcl::mrNone);
    EXPECT_EQ(d.focusWidget(), d.*c.focus) << c.text;
  }
}

TEST_F(CDBuilderTest, BrowserFillsTheDestinationUnlessCancelled) {
  TVol2CDTransferDlg d;
  d.show();
  const QString before = d.LocalDir->text();
  // An empty answer stands for a cancelled folder choice.
  dialogs.ExpectFolder("");
  d.Button1->click();
  EXPECT_EQ(d.LocalDir->text(), before);
  dialogs.ExpectFolder(pc.path());
  d.Button1->click();
  EXPECT_EQ(d.LocalDir->text().toStdString(), pc.path());
  EXPECT_EQ(d.focusWidget(), d.CDPartitionName);
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(CDBuilderTest, CancelledTransferStagesNothing) {
  TBrimvaleMain& w = StartOnDisk();
  DragVolume(w, Node(w, Pad16("ALPHA")));
  size_t from = w.LogLines().size();
  dialogs.ExpectModal([](QDialog& d) {
    // The cast is to a reference, so it throws if some other dialog was opened.
    dynamic_cast<TVol2CDTransferDlg&>(d).CancelButton->click();
    return d.result();
  });
  w.Vol2CDXferBtn->click();
  EXPECT_TRUE(dialogs.Done());
  // A staging that starts logs its destination, so an unchanged log shows that none began.
  EXPECT_TRUE(LogFrom(from).empty());
}

// A volume renamed in the tree takes its builder items along: the staging stages it under its
// new name, not the volume that took the old one since. A listed volume that is gone when
// the staging reaches it is named in a box and left out of the tree.
TEST_F(CDBuilderTest, ListedVolumesFollowARenameAndAGoneOneIsReported) {
  TBrimvaleMain& w = StartOnDisk();
  // The ASSERTs inside leave only this lambda, not the test.
  auto rename = [&](const std::string& from, const std::string& to) {
    w.VolTree->SetSelected(Node(w, Pad16(from)));
    w.VolTreeItemRename->trigger();
    ASSERT_TRUE(testsupport::TypeAndEnter(w.VolTree, to)) << "no in-place editor";
    ASSERT_EQ(w.VolTree->Selected()->Text(), Pad16(to));
  };
  w.VolTree->SetSelected(Node(w, Pad16("ALPHA")));
  w.Vol2CDLVDragDrop(w.Vol2CDLV, w.VolTree, 5, 5);
  w.AddVol2CDItem(Pad16("BETA"));
  // The order matters: ALPHA must give up its name before BETA can take it. The two listed items
  // then read OMEGA and ALPHA, in their old places.
  rename("ALPHA", "OMEGA");
  rename("BETA", "ALPHA");
  const std::string omega = "0:5:0\\" + Pad16("OMEGA");
  EXPECT_THAT(Captions(w.Vol2CDLV), ElementsAre(omega, kAlpha));
  EXPECT_EQ(w.Vol2CDLV->Items()[0]->SubItems()[0], SizeToStr(VolumeSize(omega))) << "the size stays";

  // This only queues the draws and the dialog's answers; the click on the transfer button that
  // follows uses them. The first draw names the staging directory in eight hex digits, so 1 gives
  // "00000001" and each run gets a directory of its own.
  auto transfer = [&](int32_t draw) {
    system.SetDraws({draw, 0, 0});
    dialogs.ExpectModal([this](QDialog& d) {
      auto& dialog = dynamic_cast<TVol2CDTransferDlg&>(d);
      dialog.LocalDir->setText(QString::fromStdString(pc.path()));
      dialog.CDPartitionName->setText("CD:R");
      dialog.TransferButton->click();
      return d.result();
    });
  };
  transfer(1);
  w.Vol2CDXferBtn->click();
  ASSERT_TRUE(dialogs.Done());
  std::string s = pc / "00000001/";
  // Volumes are numbered in list order and the disk name takes the next number, here F003 after
  // two volumes.
  EXPECT_EQ(ReadHostFile(s + "0000"),
            Record(Pad16("OMEGA"), "F001") + Record(Pad16("ALPHA"), "F002") + Record("_DSKNAME", "F003"));
  EXPECT_EQ(ReadHostFile(s + "F001/PROG/0000"), Record(Pad16("ORCH"), "F001"));
  EXPECT_EQ(ReadHostFile(s + "F001/SBNK/F001"), std::string(2000, 'b'));
  EXPECT_FALSE(std::filesystem::exists(s + "F002/PROG")) << "the volume now named ALPHA is the empty one";

  // Renamed behind the program's back: the list still names OMEGA.
  ASSERT_EQ(a3kFRename(omega.c_str(), ("0:5:0\\" + Pad16("GONE")).c_str()), 0);
  transfer(2);
  dialogs.Expect(vcl::BoxKind::MessageDialog, "Warning",
                 "Could not stage volume [" + omega + "] - no such volume on the disk.", vcl::mrOk);
  w.Vol2CDXferBtn->click();
  ASSERT_TRUE(dialogs.Done());
  s = pc / "00000002/";
  // The missing volume uses up no number: ALPHA moves from F002 to F001 and the disk name from
  // F003 to F002.
  EXPECT_EQ(ReadHostFile(s + "0000"), Record(Pad16("ALPHA"), "F001") + Record("_DSKNAME", "F002"));
  EXPECT_EQ(ReadHostFile(s + "F002"), Pad16("CD:R"));
  EXPECT_FALSE(std::filesystem::exists(s + "F003"));
  EXPECT_NE(ReadHostFile(pc / "README.TXT").find("00000002   ["), std::string::npos);
}

// The demo disk staged whole: every index record and object file against the disk.
TEST_F(CDBuilderTest, DemoDiskIsStagedFileByFile) {
  // This test does not use StartOnDisk. ZENTRIO_DISK must name the generated disk before Start
  // makes the window, so that the window lists the demo volumes.
  testsupport::TempDir demo;
  std::string cmd = std::string(BRIMVALE_DEMODISK) + " '" + demo / "disk" + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  testsupport::ScopedEnv root("ZENTRIO_DISK", demo / "disk");
  TBrimvaleMain& w = Start();
  w.Vol2CDAddAllClick(w.Vol2CDAddAll);
  const std::vector<std::string> volumes = Captions(w.Vol2CDLV);
  ASSERT_FALSE(volumes.empty());
  size_t from = w.LogLines().size();
  // The value has a leading zero digit, so the directory name "0C0FFEE0" also checks the padding
  // to eight digits.
  system.draws = {0x0C0FFEE0, 0, 0};
  dialogs.ExpectModal([this](QDialog& d) {
    auto& dialog = dynamic_cast<TVol2CDTransferDlg&>(d);
    // The blanks around the path must be gone from the logged destination and from the README.
    dialog.LocalDir->setText(QString::fromStdString("  " + pc.path() + "  "));
    dialog.CDPartitionName->setText("CD:DEMO");
    dialog.TransferButton->click();
    return d.result();
  });
  w.Vol2CDXferBtn->click();
  ASSERT_TRUE(dialogs.Done());
  ASSERT_GT(w.LogLines().size(), from);
  EXPECT_EQ(w.LogLines()[from], "Vol2CD: Destination [" + pc.path() + "]");

  const std::string s = pc / "0C0FFEE0/";
  std::string index;
  for (size_t i = 0; i < volumes.size(); ++i) {
    SCOPED_TRACE(volumes[i]);
    // The index record carries the volume's name without its partition path. List position 0
    // becomes F001.
    index += Record(PadRight(StrAfter(volumes[i], "\\"), 16), Dos(i + 1));
    std::vector<std::string> staged_types;
    for (const char* type : TypeDirectories) {
      const std::vector<std::string> names = DiskNames(volumes[i] + "\\" + type + "\\");
      // A type directory that is empty or absent on the disk must not appear in the staging, which
      // the comparison of directory names below checks.
      if (names.empty()) continue;
      staged_types.push_back(type);
      const std::string dir = s + Dos(i + 1) + "/" + type + "/";
      std::string type_index;
      // Objects are numbered in the order the driver lists them, and each staged file must equal
      // its disk file byte for byte.
      for (size_t k = 0; k < names.size(); ++k) {
        type_index += Record(PadRight(names[k], 16), Dos(k + 1));
        EXPECT_EQ(ReadHostFile(dir + Dos(k + 1)),
                  testsupport::GetA3kFile(volumes[i] + "\\" + type + "\\" + names[k]))
            << names[k];
      }
      EXPECT_EQ(ReadHostFile(dir + "0000"), type_index) << type;
    }
    // The checks above look only at expected directories; this listing finds unexpected ones. Both
    // lists are sorted because a directory iterator promises no order.
    std::vector<std::string> on_pc;
    for (const auto& e : std::filesystem::directory_iterator(s + Dos(i + 1))) on_pc.push_back(e.path().filename());
    std::sort(on_pc.begin(), on_pc.end());
    std::sort(staged_types.begin(), staged_types.end());
    EXPECT_EQ(on_pc, staged_types);
  }
  index += Record("_DSKNAME", Dos(volumes.size() + 1));
  EXPECT_EQ(ReadHostFile(s + "0000"), index);
  EXPECT_EQ(ReadHostFile(s + Dos(volumes.size() + 1)), Pad16("CD:DEMO"));
  const std::string readme = ReadHostFile(pc / "README.TXT");
  // The terms that vary or can be read off the next check are the 8 hex digits, the 4 characters
  // up to the bracket, the 16-character name, the line ends and the path length.
  EXPECT_EQ(readme.size(), 1216u + 8 + 4 + 16 + 3 + 2 + pc.path().size() + 4 + 36);
  EXPECT_NE(readme.find("0C0FFEE0   [" + Pad16("CD:DEMO") + "]\r\n\r\n" + pc.path() + "\r\n"), std::string::npos);
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(w.isEnabled());
}

// A close request that comes while the staging runs (it lets messages through between
// files) waits for its end and is answered then.
TEST_F(CDBuilderTest, CloseRequestDuringTheStagingIsAnsweredAfterIt) {
  TBrimvaleMain& w = StartOnDisk();
  DragVolume(w, Node(w, Pad16("ALPHA")));
  system.draws = {0x00ABCDEF, 0, 0};
  // The starting values are the opposite of what is expected, so the checks below hold only if the
  // timer's code really ran.
  bool requested = false, during = false, closed = true;
  dialogs.ExpectModal([&](QDialog& d) {
    auto& dialog = dynamic_cast<TVol2CDTransferDlg&>(d);
    dialog.LocalDir->setText(QString::fromStdString(pc.path()));
    dialog.CDPartitionName->setText("CD");
    // The timer is set before the dialog is answered, but fires only when events are next
    // processed, which happens inside the staging. It refers to this test's local variables, so it
    // must fire before the test returns.
    QTimer::singleShot(0, &w, [&] {
      requested = true;
      during = VolumeOperationRunning();
      closed = w.close();
    });
    dialog.TransferButton->click();
    return d.result();
  });
  // The question is queued before the click although it is expected only later; if it were asked
  // during the staging, Done would already be true after the click.
  dialogs.Expect(vcl::BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDNO);
  w.Vol2CDXferBtn->click();

  ASSERT_TRUE(requested) << "the request came while the staging let messages through";
  EXPECT_TRUE(during);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(dialogs.Done()) << "not asked during the staging";
  EXPECT_EQ(ReadHostFile(pc / "00ABCDEF/F001/SBNK/F001"), std::string(2000, 'b')) << "the staging ran to its end";
  EXPECT_TRUE(std::filesystem::exists(pc / "README.TXT"));

  // The delayed question arrives through the event queue, so it needs this pass to appear.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialogs.Done()) << "asked once the staging had ended";
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.VolumeList) << "answered No: the driver stays";
}

}  // namespace
