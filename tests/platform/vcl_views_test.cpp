/*
 * Drives the list view, tree view, image list and text comparisons of the class library through
 * real Qt widgets. A test fills a view through its own calls, then changes it either by further
 * calls or by simulated keys and mouse presses. It runs the Qt event loop wherever work is queued,
 * and reads the result back from the view or from the Qt widget beneath it. The fixture provides
 * the application object that must exist before a widget is made. Item and node pointers taken
 * before a sort are compared after it, so the tests rely on sorting to move items rather than
 * recreate them.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTreeView>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "tests/support/WidgetEvents.h"

using namespace vcl;

namespace {

// Reads the captions in index order, so one comparison with a vector checks the order and the
// count together.
std::vector<std::string> Captions(const TListView& v) {
  std::vector<std::string> out;
  for (int i = 0; i < v.Items().Count(); ++i) out.push_back(v.Items()[i]->Caption());
  return out;
}

// A null parent stands for the top level. The walk follows siblings alone, so grandchildren do not
// appear in the result.
std::vector<std::string> Children(TTreeNode* parent, TTreeView& tree) {
  std::vector<std::string> out;
  for (TTreeNode* n = parent ? parent->GetFirstChild() : tree.Items().GetFirstNode(); n; n = n->getNextSibling())
    out.push_back(n->Text());
  return out;
}

// RGB32 carries no transparency, so a pixel read back later can be compared with the fill colour
// for equality.
QImage Filled(QColor c, int size = 16) {
  QImage img(size, size, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// The in-place editor of a view, once an edit has started.
QLineEdit* EditorOf(QWidget* view) { return view->findChild<QLineEdit*>(); }

// Confirms the editor's text with Enter; the commit arrives through the event loop.
void TypeAndEnter(QLineEdit* editor, const QString& text) {
  editor->setText(text);
  testsupport::SendKey(editor, Qt::Key_Return);
  // Without this run of the event loop the caller would check the caption before the edit has been
  // committed.
  QCoreApplication::processEvents();
}

class VclViews : public testing::Test {
 protected:
  // Qt needs its application object before the first widget is constructed. A derived fixture that
  // overrides this must call it before building its own widgets.
  void SetUp() override { testsupport::EnsureQApplication(); }
};

// ---------------------------------------------------------------------------------------
// Comparisons and pictures

struct CompareCase {
  const char* a;
  const char* b;
  int text;  // LocaleCompareText
  int str;   // LocaleCompareStr
};

TEST_F(VclViews, LocaleComparisons) {
  // The results are matched as exactly -1, 0 or 1, not just by sign. "a" sorts before "B" although
  // its byte value is higher, so this is not byte order. Case matters to LocaleCompareStr when the
  // letters are otherwise equal, and then the lower case comes first: "a" against "A" gives 0 as
  // text and -1 as string.
  const CompareCase cases[] = {
      {"a", "B", -1, -1}, {"B", "a", 1, 1},   {"a", "A", 0, -1},       {"A", "a", 0, 1},
      {"abc", "ABD", -1, -1}, {"Volume", "volume", 0, 1}, {"ab", "abc", -1, -1}, {"same", "same", 0, 0},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(LocaleCompareText(c.a, c.b), c.text) << c.a << " / " << c.b;
    EXPECT_EQ(LocaleCompareStr(c.a, c.b), c.str) << c.a << " / " << c.b;
  }
}

TEST_F(VclViews, ImageListKeepsItsSize) {
  for (int size : {16, 32}) {
    TImageList list(size, size);
    // One picture is smaller than the list's size and one is larger, so both kinds are accepted,
    // with indexes counted from 0.
    EXPECT_EQ(list.Add(Filled(Qt::red, 7)), 0);
    EXPECT_EQ(list.Add(Filled(Qt::blue, 64)), 1);
    QImage shown = list.Icon(1).pixmap(size, size).toImage();
    // QIcon hands out a pixmap no larger than asked for, but possibly a smaller one, so equality
    // shows that the stored picture fills the list's size.
    EXPECT_EQ(shown.size(), QSize(size, size));
    EXPECT_EQ(shown.pixelColor(size / 2, size / 2), QColor(Qt::blue));
    // Two pictures were added, so 2 is the first index past the end. An index out of range gives a
    // null icon instead of failing.
    EXPECT_TRUE(list.Icon(2).isNull());
    EXPECT_TRUE(list.Icon(-1).isNull());
  }
}

// ---------------------------------------------------------------------------------------
// List view: sorting

int rank[] = {3, 1, 2, 0};  // data of the items b, B, a, c

struct SortTypeCase {
  const char* name;
  TSortType type;
  bool handler;  // an OnCompare that orders by data
  std::vector<std::string> after;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// message instead of the raw bytes of the struct.
void PrintTo(const SortTypeCase& c, std::ostream* os) { *os << c.name; }

class VclListSortType : public VclViews, public testing::WithParamInterface<SortTypeCase> {};

TEST_P(VclListSortType, SettingTheSortTypeSortsByTheRules) {
  const SortTypeCase& c = GetParam();
  TListView view;
  const char* captions[] = {"b", "B", "a", "c"};
  for (int i = 0; i < 4; ++i) {
    TListItem* item = view.Items().Add();
    item->SetCaption(captions[i]);
    // The item holds a pointer, not the number. The array has static storage, so it outlives the
    // view.
    item->SetData(&rank[i]);
  }
  if (c.handler) {
    view.OnCompare = [](TObject*, TListItem* a, TListItem* b, intptr_t, int& Compare) {
      // The data gives c 0, B 1, a 2 and b 3, so ordering by it yields c, B, a, b. No caption
      // order gives that sequence, which tells the two ways of sorting apart.
      Compare = *static_cast<int*>(a->Data()) - *static_cast<int*>(b->Data());
    };
  }
  // Setting the type sorts at once, so the items and the handler have to be in place by now.
  view.SetSortType(c.type);
  EXPECT_EQ(Captions(view), c.after);
}

// A handler takes precedence over the caption comparison even for stText. Without one, stData has
// nothing to compare and leaves the order alone, while stBoth falls back to the captions. With
// stNone even a handler causes no sort.
INSTANTIATE_TEST_SUITE_P(
    Cases, VclListSortType,
    testing::Values(SortTypeCase{"NoneStays", stNone, true, {"b", "B", "a", "c"}},
                    SortTypeCase{"TextByLocaleWithCase", stText, false, {"a", "b", "B", "c"}},
                    SortTypeCase{"TextThroughTheHandler", stText, true, {"c", "B", "a", "b"}},
                    SortTypeCase{"DataWithoutHandlerStays", stData, false, {"b", "B", "a", "c"}},
                    SortTypeCase{"DataThroughTheHandler", stData, true, {"c", "B", "a", "b"}},
                    SortTypeCase{"Both", stBoth, false, {"a", "b", "B", "c"}}),
    [](const testing::TestParamInfo<SortTypeCase>& info) { return std::string(info.param.name); });

struct ResortCase {
  TSortType type;
  bool on_caption, on_data;
};

template <typename Key>
bool Ascending(const TListView& v, Key key) {
  // Compares neighbours, so equal keys pass, and a list of no or one item counts as ascending.
  // Captions are compared here by bytes, which agrees with the locale order for the single
  // lower-case letters used below.
  for (int i = 1; i < v.Items().Count(); ++i) {
    if (key(v.Items()[i]) < key(v.Items()[i - 1])) return false;
  }
  return true;
}

TEST_F(VclViews, ChangesResortByTheSortType) {
  const ResortCase cases[] = {
      {stNone, false, false}, {stText, true, false}, {stData, false, true}, {stBoth, true, true}};
  for (const ResortCase& c : cases) {
    {
      TListView view;
      for (const char* s : {"c", "a", "b"}) view.Items().Add()->SetCaption(s);
      // The handler orders by caption for each sort type, so stData too starts from a, b, c and a
      // missing re-sort shows up.
      view.OnCompare = [](TObject*, TListItem* a, TListItem* b, intptr_t, int& Compare) {
        Compare = LocaleCompareStr(a->Caption(), b->Caption());
      };
      view.SetSortType(c.type);
      // With a re-sort a, b, c becomes b, c, z. Without one the changed item stays in front as z,
      // b, c, which is not ascending. Under stNone the list is z, a, b, also not ascending.
      view.Items()[0]->SetCaption("z");
      EXPECT_EQ(Ascending(view, [](TListItem* i) { return i->Caption(); }), c.on_caption)
          << "sort type " << c.type << ", caption";
    }
    {
      // Declared before the view so that the numbers outlive the items pointing at them. The
      // fourth value belongs to no item at first and serves as the later change.
      int ranks[] = {2, 0, 1, 5};
      TListView view;
      // Each item gets its data before the handler is installed, because the handler dereferences
      // Data() without a null check.
      for (int i = 0; i < 3; ++i) view.Items().Add()->SetData(&ranks[i]);
      auto rank = [](TListItem* i) { return *static_cast<int*>(i->Data()); };
      view.OnCompare = [rank](TObject*, TListItem* a, TListItem* b, intptr_t, int& Compare) {
        Compare = rank(a) - rank(b);
      };
      view.SetSortType(c.type);
      // The first item goes from 0 to 5 once sorted: a re-sort gives 1, 2, 5, and no re-sort
      // leaves 5, 1, 2.
      view.Items()[0]->SetData(&ranks[3]);
      EXPECT_EQ(Ascending(view, rank), c.on_data) << "sort type " << c.type << ", data";
    }
  }
}

TEST_F(VclViews, SelectionAndFocusFollowTheirItemsThroughASort) {
  TListView view;
  view.SetMultiSelect(true);
  for (const char* s : {"d", "c", "b", "a"}) view.Items().Add()->SetCaption(s);
  TListItem* c = view.Items()[1];
  TListItem* a = view.Items()[3];
  c->SetSelected(true);
  a->SetSelected(true);
  a->SetFocused(true);
  // Descending by caption: the Data argument gives the direction.
  view.CustomSort([](TListItem* x, TListItem* y, intptr_t dir) {
    // A direction of -1 flips the sign of the comparison and so reverses the order.
    return static_cast<int>(dir) * LocaleCompareStr(x->Caption(), y->Caption());
  }, -1);
  // The items were added in descending order already, so this sort must leave them alone. Had the
  // direction been ignored, they would now run a to d.
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"d", "c", "b", "a"}));
  view.AlphaSort();
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Before the sort c came ahead of a, at indexes 1 and 3. Now a is at 0 and c at 2, so the walk
  // over the selection meets them the other way round although the same two items are selected.
  EXPECT_EQ(view.Selected(), a);
  EXPECT_EQ(view.GetNextItem(a, sdAll, isSelected), c);
  EXPECT_EQ(view.ItemFocused(), a);
  EXPECT_EQ(view.SelCount(), 2);
}

// ---------------------------------------------------------------------------------------
// List view: selection and styles

TEST_F(VclViews, MultiSelectionAndTheSelectionWalk) {
  for (bool multi : {false, true}) {
    TListView view;
    view.SetMultiSelect(multi);
    for (const char* s : {"a", "b", "c", "d"}) view.Items().Add()->SetCaption(s);
    view.SetSelected(view.Items()[1]);
    // With multiple selection this adds d to b. Without it d takes the place of b.
    view.Items()[3]->SetSelected(true);
    std::vector<std::string> walked;
    // Selected() gives the first selected item, and GetNextItem searches onwards from the item
    // passed in and returns null at the end.
    for (TListItem* i = view.Selected(); i; i = view.GetNextItem(i, sdAll, isSelected)) walked.push_back(i->Caption());
    EXPECT_EQ(walked, (multi ? std::vector<std::string>{"b", "d"} : std::vector<std::string>{"d"}));
    EXPECT_EQ(view.SelCount(), multi ? 2 : 1);
    view.Items()[3]->SetSelected(false);
    EXPECT_EQ(view.Selected(), multi ? view.Items()[1] : nullptr);
    // A null item clears the whole selection, in multiple selection too, where b is still selected
    // at this point.
    view.SetSelected(nullptr);
    EXPECT_EQ(view.SelCount(), 0);
  }
}

TEST_F(VclViews, ViewStyleSwitchesKeepItemsSelectionAndFocus) {
  QWidget window;
  window.resize(320, 240);
  auto* view = new TListView(&window);
  view->setGeometry(0, 0, 320, 240);
  TImageList small(16, 16), large(32, 32);
  small.Add(Filled(Qt::red));
  large.Add(Filled(Qt::green, 32));
  view->SetSmallImages(&small);
  view->SetLargeImages(&large);
  view->SetMultiSelect(true);
  view->Columns().Add()->SetCaption("Name");
  view->Columns().Add()->SetCaption("Type");
  for (const char* s : {"Kick", "Snare", "HiHat", "Tom", "Crash"}) {
    TListItem* item = view->Items().Add();
    item->SetCaption(s);
    item->SetImageIndex(0);
    item->SubItems().Add("Sample");
  }
  view->Items()[1]->SetSelected(true);
  view->Items()[3]->SetSelected(true);
  view->Items()[3]->SetFocused(true);
  window.show();
  // Report style is entered both from the list and from the icons, and small icons come first and
  // last, so returning to an earlier style is covered as well as entering it.
  for (TViewStyle style : {vsSmallIcon, vsList, vsReport, vsIcon, vsReport, vsSmallIcon}) {
    view->SetViewStyle(style);
    // Lets the pending layout and show events run, since the rectangles and hit tests below depend
    // on the finished layout.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->ViewStyle(), style);
    EXPECT_EQ(view->Items().Count(), 5);
    EXPECT_EQ(view->Selected(), view->Items()[1]) << "style " << style;
    EXPECT_EQ(view->GetNextItem(view->Items()[1], sdAll, isSelected), view->Items()[3]);
    EXPECT_EQ(view->ItemFocused(), view->Items()[3]);
    // Report style is backed by a QTreeView and the other styles by a different view class, so
    // CurrentView() must be asked for again after a switch.
    EXPECT_EQ(qobject_cast<QTreeView*>(view->CurrentView()) != nullptr, style == vsReport);
    EXPECT_TRUE(view->CurrentView()->isVisible());
    TListItem* tom = view->Items()[3];
    QRect r = tom->DisplayRect();
    ASSERT_FALSE(r.isEmpty()) << "style " << style;
    // The item's rectangle and the hit test have to use the same coordinates, so the centre of one
    // must lead back to the item.
    EXPECT_EQ(view->GetItemAt(r.center().x(), r.center().y()), tom) << "style " << style;
    EXPECT_EQ(view->GetItemAt(315, 235), nullptr) << "empty space, style " << style;
    QSize icon = view->CurrentView()->iconSize();
    EXPECT_EQ(icon, style == vsIcon ? QSize(32, 32) : QSize(16, 16));
  }
}

TEST_F(VclViews, ColumnClickNamesTheColumnAndWidthsStayInBounds) {
  TListView view;
  view.resize(400, 200);
  view.SetViewStyle(vsReport);
  TListColumn* name = view.Columns().Add();
  name->SetCaption("Name");
  name->SetMinWidth(100);
  name->SetMaxWidth(150);
  name->SetWidth(150);
  TListColumn* type = view.Columns().Add();
  type->SetCaption("Type");
  type->SetWidth(100);
  TListColumn* clicked = nullptr;
  view.OnColumnClick = [&](TObject* Sender, TListColumn* Column) {
    EXPECT_EQ(Sender, &view);
    clicked = Column;
  };
  view.show();
  // The cast holds because the view is in report style, where the current view is a QTreeView.
  auto* header = static_cast<QTreeView*>(view.CurrentView())->header();
  // Twenty pixels into the second section keeps clear of the divider, where a press would start a
  // resize instead of a click.
  QPoint on_type(header->sectionViewportPosition(1) + 20, header->height() / 2);
  testsupport::Press(header->viewport(), on_type);
  testsupport::Release(header->viewport(), on_type);
  EXPECT_EQ(clicked, type);
  EXPECT_EQ(header->model()->headerData(0, Qt::Horizontal).toString(), "Name");
  TImageList small(16, 16);
  small.Add(Filled(Qt::red));
  view.SetSmallImages(&small);
  name->SetImageIndex(0);
  EXPECT_FALSE(header->model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull()) << "the header's picture";
  EXPECT_TRUE(header->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());

  // Widths are clamped to the range 100 to 150 rather than refused: 300 becomes 150 and 20 becomes
  // 100.
  name->SetWidth(300);
  EXPECT_EQ(name->Width(), 150);
  name->SetWidth(20);
  EXPECT_EQ(name->Width(), 100);
  // This changes the Qt header directly, without going through SetWidth. The column stood at 100,
  // so ending at 150 shows that 400 was clamped and not ignored, and that the column's own width
  // followed the header.
  header->resizeSection(0, 400);  // the user drags the divider
  EXPECT_EQ(header->sectionSize(0), 150);
  EXPECT_EQ(name->Width(), 150);
}

// ---------------------------------------------------------------------------------------
// List view: in-place editing

TEST_F(VclViews, EnterCommitsTheEditThroughTheEditedHandler) {
  TListView view;
  view.resize(300, 200);
  // Sorting is on so that the new caption has to move its item.
  view.SetSortType(stBoth);
  for (const char* s : {"Kick", "Snare"}) view.Items().Add()->SetCaption(s);
  TListItem* kick = view.Items()[0];
  std::string seen;
  view.OnEdited = [&](TObject*, TListItem* Item, std::string& S) {
    EXPECT_EQ(Item, kick);
    seen = S;
    // S is passed by reference, and its value on return is what gets stored.
    S += "!";  // what the handler leaves becomes the caption
  };
  view.show();
  ASSERT_TRUE(kick->EditCaption());
  QLineEdit* editor = EditorOf(view.CurrentView());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Kick");
  // The editor holds Unicode, given here as the two UTF-8 bytes of one letter. The handler and the
  // caption see that letter as the single Latin-1 byte E4.
  TypeAndEnter(editor, QString::fromUtf8("Zap\xc3\xa4"));
  EXPECT_EQ(seen, "Zap\xe4") << "the typed text arrives in Latin-1";
  EXPECT_EQ(kick->Caption(), "Zap\xe4!");
  // The edited item was first as Kick and moves behind Snare under its new caption.
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"Snare", "Zap\xe4!"})) << "a changed caption re-sorts";
  EXPECT_FALSE(view.IsEditing());
}

TEST_F(VclViews, EscapeAndReadOnlyCallNoHandler) {
  TListView view;
  view.resize(300, 200);
  view.Items().Add()->SetCaption("Kick");
  bool called = false;
  view.OnEdited = [&](TObject*, TListItem*, std::string&) { called = true; };
  view.show();
  ASSERT_TRUE(view.Items()[0]->EditCaption());
  QLineEdit* editor = EditorOf(view.CurrentView());
  ASSERT_NE(editor, nullptr);
  editor->setText("Other");
  testsupport::SendKey(editor, Qt::Key_Escape);
  // Gives a commit that was queued by mistake the chance to arrive before the checks below.
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
  EXPECT_EQ(view.Items()[0]->Caption(), "Kick");

  view.SetReadOnly(true);
  EXPECT_FALSE(view.Items()[0]->EditCaption());
  EXPECT_FALSE(view.IsEditing());
}

// ---------------------------------------------------------------------------------------
// List view: looks

QColor PixelOf(QWidget* w, QPoint p) { return w->grab().toImage().pixelColor(p); }

// The first value leaves the list's window inactive, the second keeps it active but puts the focus
// on the line edit beside the list.
enum FocusOn { kOtherWindow, kOtherControl, kTheView };

TEST_F(VclViews, SelectionStaysVisibleWithoutFocusUnlessHidden) {
  struct {
    bool hide, row_select;
    int column;
    FocusOn focus;
    bool highlighted;
  } cases[] = {
      {true, true, 1, kOtherWindow, false},  {true, true, 1, kOtherControl, false},
      {true, true, 1, kTheView, true},       {false, true, 1, kOtherWindow, true},
      {false, true, 1, kOtherControl, true}, {false, true, 0, kOtherWindow, true},
      {false, false, 1, kTheView, false},  // without row selection only the caption shows it
  };
  for (const auto& c : cases) {
    QWidget window;
    window.resize(300, 240);
    auto* view = new TListView(&window);
    view->setGeometry(0, 0, 300, 200);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(0, 210, 100, 20);
    view->SetViewStyle(vsReport);
    view->SetRowSelect(c.row_select);
    view->SetHideSelection(c.hide);
    view->SetColor(QColor(0, 128, 192));
    view->Columns().Add()->SetWidth(150);
    view->Columns().Add()->SetWidth(100);
    TListItem* item = view->Items().Add();
    // The second column gets no text, so a pixel sampled there shows the cell's background.
    item->SetCaption("Kick");
    item->SetSelected(true);
    window.show();
    window.activateWindow();
    // Declared outside the branch so that the other window still exists, and stays active, while
    // the pixels are read.
    QWidget other;
    if (c.focus == kOtherWindow) {
      other.show();
      other.activateWindow();
    } else {
      (c.focus == kTheView ? view->CurrentView() : static_cast<QWidget*>(edit))->setFocus();
    }
    QCoreApplication::processEvents();
    // The colour checks mean nothing unless the focus really went where the case wants it, so a
    // mismatch stops the test here.
    ASSERT_EQ(view->CurrentView()->hasFocus(), c.focus == kTheView);
    QWidget* vp = view->CurrentView()->viewport();
    QRect cell = view->CurrentView()->visualRect(view->CurrentView()->model()->index(0, c.column));
    // Right of the caption's text, inside the cell.
    QColor shown = PixelOf(vp, QPoint(cell.right() - 10, cell.center().y()));
    // A shown selection stands out from the list's colour (a hidden one is drawn in it).
    const bool near = ContrastRatio(shown, QColor(0, 128, 192)) >= 3.0;
    // Despite its name, near is true when the pixel differs clearly from the list's colour, with a
    // contrast of at least 3, which is what a visible selection looks like.
    EXPECT_EQ(near, c.highlighted) << "HideSelection " << c.hide << ", RowSelect " << c.row_select
                                                 << ", column " << c.column << ", focus " << c.focus;
    // This corner lies below the single row and to the right of both columns, which take 250 of
    // the 300 pixels.
    EXPECT_EQ(PixelOf(vp, QPoint(vp->width() - 5, vp->height() - 5)), QColor(0, 128, 192)) << "background colour";
  }
}

TEST_F(VclViews, ResizeEvents) {
  int resized = 0;
  TListView view;
  view.OnResize = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &view);
    ++resized;
  };
  view.show();
  QCoreApplication::processEvents();
  // Showing the view may send resize events of its own, so the count is taken as a baseline and
  // the explicit resize must add exactly one.
  int before = resized;
  view.resize(321, 123);
  QCoreApplication::processEvents();
  EXPECT_EQ(resized, before + 1);
}

// ---------------------------------------------------------------------------------------
// Tree view

TEST_F(VclViews, TreeNodesInTreeOrder) {
  TTreeView tree;
  TTreeNodes& n = tree.Items();
  TTreeNode* b = n.AddChild(nullptr, "B");
  // AddFirst and Add take a sibling and place the new node at the start or the end of that
  // sibling's level. AddChild and AddChildFirst take the parent, with null meaning the top level.
  TTreeNode* a = n.AddFirst(b, "A");
  TTreeNode* c = n.Add(b, "C");
  TTreeNode* b2 = n.AddChild(b, "b2");
  n.AddChildFirst(b, "b1");
  n.AddChild(b2, "b2x");
  n.AddChild(c, "c1");
  std::vector<std::string> walk;
  // GetNext goes depth first, a node before its children, and returns null after the last node.
  for (TTreeNode* i = n.GetFirstNode(); i; i = i->GetNext()) walk.push_back(i->Text());
  EXPECT_EQ(walk, (std::vector<std::string>{"A", "B", "b1", "b2", "b2x", "C", "c1"}));
  EXPECT_EQ(n.Count(), 7);
  // The index follows the same depth-first order and counts nested nodes: A 0, B 1, b1 2, b2 3,
  // b2x 4.
  EXPECT_EQ(n[4]->Text(), "b2x");
  EXPECT_EQ(n[4]->Level(), 2);
  EXPECT_EQ(n[4]->Parent(), b2);
  EXPECT_EQ(b2->Parent(), b);
  EXPECT_EQ(a->Level(), 0);
  EXPECT_EQ(a->Parent(), nullptr);
  // Counts direct children, b1 and b2, and leaves out the grandchild b2x. The Count of the whole
  // collection covers every depth.
  EXPECT_EQ(b->Count(), 2);
  EXPECT_EQ(b->getNextSibling(), c);
  EXPECT_EQ(c->getNextSibling(), nullptr);
  EXPECT_EQ(n[7], nullptr);
  // Four of the seven nodes go: B, b1, b2 and b2x. The pointers b and b2 must not be used from
  // here on.
  b->Delete();
  walk.clear();
  for (TTreeNode* i = n.GetFirstNode(); i; i = i->GetNext()) walk.push_back(i->Text());
  EXPECT_EQ(walk, (std::vector<std::string>{"A", "C", "c1"})) << "a node goes with its children";
  n.Clear();
  EXPECT_EQ(n.Count(), 0);
  EXPECT_EQ(n.GetFirstNode(), nullptr);
}

class VclTree : public VclViews {
 protected:
  void SetUp() override {
    // Has to come first, since the tree built next is a widget and needs the application object.
    VclViews::SetUp();
    tree = std::make_unique<TTreeView>();
    tree->resize(200, 200);
    // Forty rows are far more than 200 pixels can show, which gives the scrolling tests room to
    // move.
    for (int i = 0; i < 40; ++i) tree->Items().AddChild(nullptr, "Volume " + std::to_string(i));
    tree->show();
  }
  std::unique_ptr<TTreeView> tree;
};

TEST_F(VclTree, HitTestsAndTheSelection) {
  EXPECT_EQ(tree->GetNodeAt(10, 10), tree->Items()[0]) << "the first row";
  tree->SetSelected(tree->Items()[2]);
  EXPECT_EQ(tree->Selected(), tree->Items()[2]);
  EXPECT_TRUE(tree->Items()[2]->Selected());
  QPoint on4 = tree->Items()[4]->DisplayRect(false).center();
  EXPECT_EQ(tree->GetNodeAt(on4.x(), on4.y()), tree->Items()[4]);
  testsupport::Press(tree->viewport(), on4, Qt::RightButton);
  // Checked between press and release, because a popup handler relies on the selection being right
  // before the button comes up.
  EXPECT_EQ(tree->Selected(), tree->Items()[4]) << "a right press selects before the popup opens";
  testsupport::Release(tree->viewport(), on4, Qt::RightButton);
  EXPECT_EQ(tree->Selected(), tree->Items()[4]);
  QPoint on2 = tree->Items()[2]->DisplayRect(false).center();
  testsupport::Press(tree->viewport(), on2);
  testsupport::Release(tree->viewport(), on2);
  EXPECT_EQ(tree->Selected(), tree->Items()[2]);
  tree->SetSelected(nullptr);
  EXPECT_EQ(tree->Selected(), nullptr);

  TTreeView small;
  small.resize(200, 200);
  TTreeNode* first = small.Items().AddChild(nullptr, "first");
  // The child gives the first node an expand button. The node stays collapsed, so two rows are
  // visible and y 190 is empty space.
  small.Items().AddChild(first, "child");
  TTreeNode* second = small.Items().AddChild(nullptr, "second");
  small.show();
  EXPECT_EQ(small.GetNodeAt(10, 190), nullptr) << "below the last row";
  small.SetSelected(second);
  testsupport::Press(small.viewport(), QPoint(10, 190), Qt::RightButton);
  testsupport::Release(small.viewport(), QPoint(10, 190), Qt::RightButton);
  EXPECT_EQ(small.Selected(), second) << "a right press on no node leaves the selection";
  // On the expand button a right press selects and leaves the node as it was.
  const QPoint button(small.indentation() / 2, first->DisplayRect(false).center().y());
  // Half an indentation from the left edge falls on the expand button of a top-level node.
  testsupport::Press(small.viewport(), button, Qt::RightButton);
  testsupport::Release(small.viewport(), button, Qt::RightButton);
  EXPECT_FALSE(first->Expanded());
  EXPECT_EQ(small.Selected(), first);
}

TEST_F(VclTree, LineScrollsAreQueued) {
  tree->SetTopItem(tree->Items()[10]);
  ASSERT_EQ(tree->TopItem(), tree->Items()[10]);
  tree->PostScroll(SB_LINEDOWN);
  EXPECT_EQ(tree->TopItem(), tree->Items()[10]) << "nothing before the posted request runs";
  QCoreApplication::processEvents();
  EXPECT_EQ(tree->TopItem(), tree->Items()[11]);
  tree->PostScroll(SB_LINEUP);
  tree->PostScroll(SB_LINEUP);
  QCoreApplication::processEvents();
  // Both queued requests run, one line each, taking the top from 11 to 9. Posted scrolls are not
  // merged into one.
  EXPECT_EQ(tree->TopItem(), tree->Items()[9]);
}

TEST_F(VclTree, EnterCommitsTheEditThroughTheEditedHandler) {
  TTreeNode* node = tree->Items()[1];
  std::string seen;
  tree->OnEdited = [&](TObject* Sender, TTreeNode* Node, std::string& S) {
    EXPECT_EQ(Sender, tree.get());
    EXPECT_EQ(Node, node);
    seen = S;
    // Replaces the typed text completely, so the node's text shows whether the handler's result or
    // the editor's content was stored.
    S = "Given back";
  };
  ASSERT_TRUE(node->EditText());
  QLineEdit* editor = EditorOf(tree.get());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Volume 1");
  TypeAndEnter(editor, QString::fromUtf8("Caf\xc3\xa9"));
  EXPECT_EQ(seen, "Caf\xe9");
  EXPECT_EQ(node->Text(), "Given back");

  bool called = false;
  tree->OnEdited = [&](TObject*, TTreeNode*, std::string&) { called = true; };
  ASSERT_TRUE(node->EditText());
  editor = EditorOf(tree.get());
  ASSERT_NE(editor, nullptr);
  editor->setText("x");
  testsupport::SendKey(editor, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(called) << "an edit cancelled with Escape calls no handler";
  EXPECT_EQ(node->Text(), "Given back");

  tree->SetReadOnly(true);
  EXPECT_FALSE(node->EditText());
}

TEST_F(VclViews, PerNodeSortKeepsSelectionAndExpansion) {
  TTreeView tree;
  TTreeNode* vol = tree.Items().AddChild(nullptr, "Vol");
  for (const char* s : {"B", "a", "c", "A"}) tree.Items().AddChild(vol, s);
  vol->Expand(false);
  // Position 0 is B before the sort and a afterwards, so the pointer kept below tells whether the
  // selection stays with the node or with the position.
  tree.SetSelected(vol->Item(0));  // "B"
  TTreeNode* selected = tree.Selected();

  EXPECT_TRUE(vol->AlphaSort());
  EXPECT_EQ(Children(vol, tree), (std::vector<std::string>{"a", "A", "B", "c"})) << "with regard to case";
  EXPECT_EQ(tree.Selected(), selected);
  EXPECT_TRUE(vol->Expanded());

  tree.OnCompare = [](TObject*, TTreeNode* a, TTreeNode* b, intptr_t, int& Compare) {
    Compare = -LocaleCompareStr(a->Text(), b->Text());
  };
  // With no sort procedure given, the OnCompare handler decides. It negates the usual comparison,
  // so a, A, B, c comes out reversed.
  vol->CustomSort(nullptr, 0);
  EXPECT_EQ(Children(vol, tree), (std::vector<std::string>{"c", "B", "A", "a"})) << "the handler decides";

  // A sort procedure of its own, with its data.
  tree.SortChildrenCB(vol, [](TTreeNode* a, TTreeNode* b, intptr_t dir) {
    return static_cast<int>(dir) * LocaleCompareText(a->Text(), b->Text());
  }, 1);
  // Checks the last place alone, because LocaleCompareText treats a and A as equal and their order
  // is left open. OnCompare is still set and would have put a last, so c here shows that the
  // procedure passed in was used instead.
  EXPECT_EQ(Children(vol, tree)[3], "c");
}

TEST_F(VclViews, TreeHasAWindowOnceShownOrFilled) {
  TTreeView empty;
  // A tree that is neither shown nor filled has no window yet. Either step is enough: the first
  // tree is filled but not shown, the second shown but left empty.
  EXPECT_FALSE(empty.HandleAllocated());
  empty.Items().AddChild(nullptr, "x");
  EXPECT_TRUE(empty.HandleAllocated());
  TTreeView shown;
  shown.show();
  EXPECT_TRUE(shown.HandleAllocated());
}

TEST_F(VclViews, TheSelectedPictureFollowsTheSelection) {
  TImageList icons(16, 16);
  const QColor colours[] = {Qt::black, Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
  for (const QColor& c : colours) icons.Add(Filled(c));
  TTreeView tree;
  tree.SetImages(&icons);
  TTreeNode* vol = tree.Items().AddChild(nullptr, "Vol");
  vol->SetImageIndex(1);
  vol->SetSelectedIndex(5);
  auto shown = [&] {
    // Reads the picture Qt would draw for the node, afresh on each call. The pictures are single
    // colours, so the centre pixel identifies one: index 1 is red and index 5 is cyan.
    return vol->data(0, Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage().pixelColor(8, 8);
  };
  EXPECT_EQ(shown(), QColor(Qt::red));
  tree.SetSelected(vol);
  EXPECT_EQ(shown(), QColor(Qt::cyan));
}

}  // namespace
