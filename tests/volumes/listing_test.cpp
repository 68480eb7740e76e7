/*
 * Reads volumes back through the listing functions and checks the names or rows delivered, their
 * order, and the lines written to window.log. A test builds a volume on the fixture's disk and,
 * where the listing starts from a tree node, sets window.partition_path and adds that node under
 * the volume's name. ReadDirNames and ReadProgramNames take a path and fill a string list, while
 * the List functions fill a view of the window, which Pool flattens for one comparison. Driver
 * failures are armed through Harness() before the call they are to hit.
 */
#include <gmock/gmock.h>

#include "tests/volumes/VolumeFixture.h"

using ::testing::ElementsAre;

namespace {
// Gives one string a row, caption|image index|first subitem, so that a single ElementsAre covers
// content and order. A row without subitems ends in the bar, as in "Bank 0|4|"; asking for the
// count first keeps SubItems()[0] from being read on an empty list.
std::vector<std::string> Pool(vcl::TListView* v) {
  std::vector<std::string> out;
  for (int i = 0; i < v->Items().Count(); ++i) {
    vcl::TListItem* it = v->Items()[i];
    out.push_back(it->Caption() + "|" + std::to_string(it->ImageIndex()) + "|" +
                  (it->SubItems().Count() ? it->SubItems()[0] : std::string()));
  }
  return out;
}
}  // namespace

TEST_F(VolumeTest, ReadDirNamesSkipsExactlyTheDriversOwnNames) {
  Volume("0:5:0", Pad("V"), {});
  Volume("0:5:0", "SFSERRLOG");
  // The list starts with an entry of its own to show that a listing replaces what it is given
  // instead of adding to it.
  vcl::TStringList names{"stale"};
  ReadDirNames("0:5:0", names);
  EXPECT_THAT(names, ElementsAre("SFSERRLOG", Pad("V"))) << "the comparison is exact";
  EXPECT_TRUE(window.log.empty());

  // The directory does not exist: the names of the first listing go, the log gets the path and
  // then the driver's reason, and the cursor is back at its default on this way out too.
  ReadDirNames("0:5:0\\NOPE\\SBNK\\", names);
  EXPECT_TRUE(names.empty());
  EXPECT_THAT(window.log, ElementsAre("Unable to build item list : 0:5:0\\NOPE\\SBNK\\",
                                      " Error: no such file or directory"));
  EXPECT_EQ(vcl::GetCursor(window.Form()), vcl::crDefault);
}

// Only the driver's end of file ends a listing: a failed read is logged like a directory
// that cannot be opened, the reader is false, and the names read before it stay.
TEST_F(VolumeTest, FailedReadIsAFailedListingNotItsEnd) {
  Volume("0:5:0", Pad("A"), {});
  Volume("0:5:0", Pad("B"), {});
  vcl::TStringList names;
  EXPECT_TRUE(ReadDirNames("0:5:0", names));
  for (int32_t code : {-1, -5, 7}) {
    SCOPED_TRACE(code);
    window.log.clear();
    // The count starts when the failure is armed, so 4 hits the same read in each pass although
    // earlier listings have read as well. The three reads before it add just A to the names, and B
    // is not reached.
    ASSERT_EQ(Harness().FailCall("a3kReadDirEnt", 4, code), 0);
    EXPECT_FALSE(ReadDirNames("0:5:0", names));
    EXPECT_THAT(names, ElementsAre(Pad("A")));
    EXPECT_THAT(window.log, ElementsAre("Unable to build item list : 0:5:0", std::string(" Error: ") + a3ksfsErrorText(code)));
    // The directory must be closed on the failing path too, or each pass would leave one more
    // open.
    EXPECT_EQ(Harness().OpenDirs(), 0);
  }
  vcl::TStringList programs;
  ASSERT_EQ(Harness().FailCall("a3kReadDirEnt", 1, -1), 0);
  EXPECT_FALSE(ReadProgramNames("0:5:0\\" + Pad("A") + "\\", programs));
  // A failed open differs from a failed read: the names are emptied, although A was still in the
  // list from the last pass above.
  ASSERT_EQ(Harness().FailCall("a3kOpenDir", 1, -8), 0);
  EXPECT_FALSE(ReadDirNames("0:5:0", names));
  EXPECT_TRUE(names.empty());
}

// An object that an import is putting in place, or that it could not remove, or the record of
// a placement, never shows as the user's: 24 bytes of a mark and upper-case hex digits (12,
// or 13 for a record), nothing near it.
TEST_F(VolumeTest, TemporaryObjectsOfAnImportAreNotListed) {
  struct Case {
    std::string name;
    bool temporary;
  } cases[] = {{"~new-object~000000000001", true},  {"~old-object~00000000ABCD", true},
               {"~new-object~00000000abcd", false}, {"~new-object~0000000001", false},
               {"~new-object~00000000000G", false}, {"~own-object~000000000001", false},
               {Pad("~new-object~"), false},        {"~placement~00000000000AB", true},
               {"~placement~0000000000AB", false},  {"~placement~00000000000ab", false}};
  for (const Case& c : cases) EXPECT_EQ(IsTemporaryObjectName(c.name), c.temporary) << c.name;
  Volume("0:5:0", Pad("V"), {"SMPL"});
  for (const Case& c : cases) Put("0:5:0\\" + Pad("V") + "\\SMPL\\" + c.name, "x");
  vcl::TStringList names;
  ReadDirNames("0:5:0\\" + Pad("V") + "\\SMPL\\", names);
  // Ten objects are put and three of them are temporary, which leaves seven. The count is needed
  // because the loop below would also pass on an empty list.
  EXPECT_EQ(names.size(), 7u);
  for (const std::string& n : names) EXPECT_FALSE(IsTemporaryObjectName(n)) << n;
}

TEST_F(VolumeTest, PoolListsSamplesThenBanksEachSorted) {
  Volume("0:5:0", Pad("DRUMS"));
  for (const char* n : {"Snare", "KICK  ", "hat"}) Put("0:5:0\\" + Pad("DRUMS") + "\\SBNK\\" + n, "x");
  for (const char* n : {"Kit B", "Kit A"}) Put("0:5:0\\" + Pad("DRUMS") + "\\SBAC\\" + n, "x");
  // The listing finds the volume by partition_path and the node's text together, so the node
  // carries the padded name that the volume was made with.
  window.partition_path = "0:5:0";
  vcl::TTreeNode* node = window.VolTree()->Items().Add(nullptr, Pad("DRUMS"));
  // Name order A to Z, as the window's compare handler gives it with its flag set.
  window.SPoolLV()->OnCompare = [](vcl::TObject*, vcl::TListItem* a, vcl::TListItem* b, intptr_t, int& c) {
    // The comparison goes by bytes, so capitals come before small letters: "KICK", "Snare", "hat",
    // and "KICK" before "Kit A" because 'I' is below 'i'.
    c = a->Caption().compare(b->Caption());
  };
  ListVolumeSamples(node);
  EXPECT_THAT(Pool(window.SPoolLV()), ElementsAre("KICK  |4|Sample", "Snare|4|Sample", "hat|4|Sample"))
      << "names keep their trailing blanks";
  // The banks join the samples already in the pool and the whole pool is sorted again, so both
  // kits land between KICK and Snare. window.samples, checked below, still holds the three samples
  // alone.
  ListVolumeSampleBanks(node);
  EXPECT_THAT(Pool(window.SPoolLV()), ElementsAre("KICK  |4|Sample", "Kit A|3|Sample Bank", "Kit B|3|Sample Bank",
                                                 "Snare|4|Sample", "hat|4|Sample"));
  EXPECT_THAT(window.samples, ElementsAre("KICK  ", "Snare", "hat"));
  EXPECT_THAT(window.log, ElementsAre(Pad("DRUMS") + " Volume Sample List:", " \\ KICK  ", " \\ Snare", " \\ hat",
                                      Pad("DRUMS") + " Volume SBank List:", " \\ Kit A", " \\ Kit B"));
}

TEST_F(VolumeTest, EmptyTypeDirectoryListsAndLogsNothing) {
  Volume("0:5:0", Pad("EMPTY"));
  window.partition_path = "0:5:0";
  vcl::TTreeNode* node = window.VolTree()->Items().Add(nullptr, Pad("EMPTY"));
  int sorts = 0;
  window.SPoolLV()->OnCompare = [&](vcl::TObject*, vcl::TListItem*, vcl::TListItem*, intptr_t, int& c) {
    ++sorts;
    c = 0;
  };
  // Two rows in the wrong order are needed: with fewer, a sort would have nothing to compare and a
  // count of zero would prove nothing.
  window.SPoolLV()->Items().Add()->SetCaption("b");
  window.SPoolLV()->Items().Add()->SetCaption("a");
  // Starts the count again so that comparisons made while the two rows were added are left out.
  sorts = 0;
  ListVolumeSamples(node);
  ListVolumeSampleBanks(node);
  EXPECT_TRUE(window.log.empty());
  EXPECT_EQ(sorts, 0) << "the pool is not re-sorted";
  EXPECT_EQ(window.SPoolLV()->Items().Count(), 2) << "the listings never clear the pool";
}

TEST_F(VolumeTest, ProgramItemsListTheBanks) {
  Volume("0:5:0", Pad("KEYS"));
  std::vector<std::string> banks;
  for (int i = 0; i < 3; ++i) banks.push_back("Bank " + std::to_string(i));
  Put("0:5:0\\" + Pad("KEYS") + "\\PROG\\" + Pad("GRAND PIANO"), Program("Grand", banks));
  Put("0:5:0\\" + Pad("KEYS") + "\\PROG\\" + Pad("NONE"), Program("None", {}));
  window.partition_path = "0:5:0";
  vcl::TTreeNode* vol = window.VolTree()->Items().Add(nullptr, Pad("KEYS"));
  // The node shows the file name, " : " and the program's own name. The listing has to take the
  // part before the separator, not stop at the first blank, and gets the volume from the parent
  // node.
  vcl::TTreeNode* grand = window.VolTree()->Items().AddChild(vol, "GRAND PIANO : Grand");
  ListProgramItems(grand);
  EXPECT_THAT(Pool(window.ProgEditLV()), ElementsAre("Bank 0|4|", "Bank 1|4|", "Bank 2|4|"))
      << "a file name holding a blank is found";
  vcl::TTreeNode* none = window.VolTree()->Items().AddChild(vol, "NONE : None");
  // The three rows of the program before must go, even though this one has no bank to put in their
  // place.
  ListProgramItems(none);
  EXPECT_EQ(window.ProgEditLV()->Items().Count(), 0);

  // An unreadable program leaves the view as it was.
  window.ProgEditLV()->Items().Add()->SetCaption("kept");
  vcl::TTreeNode* gone = window.VolTree()->Items().AddChild(vol, "GONE : x");
  dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", "Could not open Valid Program File - no such file or directory",
                 vcl::IDOK)
      .Expect(vcl::BoxKind::Application, "Fatal Error", "Can't Open Program File", vcl::IDOK);
  ListProgramItems(gone);
  EXPECT_THAT(Pool(window.ProgEditLV()), ElementsAre("kept|-1|"));
}

TEST_F(VolumeTest, ProgramViewStopsAt999Banks) {
  Volume("0:5:0", Pad("BIG"));
  // One bank more than the view takes: a program of 999 would give the same count with or without
  // the limit.
  std::vector<std::string> banks(1000, "B");
  Put("0:5:0\\" + Pad("BIG") + "\\PROG\\" + Pad("HUGE"), Program("Huge", banks, 1200));
  window.partition_path = "0:5:0";
  vcl::TTreeNode* vol = window.VolTree()->Items().Add(nullptr, Pad("BIG"));
  ListProgramItems(window.VolTree()->Items().AddChild(vol, "HUGE : Huge"));
  EXPECT_EQ(window.ProgEditLV()->Items().Count(), 999);
}
