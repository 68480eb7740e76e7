/*
 * Checks a marker list and the waveform view that uses it, by reading back single pixels and
 * recorded events. The fixture connects a fresh view to a Host, which lends it sample arrays and
 * logs what its events report. A test sets samples, zoom and markers first, then calls Show, and
 * only then reads pixels or sends mouse input. Pixels come from the off-screen buffer or from the
 * window, which can also carry the cursor line. Unless zoomed, one column steps over samples /
 * width, so 1000 samples on 500 columns give 2 samples per column.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/gdi/Graphics.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/Forms.h"
#include "tests/support/WidgetEvents.h"
#include "waveview/nq_DataView.h"

namespace {

// The centre row is 74, where a sample of 0 is drawn.
constexpr int kWidth = 500, kHeight = 148, kCentre = kHeight / 2;

// Resolves a system colour such as clWindow to its RGB value at run time, so that a test need not
// assume the desktop's colours.
QRgb Q(vcl::TColor c) {
  const gdi::COLORREF r = vcl::ColorToRGB(c);
  return qRgb(gdi::GetRValue(r), gdi::GetGValue(r), gdi::GetBValue(r));
}

// The host of a view: its samples and what its events reported.
struct Host {
  std::vector<float> left, right;
  bool give_right = true;
  int need_data = 0;
  // Kept as text in order of arrival, so one comparison covers which events came, with what values
  // and in what order.
  std::vector<std::string> events;
  // The handlers capture this Host by address, so it has to outlive the view it is attached to.
  void Attach(TDataView& v) {
    v.OnNeedData = [this](vcl::TObject*, float*& L, float*& R, int32_t& Total) {
      ++need_data;
      // The view gets pointers into the vectors, not copies. Total counts the left channel alone,
      // so a test that fills right should make it at least as long as left.
      L = left.empty() ? nullptr : left.data();
      // Without a right channel R keeps whatever the view passed in.
      if (give_right && !right.empty()) R = right.data();
      Total = static_cast<int32_t>(left.size());
    };
    v.OnMoveMarker = [this](vcl::TObject*, int32_t m, int32_t p) { events.push_back("move " + std::to_string(m) + " " + std::to_string(p)); };
    v.OnInsertMarker = [this](vcl::TObject*, int32_t p) { events.push_back("insert " + std::to_string(p)); };
    v.OnDeleteMarker = [this](vcl::TObject*, int32_t m) { events.push_back("delete " + std::to_string(m)); };
    v.OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int x, int y) {
      events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    v.OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int) { events.push_back("over " + std::to_string(x)); };
  }
};

class DataView : public testing::Test {
 protected:
  // Also called by hand inside the table-driven tests: it replaces the view with a new one for
  // each case, while host keeps its samples and events until the test changes them.
  void SetUp() override {
    testsupport::EnsureQApplication();
    view = std::make_unique<TDataView>(nullptr);
    host.Attach(*view);
    // A fixed white background makes the expected pixel values independent of the desktop's
    // colours.
    view->Color = vcl::clWhite;
  }
  // Shown at 500 x 148 and painted once.
  void Show() {
    // The size is set before the first paint, because the step from column to sample depends on
    // the width. Events are processed so that the window is really shown before Render draws it.
    view->resize(kWidth, kHeight);
    view->show();
    QApplication::processEvents();
    Render();
  }
  void Render() {
    // A repaint of a view that is not dirty only copies the old buffer, so new samples or markers
    // would not appear without this.
    view->SetDirty(true);
    view->repaint();
  }
  // Reads the picture before the cursor line is laid over it. The result is opaque, as qRgb sets
  // full alpha, and so compares directly with the expected colours.
  QRgb Buffer(int x, int y) const {
    const gdi::COLORREF c = gdi::GetPixel(view->Buffer->Canvas->Handle(), x, y);
    return qRgb(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c));
  }
  // Reads what the window shows, including the cursor line; use Buffer to leave that line out.
  QRgb Window(int x, int y) const { return gdi::WindowImage(view.get()).pixel(x, y); }
  // Row 60 lies below the labels. Insert and move act on the column of the release, so both halves
  // of the click are needed.
  void Click(int x, int y = 60) {
    testsupport::Press(view.get(), QPoint(x, y));
    testsupport::Release(view.get(), QPoint(x, y));
  }
  static std::vector<float> Constant(int n, float v) { return std::vector<float>(static_cast<size_t>(n), v); }

  // Declared before view, so it is destroyed after it and the handlers never outlive the Host they
  // point to.
  Host host;
  std::unique_ptr<TDataView> view;
};

// Maps a sample of -1..1 to a row, with 1 at the top. For 0.5: 1.5 / 2 * 148 = 111, and 148 - 111
// = row 37. A sample of -1 gives 148, one row below the last.
int Height(float sample) { return kHeight - RoundHalfEven((sample + 1.0) / 2.0 * kHeight); }

}  // namespace

// Both 1.5 and 2.5 give 2, because a half goes to the even neighbour. Values beyond the int32_t
// range stop at its ends, and a NaN gives 0, so callers get a defined integer for such input too.
TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, int32_t> cases[] = {
      {1.5, 2}, {2.5, 2}, {16.5, 16}, {-0.5, 0}, {-1.5, -2}, {150.5, 150}, {151.5, 152}, {0.49, 0},
      {inf, INT32_MAX}, {-inf, INT32_MIN}, {1e12, INT32_MAX}, {std::nan(""), 0},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(RoundHalfEven(x), want) << x;
}

// Adding returns the new marker's index, and a name of 40 characters is cut to 31.
TEST(Markers, ListOperations) {
  TMarkerList list;
  EXPECT_EQ(list.AddMarker(10, std::string(40, 'n')), 0);
  EXPECT_EQ(list.AddMarker(20, "b"), 1);
  EXPECT_EQ(list.GetMarker(0)->Name, std::string(31, 'n'));
  // With two markers the indexes are 0 and 1, so these are the nearest bad ones on either side.
  // Reading, replacing and deleting must all refuse them.
  for (int bad : {-1, 2}) {
    try {
      list.GetMarker(bad);
      ADD_FAILURE() << bad;
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
    }
    EXPECT_THROW(list.SetMarker(bad, nullptr), vcl::Exception);
    EXPECT_THROW(list.DeleteMarker(bad), vcl::Exception);
  }
  std::unique_ptr<TMarker> b(list.GetMarker(1));  // the setter hands the replaced record back
  list.SetMarker(1, new TMarker{30, "c"});
  EXPECT_EQ(list.GetMarker(1)->Position, 30);
  // Deleting closes the gap: "c" moves from index 1 to 0.
  list.DeleteMarker(0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetMarker(0)->Name, "c");
  list.ClearMarkers();
  EXPECT_EQ(list.Count(), 0);
}

// The setter is a plain one: swapping two markers through it keeps both records, and a
// record taken out by the setter is its caller's to free.
TEST(Markers, SetterSwapsAndHandsTheReplacedRecordBack) {
  auto list = std::make_unique<TMarkerList>();
  list->AddMarker(10, "a");
  list->AddMarker(20, "b");
  list->AddMarker(30, "c");
  TMarker* a = list->GetMarker(0);
  TMarker* b = list->GetMarker(1);
  // From here until the next call "b" stands in both slots and only the local pointer still knows
  // "a". If the setter freed what it replaces, the second half of the swap would store a dead
  // record.
  list->SetMarker(0, b);
  list->SetMarker(1, a);
  EXPECT_EQ(list->GetMarker(0)->Name, "b");
  EXPECT_EQ(list->GetMarker(1)->Name, "a");
  EXPECT_EQ(list->GetMarker(1)->Position, 10);

  // Ownership is taken before the slot is overwritten, since afterwards the list no longer knows
  // this record.
  std::unique_ptr<TMarker> c(list->GetMarker(2));
  list->SetMarker(2, new TMarker{40, "d"});
  EXPECT_EQ(c->Name, "c") << "the replaced record is still whole";

  // Halfway through a swap one record stands in two slots; deleting one slot keeps it.
  list->SetMarker(1, list->GetMarker(0));
  // Slots 0 and 1 both hold "b" here. Freeing it along with slot 0 would leave the remaining slot
  // pointing at freed memory.
  list->DeleteMarker(0);
  EXPECT_EQ(list->GetMarker(0)->Name, "b");
  list.reset();  // frees "b" and "d" once each ("a" went with the half swap: freed below)
  delete a;
}

// A marker's column is (position - offset) / scale, rounded half to even, and the mouse must be on
// exactly that column. When several share one, the first in list order wins: column 150 finds "a",
// not "c". A scale that is zero, negative or infinite finds nothing.
TEST(Markers, HitOnlyAtTheirOwnColumn) {
  TMarkerList list;
  list.AddMarker(301, "a");   // column 150.5 -> 150
  list.AddMarker(303, "b");   // 151.5 -> 152
  list.AddMarker(300, "c");   // 150, after "a"
  list.AddMarker(1016, "d");  // zoomed: (1016 - 1000) / 0.5 = 32
  struct Case {
    int x, offset;
    float scale;
    int want;
  } cases[] = {
      {150, 0, 2.0f, 0}, {151, 0, 2.0f, -1}, {152, 0, 2.0f, 1}, {32, 1000, 0.5f, 3}, {33, 1000, 0.5f, -1},
      {150, 0, 0.0f, -1}, {150, 0, -2.0f, -1}, {150, 0, std::numeric_limits<float>::infinity(), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(list.FindMarker(c.x, c.offset, c.scale), c.want) << c.x << " " << c.scale;
}

TEST_F(DataView, Defaults) {
  EXPECT_EQ(view->DragMarker, -1);
  EXPECT_EQ(view->Zoom, 1.0f);
  EXPECT_FALSE(view->IsZoomed);
  EXPECT_EQ(view->ZoomOffset, 0);
  EXPECT_EQ(view->Tool, 1);
  EXPECT_EQ(view->SelectedMarker, 0);
  EXPECT_EQ(view->Markers->Count(), 0);
  // A second view is made here because SetUp has already changed the colour of the fixture's own.
  EXPECT_EQ(TDataView(nullptr).Color, vcl::clWindow);
}

TEST_F(DataView, DrawsBothChannelsCentreLineAndMarkers) {
  host.left.resize(1000);
  host.right.resize(1000);
  for (int i = 0; i < 1000; ++i) {
    // One period is 250 samples, or 125 columns at step 2. Peaks and troughs fall near columns 31,
    // 94, 156, 219 and 344, where the curve is almost flat and a pixel's row can be predicted
    // exactly.
    host.left[i] = 0.8f * static_cast<float>(std::sin(2 * std::numbers::pi * i / 250));
    host.right[i] = -host.left[i];
  }
  view->Markers->AddMarker(100, "one");
  view->Markers->AddMarker(500, "two");
  view->Markers->AddMarker(900, "three");
  Show();
  EXPECT_EQ(view->TotalSize, 1000);

  // Step 2.0: column x shows sample 2x. Near the sine's peak (column 31) the channels lie far
  // from the centre line; the right channel mirrors the left.
  EXPECT_EQ(Buffer(31, 15), qRgb(255, 0, 0));
  // At column 31 the sample is about 0.8, which gives row 15; the mirrored -0.8 gives row 133. Row
  // 100 lies between the centre line and the right channel and stays background.
  EXPECT_EQ(Buffer(31, 133), qRgb(255, 255, 0));
  EXPECT_EQ(Buffer(31, kCentre), qRgb(192, 192, 192));
  EXPECT_EQ(Buffer(31, 100), qRgb(255, 255, 255));
  for (int x : {31, 94, 156, 219, 344}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Buffer(x, Height(host.left[2 * x])), qRgb(255, 0, 0));
    EXPECT_EQ(Buffer(x, Height(host.right[2 * x])), qRgb(255, 255, 0));
  }
  // Marker 0 is highlighted; each line runs the full height below its label.
  const struct {
    int column;
    QRgb colour;
  } markers[] = {{50, qRgb(0, 255, 0)}, {250, qRgb(0, 255, 255)}, {450, qRgb(0, 255, 255)}};
  for (const auto& m : markers) {
    SCOPED_TRACE(m.column);
    // The bottom row is clear of the channels and labels. Column + 1 must be background, so the
    // line is one pixel wide.
    EXPECT_EQ(Buffer(m.column, kHeight - 1), m.colour);
    EXPECT_EQ(Buffer(m.column + 1, kHeight - 1), qRgb(255, 255, 255));
    EXPECT_EQ(Buffer(m.column, 1), m.colour);  // the label's leading blank
    // Counts dark pixels in a 14 x 12 box at the label instead of comparing a shape, so the check
    // does not depend on how the digit is drawn.
    int black = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = m.column; x < m.column + 14; ++x) black += Buffer(x, y) == qRgb(0, 0, 0);
    EXPECT_GT(black, 3);
  }
  // The window shows the buffer, with the cursor line in exclusive-or at column 0.
  EXPECT_EQ(Window(31, 15), qRgb(255, 0, 0));
  // The cursor line inverts the top bit of each channel: white 255 ^ 128 = 127.
  EXPECT_EQ(Window(0, 120), qRgb(127, 127, 127));

  const QString dir = BRIMVALE_SCREENSHOT_DIR;
  // Saving an image does not create missing folders.
  QDir().mkpath(dir);
  const QString file = dir + "/waveview-two-channels-three-markers.png";
  ASSERT_TRUE(gdi::WindowImage(view.get()).save(file));
  EXPECT_EQ(QImage(file).size(), QSize(kWidth, kHeight));
}

// Step 2 shows the even samples: 500 at column 250 and 998 at column 499, while 999 falls between
// columns and is not seen. The spike's lines run from row 74 at the neighbouring column to row 0,
// so at row 20 they are about 0.27 columns from the spike and round to its own column.
TEST_F(DataView, EveryColumnShowsASampleUntilTheDataEnds) {
  // A spike to the top at one sample: the column that shows it has red high up.
  struct Case {
    int spike;
    std::vector<int> red_columns;  // at row 20
  } cases[] = {{0, {0}}, {500, {250}}, {998, {499}}, {999, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spike);
    host.left = Constant(1000, 0.0f);
    host.left[c.spike] = 1.0f;
    Show();
    std::vector<int> red;
    for (int x = 0; x < kWidth; ++x)
      if (Buffer(x, 20) == qRgb(255, 0, 0)) red.push_back(x);
    EXPECT_EQ(red, c.red_columns);
  }
}

// Samples far outside -1..1 draw a line out of the view at their column, without overflow.
TEST_F(DataView, SamplesFarOutOfRangeRunOutOfTheView) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float sample;
    int row;  // where the spike's column is red
  } cases[] = {{inf, 0}, {-inf, kHeight - 1}, {3e38f, 0}, {-3e38f, kHeight - 1}, {5.0f, 0}, {-5.0f, kHeight - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    host.left = Constant(1000, 0.0f);
    host.left[500] = c.sample;
    Show();
    int red = 0;  // the lines to and from the spike cross the edge beside its column
    // A sample of 5.0 lies at row -296. The line from (249, 74) to (250, -296) crosses row 0 at
    // about x = 249.2, so the red pixel may be one column off the spike.
    for (int x = 248; x <= 252; ++x) red += Buffer(x, c.row) == qRgb(255, 0, 0);
    EXPECT_GT(red, 0);
    EXPECT_EQ(Buffer(100, kCentre), qRgb(255, 0, 0)) << "the rest still on the centre line";
  }
}

TEST_F(DataView, BeforeTheFirstAndAfterTheLastSampleOnTheCentreLine) {
  host.left = Constant(1000, 0.5f);  // drawn at row 37
  struct Case {
    int offset;
    int data_column, centre_column;
  } cases[] = {{900, 50, 300}, {-100, 300, 50}, {INT32_MIN + 10, -1, 250}};
  // At zoom 1 column x shows sample offset + x. With offset 900 column 50 shows sample 950, and
  // column 300 would need 1200, past the end. With -100 column 50 would need -50, before the
  // start. The last offset puts the whole view before the data, so there is no data column to
  // check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    view->IsZoomed = true;
    view->Zoom = 1.0f;
    view->ZoomOffset = c.offset;
    Show();
    if (c.data_column >= 0) {
      EXPECT_EQ(Buffer(c.data_column, 37), qRgb(255, 0, 0));
      EXPECT_EQ(Buffer(c.data_column, kCentre), qRgb(192, 192, 192));
    }
    EXPECT_EQ(Buffer(c.centre_column, kCentre), qRgb(255, 0, 0));
    EXPECT_EQ(Buffer(c.centre_column, 37), qRgb(255, 255, 255));
  }
}

TEST_F(DataView, ZoomThatIsNoPositiveNumberShowsTheBackgroundOnly) {
  host.left = Constant(1000, 0.5f);
  view->Markers->AddMarker(10, "m");
  for (float zoom : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(zoom);
    view->IsZoomed = true;
    view->Zoom = zoom;
    Show();
    for (int x = 0; x < kWidth; x += 7)
      for (int y = 0; y < kHeight; y += 5) ASSERT_EQ(Buffer(x, y), qRgb(255, 255, 255)) << x << "," << y;
    host.events.clear();
    // Tool 2 would insert a marker on this click if the zoom were usable. Here the mouse has no
    // effect at all: no marker, no "up" or "over" event, and the cursor column stays put.
    view->Tool = 2;
    Click(40);
    testsupport::Move(view.get(), QPoint(60, 10), Qt::NoButton);
    EXPECT_EQ(view->Markers->Count(), 1);
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(view->CursorX, 0);
  }
}

// Tool 1 moves, 2 inserts, 3 deletes and 0 does nothing. Insert and move take the position from
// the release: offset + column * step, so 100 * 2 = 200, and 1000 - 30 = 970 for a release left of
// the view. An insert selects the new marker. A move that picked nothing sets the selection to -1
// and reports no "up"; the other cases end with one.
TEST_F(DataView, Tools) {
  struct Case {
    const char* name;
    bool zoomed;
    float zoom;
    int offset;
    std::vector<int> markers;
    int selected;
    uint8_t tool;
    int press_x, release_x;
    std::vector<int> positions_after;
    int selected_after;
    std::vector<std::string> events;
  } cases[] = {
      {"insert into an empty list", false, 1, 0, {}, 0, 2, 100, 100, {200}, 0, {"insert 200", "up 100,60"}},
      {"insert names by count", false, 1, 0, {5}, 0, 2, 100, 100, {5, 200}, 1, {"insert 200", "up 100,60"}},
      {"insert when zoomed", true, 0.5f, 1000, {}, 0, 2, 33, 33, {1016}, 0, {"insert 1016", "up 33,60"}},
      {"insert left of the view", true, 1, 1000, {}, 0, 2, 10, -30, {970}, 0, {"insert 970", "up -30,60"}},
      {"move the last marker", false, 1, 0, {301, 303}, 0, 1, 152, 200, {301, 400}, 1, {"move 1 400", "up 200,60"}},
      {"move without a marker picked", false, 1, 0, {301, 303}, 0, 1, 10, 200, {301, 303}, -1, {}},
      {"delete the lower of two in one column", false, 1, 0, {300, 301, 900}, 2, 3, 150, 150, {301, 900}, 2,
       {"delete 0", "up 150,60"}},
      {"delete beside a marker", false, 1, 0, {300}, 0, 3, 151, 151, {300}, 0, {"up 151,60"}},
      {"no tool", false, 1, 0, {300}, 0, 0, 150, 150, {300}, 0, {"up 150,60"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view for each case, so that markers, selection and drag state do not carry over. The
    // events are in host and are cleared separately at the end of the loop.
    SetUp();
    host.left = Constant(1000, 0.0f);
    view->IsZoomed = c.zoomed;
    view->Zoom = c.zoom;
    view->ZoomOffset = c.offset;
    for (int p : c.markers) view->Markers->AddMarker(p, "m");
    view->SelectedMarker = c.selected;
    view->Tool = c.tool;
    Show();
    testsupport::Press(view.get(), QPoint(c.press_x, 60));
    testsupport::Release(view.get(), QPoint(c.release_x, 60));
    std::vector<int> positions;
    for (int i = 0; i < view->Markers->Count(); ++i) positions.push_back(view->Markers->GetMarker(i)->Position);
    EXPECT_EQ(positions, c.positions_after);
    // The selection is a plain index that a delete leaves alone: in the three-marker case it stays
    // 2 after marker 0 is gone.
    EXPECT_EQ(view->SelectedMarker, c.selected_after);
    // A release ends the drag whether or not a marker was picked.
    EXPECT_EQ(view->DragMarker, -1);
    EXPECT_EQ(host.events, c.events);
    if (c.tool == 2) {
      // The number in the name is the marker count before the insert, so the first is "Region 0".
      EXPECT_EQ(view->Markers->GetMarker(view->SelectedMarker)->Name, "Region " + std::to_string(c.markers.size()));
    }
    host.events.clear();
  }
}

TEST_F(DataView, HighlightFollowsTheIndexAfterADelete) {
  host.left = Constant(1000, 0.0f);
  view->Markers->AddMarker(100, "a");  // column 50
  view->Markers->AddMarker(600, "b");  // column 300
  view->SelectedMarker = 0;
  view->Tool = 3;
  Show();
  EXPECT_EQ(Buffer(50, 140), qRgb(0, 255, 0));
  EXPECT_EQ(Buffer(300, 140), qRgb(0, 255, 255));
  Click(50);
  EXPECT_TRUE(view->Dirty);
  // A plain repaint is enough, because the delete has already marked the view dirty.
  view->repaint();
  EXPECT_EQ(Buffer(50, 140), qRgb(255, 255, 255));
  EXPECT_EQ(Buffer(300, 140), qRgb(0, 255, 0));  // now index 0
}

// A slot may be empty (the setter takes a null record): the view paints the markers around it
// under their own numbers, and a move whose slot was emptied while the button was down moves
// nothing.
TEST_F(DataView, EmptyMarkerSlotShowsNothing) {
  host.left = Constant(1000, 0.0f);
  view->Markers->AddMarker(100, "a");  // column 50
  view->Markers->AddMarker(600, "b");  // column 300
  view->Markers->AddMarker(800, "c");  // column 400
  // Takes over the record before its slot is emptied, as the list will no longer free it.
  std::unique_ptr<TMarker> b(view->Markers->GetMarker(1));
  view->Markers->SetMarker(1, nullptr);
  // The selection points at the empty slot, so neither remaining marker is highlighted.
  view->SelectedMarker = 1;
  Show();
  EXPECT_EQ(Buffer(50, 140), qRgb(0, 255, 255));
  EXPECT_EQ(Buffer(300, 140), qRgb(255, 255, 255)) << "the empty slot draws no line";
  EXPECT_EQ(Buffer(400, 140), qRgb(0, 255, 255));
  EXPECT_EQ(Window(400, 140), qRgb(0, 255, 255)) << "and the window shows the buffer";
  // The label after the gap still reads " 2 ": its digit stands where the one of " 0 " does,
  // shifted by the line's column, and differs from it.
  auto label = [&](int column) {
    // Builds the label's ink as text relative to its own column, so labels at different places can
    // be compared.
    std::string ink;
    for (int y = 0; y < 12; ++y)
      for (int x = column; x < column + 14; ++x) ink += Buffer(x, y) == qRgb(0, 0, 0) ? '#' : '.';
    return ink;
  };
  EXPECT_NE(label(400), label(50));
  EXPECT_NE(label(400).find('#'), std::string::npos);

  view->Tool = 1;
  testsupport::Press(view.get(), QPoint(400, 60));
  EXPECT_EQ(view->DragMarker, 2) << "the hit test passes over the empty slot";
  // The record leaves the list while DragMarker still holds 2. The release has to look at the slot
  // again and cannot rely on what the press found.
  std::unique_ptr<TMarker> c(view->Markers->GetMarker(2));
  view->Markers->SetMarker(2, nullptr);
  testsupport::Release(view.get(), QPoint(200, 60));
  EXPECT_EQ(view->DragMarker, -1);
  EXPECT_EQ(host.events, std::vector<std::string>{"up 200,60"}) << "nothing moved: no move event";
  // Had the move gone through, the release at column 200 would have set the position to 400.
  EXPECT_EQ(c->Position, 800);
  Render();
  EXPECT_EQ(Buffer(400, 140), qRgb(255, 255, 255));
  EXPECT_EQ(Buffer(200, 140), qRgb(255, 255, 255));
}

// (1016 - 1000) / 0.5 = 32. The data reaches well past the last visible sample, about 1249. Marker
// 0 is selected by default, hence the highlight colour.
TEST_F(DataView, MarkerDrawnAtItsZoomedColumn) {
  host.left = Constant(3000, 0.0f);
  view->IsZoomed = true;
  view->Zoom = 0.5f;
  view->ZoomOffset = 1000;
  view->Markers->AddMarker(1016, "z");
  Show();
  EXPECT_EQ(Buffer(32, 140), qRgb(0, 255, 0));
  EXPECT_EQ(Buffer(33, 140), qRgb(255, 255, 255));
}

// The marker at 300 stands at column 150. The move and eraser cursors need the mouse on that
// column; the pencil appears anywhere, provided the list has a marker. During a drag the cursor is
// left as it was.
TEST_F(DataView, CursorsByTool) {
  struct Case {
    uint8_t tool;
    bool markers;
    int x;
    bool dragging;
    vcl::TCursor want;
  } cases[] = {
      {2, false, 150, false, vcl::crDefault}, {1, true, 150, false, crWvedMove}, {1, true, 151, false, vcl::crDefault},
      {1, true, 150, true, vcl::crDefault},   {2, true, 10, false, crWvedPencil}, {3, true, 150, false, crWvedEraser},
      {3, true, 151, false, vcl::crDefault},  {0, true, 150, false, vcl::crDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tool " << int{c.tool} << " at " << c.x);
    SetUp();
    host.left = Constant(1000, 0.0f);
    if (c.markers) view->Markers->AddMarker(300, "m");
    view->Tool = c.tool;
    Show();
    // A known start, so that crDefault as the wanted value also covers cases where the view leaves
    // the cursor alone.
    vcl::SetCursor(view.get(), vcl::crDefault);
    // Set directly instead of by a press, so only the drag state differs from the earlier case.
    if (c.dragging) view->DragMarker = 0;
    testsupport::Move(view.get(), QPoint(c.x, 30), Qt::NoButton);
    EXPECT_EQ(vcl::GetCursor(view.get()), c.want);
  }
  // The three cursors: monochrome 32 x 32 images with their hot spots.
  const struct {
    vcl::TCursor slot;
    QPoint hot;
  } images[] = {{crWvedMove, {1, 1}}, {crWvedPencil, {11, 22}}, {crWvedEraser, {14, 0}}};
  for (const auto& i : images) {
    vcl::SetCursor(view.get(), i.slot);
    const QCursor cursor = view->cursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), i.hot);
    EXPECT_EQ(cursor.bitmap().size(), QSize(32, 32));
    EXPECT_EQ(cursor.mask().size(), QSize(32, 32));
  }
}

TEST_F(DataView, CursorLineFollowsTheMouse) {
  host.left = Constant(1000, 0.0f);
  Show();
  const QRgb grey_on_white = qRgb(127, 127, 127);
  EXPECT_EQ(Window(0, 120), grey_on_white);
  testsupport::Move(view.get(), QPoint(40, 30), Qt::NoButton);
  EXPECT_EQ(view->CursorX, 40);
  // The old column must be back to plain white: applying the same exclusive-or twice restores the
  // pixels.
  EXPECT_EQ(Window(0, 120), qRgb(255, 255, 255));
  EXPECT_EQ(Window(40, 120), grey_on_white);
  // Red (255, 0, 0) ^ 128 in each channel gives (127, 128, 128).
  EXPECT_EQ(Window(40, kCentre), qRgb(127, 128, 128));  // over the red channel
  EXPECT_EQ(Buffer(40, 120), qRgb(255, 255, 255));      // never in the buffer
  EXPECT_EQ(host.events, std::vector<std::string>{"over 40"});
  // A paint that only copies the buffer draws no cursor line.
  view->repaint();
  EXPECT_EQ(Window(40, 120), qRgb(255, 255, 255));
  // A render draws it again where the cursor is.
  Render();
  EXPECT_EQ(Window(40, 120), grey_on_white);
}

TEST_F(DataView, WithoutDataHandlerOnlyTheColourAndTheLineAtZero) {
  // Removed before Show, so the view never receives any samples.
  view->OnNeedData = nullptr;
  view->Color = vcl::clWindow;
  Show();
  const QRgb background = Q(vcl::clWindow);
  EXPECT_EQ(Buffer(0, 0), background);
  EXPECT_EQ(Buffer(kWidth - 1, kHeight - 1), background);
  EXPECT_EQ(Window(250, 70), background);
  // The background is whatever the desktop uses, so the expected cursor colour is worked out from
  // it channel by channel.
  EXPECT_EQ(Window(0, 70), qRgb(qRed(background) ^ 128, qGreen(background) ^ 128, qBlue(background) ^ 128));
  testsupport::Move(view.get(), QPoint(40, 30), Qt::NoButton);
  Click(40);
  EXPECT_EQ(view->CursorX, 0);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(view->Markers->Count(), 0);
}

// The right channel has 1000 samples in both rounds, but without a left one the total is 0 and
// nothing is drawn, not even the marker. The second round uses the same view and shows that it
// recovers once data arrives.
TEST_F(DataView, NoLeftChannelOrNoSamplesDrawsTheBackground) {
  view->Markers->AddMarker(100, "m");
  for (int samples : {0, 1000}) {
    SCOPED_TRACE(samples);
    host.left = samples ? Constant(samples, 0.5f) : std::vector<float>{};
    host.give_right = true;
    host.right = Constant(1000, 0.5f);
    Show();
    EXPECT_EQ(view->TotalSize, samples);
    const bool drawn = samples > 0;
    EXPECT_EQ(Buffer(50, 140) == qRgb(0, 255, 0), drawn);
    // With data, column 10 shows the grey centre line at this row, as both channels lie at row 37.
    EXPECT_EQ(Buffer(10, kCentre) == qRgb(255, 255, 255), !drawn);
  }
}
