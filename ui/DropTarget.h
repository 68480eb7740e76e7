// The main window's drop target for drags from other programs: each drag event is turned
// into the control drag messages for the control under the pointer, with a drag object of
// our own as the source, so the controls answer it with their drag-over and drop handlers.
#pragma once

#include <QPoint>

#include <array>
#include <cstdint>

#include "platform/ole/ole.h"
#include "platform/vcl/Controls.h"

class QWidget;
class TDropForm;
class TQvDropInterface;

class TQvComDragObject : public vcl::TDragObject {
  Q_OBJECT
 public:
  explicit TQvComDragObject(TQvDropInterface* AOwner);
  TQvDropInterface* Owner;  // not owned
};

// Makes the drag object of a drop interface.
using TQvComDragObjectClass = TQvComDragObject* (*)(TQvDropInterface* AOwner);
extern TQvComDragObjectClass DragObjectClass;

// Registered with the platform for the form's window. Reference counted for the platform's
// sake, but owned by its drop interface, which frees it: the last Release never frees it.
class TQvDropTarget : public ole::IDropTarget {
 public:
  TQvDropTarget(TDropForm* AForm, TQvDropInterface* ASink);
  // Revokes a registration still in force and releases the external lock.
  virtual ~TQvDropTarget();
  TQvDropTarget(const TQvDropTarget&) = delete;
  TQvDropTarget& operator=(const TQvDropTarget&) = delete;

  QWidget* WindowHandle = nullptr;
  TDropForm* Form;
  TQvDropInterface* Sink;
  // 1 created, 2 locked, 3 registered.
  uint8_t State = 1;

  ole::HRESULT Register();
  ole::HRESULT Revoke();
  void SetState(uint8_t Value) { State = Value; }
  uint32_t RefCount() const { return refs_; }

  uint32_t AddRef() override;
  uint32_t Release() override;
  ole::HRESULT DragEnter(ole::IDataObject* DataObj, uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect) override;
  ole::HRESULT DragOver(uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect) override;
  ole::HRESULT DragLeave() override;
  ole::HRESULT Drop(ole::IDataObject* DataObj, uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect) override;

 private:
  uint32_t refs_ = 0;
};

class TQvDropInterface {
 public:
  explicit TQvDropInterface(TDropForm* AForm);
  // Clears the drag object's owner, frees the target, then the drag object.
  virtual ~TQvDropInterface();
  TQvDropInterface(const TQvDropInterface&) = delete;
  TQvDropInterface& operator=(const TQvDropInterface&) = delete;

  TQvDropTarget* OleTarget = nullptr;  // owned
  TDropForm* Form;
  ole::IDataObject* DataObject = nullptr;  // one reference while a drag is over the window
  uint8_t EffectIndex = 0;                 // 0 none, 1 copy, 2 move, 3 link
  vcl::TShiftState ShiftState = 0;
  TQvComDragObject* DragObject = nullptr;  // owned

  ole::HRESULT RegisterTarget();
  ole::HRESULT RevokeTarget();

  virtual ole::HRESULT DragEnter(ole::IDataObject* DataObj, uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect);
  virtual ole::HRESULT DragOver(uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect);
  virtual ole::HRESULT DragLeave();
  virtual ole::HRESULT Drop(ole::IDataObject* DataObj, uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect);

  QWidget* FindTarget(const QPoint& Pt, QWidget*& Window);
  bool SendDragMsg(vcl::TDragMessage DragMsg);
  bool DragTo(const QPoint& Pt);

 private:
  void TakeDataObject(ole::IDataObject* DataObj);
  void ReleaseDataObject();
};

// From an effect index to the effect reported.
inline constexpr std::array<uint32_t, 4> EffectTable = {ole::DROPEFFECT_NONE, ole::DROPEFFECT_COPY,
                                                        ole::DROPEFFECT_MOVE, ole::DROPEFFECT_LINK};

// The control drag message: a find request answers the control under the point within the
// window; the others answer whether the target accepts. 0 when Window is nullptr.
intptr_t SendCMDrag(QWidget* Window, vcl::TDragMessage DragMsg, vcl::TObject* Source, QWidget* Target,
                    const QPoint& Pt);
// The widget under the screen point, or the nearest of its parents that is a control.
QWidget* FindDragWindow(const QPoint& Pt);
vcl::TShiftState KeyStateToShift(uint32_t KeyState);
uint8_t ShiftToEffectIndex(vcl::TShiftState Shift);
void UnlinkDropTarget(TQvDropInterface* DropInterface);
