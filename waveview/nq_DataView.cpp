#include "waveview/nq_DataView.h"

#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/vcl/Exception.h"
#include "platform/vcl/Forms.h"

namespace {

// ---- cursors: our own monochrome 32 x 32 drawings

// A 32 x 32 cursor from a drawing: opaque where painted, black where dark, white elsewhere.
QCursor MonochromeCursor(const std::function<void(QPainter&)>& draw, int hot_x, int hot_y) {
  QImage art(32, 32, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so what the drawing leaves unpainted must be cleared
  // first.
  art.fill(Qt::transparent);
  {
    // The block ends the painter before the pixels are read below.
    QPainter p(&art);
    draw(p);
  }
  uchar bits[32 * 4] = {};
  uchar mask[32 * 4] = {};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb c = art.pixel(x, y);
      // With neither bit set, a pixel is transparent. With the mask bit set, the other bitmap
      // picks black (1) or white (0).
      if (qAlpha(c) < 128) continue;
      // Lowest bit first, as Format_MonoLSB expects: x = 10 falls in byte 1 of the row, bit 2.
      const uchar bit = static_cast<uchar>(1u << (x & 7));
      mask[y * 4 + x / 8] |= bit;
      if (qGray(c) < 128) bits[y * 4 + x / 8] |= bit;
    }
  }
  return QCursor(QBitmap::fromData(QSize(32, 32), bits, QImage::Format_MonoLSB),
                 QBitmap::fromData(QSize(32, 32), mask, QImage::Format_MonoLSB), hot_x, hot_y);
}

void Outlined(QPainter& p, const QPolygon& shape, const QColor& fill, const QColor& edge) {
  p.setPen(edge);
  p.setBrush(fill);
  p.drawPolygon(shape);
}

// An arrow with its tip at (1, 1) and a small four-way move cross below its right side.
QCursor MoveCursor() {
  return MonochromeCursor([](QPainter& p) {
    Outlined(p, QPolygon({QPoint(1, 1), QPoint(1, 17), QPoint(5, 13), QPoint(8, 20), QPoint(10, 19), QPoint(7, 12),
                          QPoint(12, 12)}),
             Qt::black, Qt::white);
    // White strokes three wide go under black ones one wide, which leaves a white rim that keeps
    // the cross visible on dark ground.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(14, 23, 28, 23);
    p.drawLine(21, 16, 21, 30);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(14, 23, 28, 23);
    p.drawLine(21, 16, 21, 30);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygon({QPoint(14, 23), QPoint(17, 20), QPoint(17, 26)}));
    p.drawPolygon(QPolygon({QPoint(28, 23), QPoint(25, 20), QPoint(25, 26)}));
    p.drawPolygon(QPolygon({QPoint(21, 16), QPoint(18, 19), QPoint(24, 19)}));
    p.drawPolygon(QPolygon({QPoint(21, 30), QPoint(18, 27), QPoint(24, 27)}));
  }, 1, 1);
}

// A pencil whose point, at (11, 22), faces down to the left.
QCursor PencilCursor() {
  return MonochromeCursor([](QPainter& p) {
    Outlined(p, QPolygon({QPoint(13, 16), QPoint(24, 5), QPoint(28, 9), QPoint(17, 20)}), Qt::white, Qt::black);
    Outlined(p, QPolygon({QPoint(24, 5), QPoint(26, 3), QPoint(30, 7), QPoint(28, 9)}), Qt::black, Qt::black);
    Outlined(p, QPolygon({QPoint(11, 22), QPoint(13, 16), QPoint(17, 20)}), Qt::white, Qt::black);
    p.setPen(Qt::black);
    p.drawLine(11, 22, 12, 20);
  }, 11, 22);
}

// An upright eraser whose rubbing edge is the top, its middle at (14, 0).
QCursor EraserCursor() {
  return MonochromeCursor([](QPainter& p) {
    // QPolygon puts the far corners at x + width and y + height, so the outline runs from (9, 0)
    // to (20, 18) and the black block, columns 10 to 19 and rows 12 to 17, stays inside it.
    Outlined(p, QPolygon(QRect(9, 0, 11, 18)), Qt::white, Qt::black);
    p.fillRect(QRect(10, 12, 10, 6), Qt::black);
    p.setPen(Qt::white);
    p.drawLine(11, 14, 18, 14);
  }, 14, 0);
}

[[noreturn]] void ListIndexError(int32_t index) {
  throw vcl::Exception("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

int32_t RoundHalfEven(double X) {
  // Not a number fails both limit comparisons below and would reach the cast, whose result is then
  // undefined.
  if (std::isnan(X)) return 0;
  const double r = std::nearbyint(X);  // the default rounding mode: halves to even
  // The limits are tested before the cast because converting a double outside the 32-bit range is
  // undefined; infinities end here too.
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

// ---------------------------------------------------------------------------------------

TMarkerList::~TMarkerList() { ClearMarkers(); }

TMarker* TMarkerList::GetMarker(int32_t Index) {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TMarkerList::SetMarker(int32_t Index, TMarker* Value) {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  FItems[static_cast<size_t>(Index)] = Value;
}

int32_t TMarkerList::AddMarker(int32_t Position, const std::string& Name) {
  auto* marker = new TMarker{Position, Name.substr(0, 31)};
  FItems.push_back(marker);
  return Count() - 1;
}

void TMarkerList::DeleteMarker(int32_t Index) {
  // Raises for an index outside the list, before anything is changed.
  TMarker* marker = GetMarker(Index);
  // The slot goes first, so that the search below finds the record only if another slot holds it.
  FItems.erase(FItems.begin() + Index);
  // Halfway through a swap by the setter one record stands in two slots: free it once.
  if (std::find(FItems.begin(), FItems.end(), marker) == FItems.end()) delete marker;
}

void TMarkerList::ClearMarkers() {
  // From the end down, each erase leaves the lower indices valid.
  for (int32_t i = Count() - 1; i >= 0; --i) DeleteMarker(i);
}

int32_t TMarkerList::FindMarker(int32_t X, int32_t Offset, float Scale) {
  if (!(std::isfinite(Scale) && Scale > 0)) return -1;
  for (int32_t i = 0; i < Count(); ++i) {
    const TMarker* m = FItems[static_cast<size_t>(i)];
    // Doubles keep the difference from overflowing. With Offset 1000 and Scale 100, positions 1150
    // (1.5) to 1250 (2.5) all give column 2, since halves go to the even neighbour. Empty slots
    // are passed over.
    if (m && RoundHalfEven((double{1} * m->Position - Offset) / Scale) == X) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------

TDataView::TDataView(QWidget* AOwner) : nqBaseControl(AOwner) {
  DragMarker = -1;
  Zoom = 1.0f;
  IsZoomed = false;
  Markers = std::make_unique<TMarkerList>();
  ZoomOffset = 0;
  Tool = 1;
  vcl::SetScreenCursor(crWvedMove, MoveCursor());
  vcl::SetScreenCursor(crWvedPencil, PencilCursor());
  vcl::SetScreenCursor(crWvedEraser, EraserCursor());
}

TDataView::~TDataView() { Markers.reset(); }

// 88200 samples across 800 pixels give 110.25 while not zoomed. The value follows the current
// width and TotalSize, so callers ask again each time instead of keeping it.
float TDataView::Step() const {
  float step = 0;
  if (IsZoomed)
    step = Zoom;
  else if (width() > 0)
    step = static_cast<float>(static_cast<double>(TotalSize) / width());
  // Zoom is a public field that anyone may set, so infinite, negative and undefined values become
  // 0 here; callers test for 0 before dividing by the step.
  return std::isfinite(step) && step > 0 ? step : 0;
}

int32_t TDataView::ColumnOf(int32_t Position, float AStep) const {
  return RoundHalfEven((double{1} * Position - ZoomOffset) / AStep);
}

int32_t TDataView::PositionAt(int32_t X, float AStep) const {
  // Added in 64 bits, then held to the 32-bit range, not to the data: column -3 at step 100 and
  // offset 0 gives -300. It is no exact inverse of ColumnOf at steps below 1: at step 0.25 column
  // 5 gives sample 1, which ColumnOf puts in column 4.
  const int64_t p = int64_t{ZoomOffset} + RoundHalfEven(double{1} * X * AStep);
  return static_cast<int32_t>(std::clamp<int64_t>(p, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// TotalSize stays 0 until a render has received data, so the mouse is ignored before that even
// when zoomed.
bool TDataView::Inactive() const { return width() == 0 || TotalSize == 0 || Step() == 0; }

// The first LineTo starts from wherever the pen stands, so the caller must leave it at (0, h / 2).
// Samples from -1 to 1 fill the height upside down: with h = 200, 1 lands on row 0, 0.5 on row 50
// and -1 on row 200.
void TDataView::DrawChannel(vcl::TCanvas& c, const float* Data, float AStep) {
  const int w = width(), h = height();
  // Accumulated column by column as a 32-bit float, as the drawing has always stepped.
  float position = static_cast<float>(ZoomOffset);
  for (int x = 0; x < w; ++x) {
    // One sample stands for the column; at steps above 1 those in between are not looked at.
    const int32_t i = RoundHalfEven(position);
    // Before the first sample and past the last the line runs on the centre line.
    // A sample far outside -1..1, or infinite, is held to a band of two heights beyond each
    // edge: the line still runs out of the view towards it, and the row stays a small number.
    if (i >= 0 && i < TotalSize)
      c.LineTo(x, h - RoundHalfEven(std::clamp((static_cast<double>(Data[i]) + 1.0) / 2.0 * h, -2.0 * h, 3.0 * h)));
    else
      c.LineTo(x, h / 2);
    position += AStep;
  }
}

void TDataView::RenderBuffer() {
  vcl::TCanvas& c = *Buffer->Canvas;
  c.Brush.Style = vcl::bsSolid;
  c.Brush.Color = Color;
  c.FillRect(vcl::Rect(0, 0, Buffer->GetWidth(), Buffer->GetHeight()));
  if (!OnNeedData) return;
  float* DataL = nullptr;
  float* DataR = nullptr;
  TotalSize = 0;
  OnNeedData(this, DataL, DataR, TotalSize);
  if (!DataL || TotalSize == 0) return;
  const float step = Step();
  if (step == 0) return;
  const int w = width(), h = height();

  c.Pen.Mode = vcl::pmCopy;
  c.Pen.Color = vcl::clSilver;
  c.MoveTo(w, h / 2);
  c.LineTo(0, h / 2);

  c.Pen.Color = vcl::clRed;
  DrawChannel(c, DataL, step);

  c.Pen.Color = vcl::clYellow;
  c.MoveTo(0, h / 2);
  if (DataR) DrawChannel(c, DataR, step);

  for (int32_t i = 0; i < Markers->Count(); ++i) {
    // An empty slot shows nothing; the markers after it keep their numbers.
    const TMarker* marker = Markers->GetMarker(i);
    if (!marker) continue;
    const vcl::TColor colour = i == SelectedMarker ? vcl::clLime : vcl::clAqua;
    c.Pen.Color = colour;
    c.Brush.Color = colour;
    c.Font.Color = vcl::clBlack;
    const int32_t column = ColumnOf(marker->Position, step);
    c.MoveTo(column, 0);
    c.LineTo(column, h);
    c.TextOut(column, 0, " " + std::to_string(i) + " ");
  }
}

// The buffer copy has just covered the line; MouseMove erases by drawing and relies on a line
// being there.
void TDataView::PaintOverlay() { DrawCursorLine(); }

void TDataView::DrawCursorLine() {
  Canvas->Pen.Mode = vcl::pmXor;
  Canvas->Pen.Color = vcl::clGray;
  Canvas->MoveTo(CursorX, 0);
  Canvas->LineTo(CursorX, height());
  // Back to plain copying, so that later drawing on this canvas is not combined with what lies
  // under it.
  Canvas->Pen.Mode = vcl::pmCopy;
}

void TDataView::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  if (Inactive()) return;
  if (Tool == 1) {
    // A miss gives -1, which clears both the drag and the selection. DragMarker then lasts until
    // MouseUp.
    DragMarker = Markers->FindMarker(X, ZoomOffset, Step());
    SelectedMarker = DragMarker;
  }
  nqBaseControl::MouseDown(Button, Shift, X, Y);
}

void TDataView::MouseMove(vcl::TShiftState Shift, int X, int Y) {
  if (Inactive()) return;
  // Erase at the old column, move, draw at the new one: changing CursorX first would leave the old
  // line standing.
  DrawCursorLine();
  CursorX = X;
  DrawCursorLine();
  if (Markers->Count() > 0) {
    const bool over_marker = Markers->FindMarker(X, ZoomOffset, Step()) != -1;
    switch (Tool) {
      case 0: vcl::SetCursor(this, vcl::crDefault); break;
      case 1: vcl::SetCursor(this, over_marker && DragMarker == -1 ? crWvedMove : vcl::crDefault); break;
      case 2: vcl::SetCursor(this, crWvedPencil); break;
      case 3: vcl::SetCursor(this, over_marker ? crWvedEraser : vcl::crDefault); break;
      default: break;
    }
  }
  nqBaseControl::MouseMove(Shift, X, Y);
}

void TDataView::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  if (Inactive()) return;
  const float step = Step();
  switch (Tool) {
    case 1: {
      if (DragMarker == -1) return;
      const int32_t p = PositionAt(X, step);
      // The slot may have been emptied (or the list cut) since the marker was picked.
      TMarker* marker = DragMarker >= 0 && DragMarker < Markers->Count() ? Markers->GetMarker(DragMarker) : nullptr;
      if (marker) {
        marker->Position = p;
        if (OnMoveMarker) OnMoveMarker(this, DragMarker, p);
        SetDirty(true);
      }
      DragMarker = -1;
      break;
    }
    case 2: {
      const int32_t p = PositionAt(X, step);
      SelectedMarker = Markers->AddMarker(p, "Region " + std::to_string(Markers->Count()));
      if (OnInsertMarker) OnInsertMarker(this, p);
      SetDirty(true);
      break;
    }
    case 3: {
      const int32_t i = Markers->FindMarker(X, ZoomOffset, step);
      if (i != -1) {
        Markers->DeleteMarker(i);
        if (OnDeleteMarker) OnDeleteMarker(this, i);
        SetDirty(true);
      }
      break;
    }
    default: break;
  }
  nqBaseControl::MouseUp(Button, Shift, X, Y);
}
