/*
 * Checks mounting and rescanning: how the driver's partitions become the entries of the partition
 * list, how the first usable one is selected, and how its volumes and programs become the tree. A
 * rescan unmounts first and then takes the same road as a mount, so a failure at either step must
 * leave the earlier views standing. The tests read the results from the window's log, list, tree
 * and recorded activity, and from the global PartitionCount.
 */
#include <gmock/gmock.h>

#include "tests/volumes/VolumeFixture.h"

using ::testing::ElementsAre;

namespace {
std::vector<std::string> Items(QComboBox* c) {
  std::vector<std::string> out;
  for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
  return out;
}
// Walks the nodes in display order, children right after their parent, and indents by two blanks a
// level, so the flat list also shows which volume a program hangs under.
std::vector<std::string> Tree(vcl::TTreeView* t) {
  std::vector<std::string> out;
  for (vcl::TTreeNode* n = t->Items().GetFirstNode(); n; n = n->GetNext())
    out.push_back(std::string(n->Level() * 2, ' ') + n->Text());
  return out;
}
}  // namespace

TEST_F(VolumeTest, MountsTwoPartitionsAndBuildsTheFirstOnesTree) {
  ASSERT_EQ(Harness().MakePartition("0:6:0", "SECOND"), 0);
  Volume("0:5:0", Pad("VOL B"));
  // In byte order "VOL B" would come first, since V (0x56) is less than v (0x76). The lower-case
  // name, made second, shows that neither byte order nor order of creation decides.
  Volume("0:5:0", Pad("vol a"));
  // This volume must not show up in the log or the tree, because just the selected partition is
  // read.
  Volume("0:6:0", Pad("ELSEWHERE"));
  Put("0:5:0\\" + Pad("VOL B") + "\\PROG\\" + Pad("PIANO 1"), Program("Piano", {"BANK ONE"}));
  Put("0:5:0\\" + Pad("VOL B") + "\\PROG\\" + Pad("ABC"), Program("Strings", {}));
  MountAllPartitions();
  EXPECT_THAT(window.log, ElementsAre("-- Mounting ...", "2 partitions mounted...", "0=0:5:0 A3000 DISK",
                                      "1=0:6:0 SECOND", "Volume: [" + Pad("vol a") + "] ",
                                      "Volume: [" + Pad("VOL B") + "] ", "-- Ready."));
  EXPECT_THAT(Items(window.PartitionList()), ElementsAre("0:5:0 A3000 DISK", "0:6:0 SECOND"));
  EXPECT_EQ(window.PartitionList()->currentIndex(), 0);
  EXPECT_EQ(window.partition_path, "0:5:0");
  EXPECT_EQ(PartitionCount, 2);
  EXPECT_THAT(Tree(window.VolTree()), ElementsAre(Pad("vol a"), Pad("VOL B"), "  ABC : Strings", "  PIANO 1 : Piano"))
      << "volumes case-insensitively, programs by their whole text";
  vcl::TTreeNode* first = window.VolTree()->Items().GetFirstNode();
  EXPECT_EQ(first->ImageIndex(), 1);
  EXPECT_EQ(first->SelectedIndex(), 5);
  EXPECT_EQ(first->getNextSibling()->GetFirstChild()->ImageIndex(), 2);
  EXPECT_EQ(first->getNextSibling()->GetFirstChild()->SelectedIndex(), 6);
  EXPECT_EQ(window.VolTree()->Selected(), first) << "the node in the first row";
  ASSERT_EQ(window.activities.size(), 1u);
  const RecordedActivity& a = *window.activities[0];
  EXPECT_EQ(a.caption, "Mounting all SFS partitions...");
  EXPECT_TRUE(a.shown && a.closed);
  // Mounting starts with 50, and the two partitions share the other 50, which gives 25 for the
  // last one.
  EXPECT_EQ(a.progress.front(), std::make_pair(std::string("Mounting all SFS partitions..."), 50));
  EXPECT_EQ(a.progress.back(), std::make_pair(std::string("0:6:0 SECOND"), 25));
}

TEST_F(VolumeTest, NoDiskGivesThePlaceholderItem) {
  Harness().Reset();
  testsupport::TempDir empty;
  // The root points to a directory that does not exist. It has to be set before the driver is
  // started again below, so that the driver starts without a disk.
  testsupport::ScopedEnv root("ZENTRIO_DISK", empty / "none");
  a3kaspiSetup();
  a3kVmmInitialize();
  MountAllPartitions();
  EXPECT_THAT(Items(window.PartitionList()), ElementsAre("<insert a3k disk>"));
  // The path is the item's text up to the first blank, as "0:5:0" is for "0:5:0 A3000 DISK", so
  // the placeholder yields this fragment.
  EXPECT_EQ(window.partition_path, "<insert");
  EXPECT_EQ(window.VolTree()->Items().Count(), 0);
  EXPECT_EQ(window.log[1], "0 partitions mounted...");
}

TEST_F(VolumeTest, PartitionWithoutPathIsLeftOut) {
  ASSERT_EQ(Harness().MakePartition("0:6:0", "SECOND"), 0);
  ASSERT_EQ(Harness().FailCall("a3kgetVolPath", 1, -1), 0);
  MountAllPartitions();
  EXPECT_THAT(Items(window.PartitionList()), ElementsAre("0:6:0 SECOND"));
  EXPECT_EQ(window.partition_path, "0:6:0");
  // The remaining partition does not move up to number 0 in the log, although it is now the first
  // item of the list.
  EXPECT_THAT(window.log, ::testing::Contains("0=0:6:0 SECOND").Times(0));

  // Both faults are armed together and counted from here, so they hit the two partitions of the
  // next mount.
  ASSERT_EQ(Harness().FailCall("a3kgetVolPath", 1, -1), 0);
  ASSERT_EQ(Harness().FailCall("a3kgetVolPath", 2, -1), 0);
  MountAllPartitions();
  // Partitions were mounted but none gave a path, so the list stays empty and does not get the
  // placeholder of a missing disk.
  EXPECT_EQ(window.PartitionList()->count(), 0);
  EXPECT_EQ(window.partition_path, "") << "nothing selected when every partition fails";
}

TEST_F(VolumeTest, FailedMountAndUnmountLeaveTheViews) {
  Volume("0:5:0", Pad("KEEP"));
  MountAllPartitions();
  window.log.clear();
  ASSERT_EQ(Harness().FailCall("a3kMountAll", 1, -7), 0);
  RescanPartitions();
  // The unmount has already succeeded when the mount fails, yet the list, the tree and the count
  // keep their old contents.
  EXPECT_THAT(window.log, ElementsAre("-- Rescan.", "-- Mounting ...", "Error Mounting partitions: disk full", "-- Ready."));
  EXPECT_THAT(Items(window.PartitionList()), ElementsAre("0:5:0 A3000 DISK"));
  EXPECT_EQ(window.VolTree()->Items().Count(), 1);
  EXPECT_EQ(PartitionCount, 1);

  window.log.clear();
  ASSERT_EQ(Harness().FailCall("a3kUnMountAll", 1, -1), 0);
  RescanPartitions();
  EXPECT_THAT(window.log, ElementsAre("-- Rescan.", "Error unmounting partitions: i/o error"));
  EXPECT_EQ(window.VolTree()->Items().Count(), 1);
  // The count is a running total, so a mount in this second rescan would have made it 5.
  EXPECT_EQ(Harness().CallCount("a3kMountAll"), 4) << "no mount after the failed unmount";
  EXPECT_EQ(vcl::GetCursor(window.Form()), vcl::crDefault);
}

TEST_F(VolumeTest, ManyPartitionsKeepTheGaugeAtFifty) {
  // These 51 and the fixture's own partition make 52. A share of 50 / 52 is 0 in whole numbers, so
  // the gauge stays at its starting 50.
  for (int i = 1; i <= 51; ++i) ASSERT_EQ(Harness().MakePartition(("1:" + std::to_string(i) + ":0").c_str(), "P"), 0);
  MountAllPartitions();
  EXPECT_EQ(PartitionCount, 52);
  EXPECT_EQ(window.PartitionList()->count(), 52);
  EXPECT_EQ(window.activities[0]->gauge, 50);
}

TEST_F(VolumeTest, RescanSelectsTheFirstPartitionAndEmptiesThePool) {
  ASSERT_EQ(Harness().MakePartition("0:6:0", "SECOND"), 0);
  Volume("0:6:0", Pad("OTHER"), {"SBNK"});
  MountAllPartitions();
  // The second partition is made the current one, so the checks below can tell a return to the
  // first from a selection that was simply kept.
  window.PartitionList()->setCurrentIndex(1);
  window.partition_path = "0:6:0";
  window.SPoolLV()->Items().Add()->SetCaption("left over");
  RescanPartitions();
  EXPECT_EQ(window.partition_path, "0:5:0");
  EXPECT_EQ(window.PartitionList()->currentIndex(), 0);
  EXPECT_EQ(window.SPoolLV()->Items().Count(), 0);
}

TEST_F(VolumeTest, TreeLeavesOutUnreadablePrograms) {
  // Without a PROG directory the program listing fails and is logged, but the volume keeps its
  // node.
  Volume("0:5:0", Pad("NO PROGRAMS"), {"SBNK"});
  Volume("0:5:0", Pad("WITH"));
  Put("0:5:0\\" + Pad("WITH") + "\\PROG\\" + Pad("BAD"), Program("Bad", {}));
  Put("0:5:0\\" + Pad("WITH") + "\\PROG\\" + Pad("GOOD"), Program("Good", {}));
  ASSERT_EQ(Harness().FailCall("a3kFOpen", 1, -1), 0);  // BAD comes first in the directory
  dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", "Could not open Valid Program File - i/o error", vcl::IDOK)
      .Expect(vcl::BoxKind::Application, "Fatal Error", "Can't Open Program File", vcl::IDOK);
  MountAllPartitions();
  EXPECT_THAT(Tree(window.VolTree()), ElementsAre(Pad("NO PROGRAMS"), Pad("WITH"), "  GOOD : Good"));
  EXPECT_THAT(window.log, ::testing::Contains("Unable to build item list : 0:5:0\\" + Pad("NO PROGRAMS") + "\\PROG\\"));
}
