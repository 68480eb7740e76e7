// The two-channel waveform view: asks its owner for the samples on every render (OnNeedData),
// draws both channels across its width from ZoomOffset at a step of samples per pixel, shows
// markers as labelled vertical lines, follows the mouse with an exclusive-or cursor line, and
// moves, inserts and deletes markers with its mouse tools.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "waveview/nq_basecontrol.h"

struct TMarker {
  int32_t Position = 0;  // sample index
  std::string Name;      // at most 31 characters
};

// Owns the records in its slots: AddMarker makes them, DeleteMarker and ClearMarkers free
// them, and the list's end frees those still in it. The getter and setter are plain: a
// record that SetMarker puts in a slot becomes the list's, and the record it replaces is
// no longer the list's but its caller's (so two markers can be swapped through the setter).
class TMarkerList {
 public:
  TMarkerList() = default;
  virtual ~TMarkerList();
  TMarkerList(const TMarkerList&) = delete;
  TMarkerList& operator=(const TMarkerList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raise "List index out of bounds (<Index>)" for an index outside the list.
  virtual TMarker* GetMarker(int32_t Index);
  // Puts Value in the slot; frees nothing.
  virtual void SetMarker(int32_t Index, TMarker* Value);

  // A new marker with the name cut to 31 characters, appended; its index.
  int32_t AddMarker(int32_t Position, const std::string& Name);
  // Removes the slot and frees its record, unless another slot still holds that record.
  void DeleteMarker(int32_t Index);
  void ClearMarkers();
  // The first index whose column RoundHalfEven((Position - Offset) / Scale) is X; -1 when
  // none, or when Scale is not a positive number.
  int32_t FindMarker(int32_t X, int32_t Offset, float Scale);

 private:
  std::vector<TMarker*> FItems;
};

// Rounding to the nearest integer with halves to the even neighbour, held within 32 bits
// (not a number: 0).
int32_t RoundHalfEven(double X);

using TOnNeedData = std::function<void(vcl::TObject* Sender, float*& DataL, float*& DataR, int32_t& TotalSize)>;
using TOnMoveMarker = std::function<void(vcl::TObject* Sender, int32_t Marker, int32_t Position)>;
using TOnInsertMarker = std::function<void(vcl::TObject* sender, int32_t Position)>;
using TOnDeleteMarker = std::function<void(vcl::TObject* Sender, int32_t Marker)>;

class TDataView : public nqBaseControl {
  Q_OBJECT
 public:
  // Loads the move, pencil and eraser cursors into screen cursor slots 1, 2 and 3.
  explicit TDataView(QWidget* AOwner);
  ~TDataView() override;

  TOnNeedData OnNeedData;
  std::unique_ptr<TMarkerList> Markers;
  float Zoom = 1.0f;       // samples per pixel while IsZoomed
  bool IsZoomed = false;   // false: the whole data fills the width
  int32_t ZoomOffset = 0;  // sample shown in column 0
  uint8_t Tool = 1;        // 0 none, 1 move marker, 2 insert marker, 3 delete marker
  int32_t SelectedMarker = 0;
  int32_t CursorX = 0;
  int32_t TotalSize = 0;   // samples per channel at the last OnNeedData
  int32_t DragMarker = -1;
  TOnMoveMarker OnMoveMarker;
  TOnInsertMarker OnInsertMarker;
  TOnDeleteMarker OnDeleteMarker;
  vcl::TColor Color = vcl::clWindow;

  void RenderBuffer() override;
  void PaintOverlay() override;
  // The grey exclusive-or line at CursorX on the window; drawn twice it is gone.
  void DrawCursorLine();

  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

  // Samples per pixel: Zoom while zoomed, else TotalSize / width; 0 when that is no positive
  // number (no width, a zoom of 0 or less), and then the view shows no data and the mouse
  // does nothing.
  float Step() const;
  // The column of a sample position, and the sample position under a column.
  int32_t ColumnOf(int32_t Position, float AStep) const;
  int32_t PositionAt(int32_t X, float AStep) const;

 private:
  void DrawChannel(vcl::TCanvas& Canvas, const float* Data, float AStep);
  bool Inactive() const;
};

// The cursor slots the view loads.
constexpr vcl::TCursor crWvedMove = static_cast<vcl::TCursor>(1);
constexpr vcl::TCursor crWvedPencil = static_cast<vcl::TCursor>(2);
constexpr vcl::TCursor crWvedEraser = static_cast<vcl::TCursor>(3);
