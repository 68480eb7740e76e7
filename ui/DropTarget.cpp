/*
 * Receives drags from other programs and turns them into the vcl drag messages that the form's
 * controls understand. TQvDropTarget is the object registered with the platform, and it forwards
 * each call to its TQvDropInterface. The interface finds the control under the pointer, tells it
 * of enter, move, leave and drop, and reports the resulting effect. It owns both the target and
 * the drag object, and holds a reference to the dragged data from DragEnter until the drag leaves
 * or drops.
 */
#include "ui/DropTarget.h"

#include <QWidget>

#include <exception>

#include "ui/DropForm.h"

namespace {

TQvComDragObject* NewComDragObject(TQvDropInterface* AOwner) { return new TQvComDragObject(AOwner); }

// The unit's start and end: the platform's drop service lives as long as the program.
struct OleSession {
  OleSession() {
    DragObjectClass = &NewComDragObject;
    ole::OleInitialize(nullptr);
  }
  ~OleSession() { ole::OleUninitialize(); }
};

QPoint ToPoint(ole::POINTL Pt) { return QPoint(Pt.x, Pt.y); }

}  // namespace

// Filled in by OleSession's constructor. A TQvDropInterface calls it while being built, so none
// may be created before Session exists.
TQvComDragObjectClass DragObjectClass = nullptr;
static OleSession Session;

TQvComDragObject::TQvComDragObject(TQvDropInterface* AOwner) : Owner(AOwner) {}

// ---- the target object ------------------------------------------------------------------

TQvDropTarget::TQvDropTarget(TDropForm* AForm, TQvDropInterface* ASink) : Form(AForm), Sink(ASink) {}

// Unlinks first, so the interface keeps no pointer to a dying object, then undoes the states in
// reverse: the registration of state 3, then the external lock of state 2. Results are ignored, so
// both steps run.
TQvDropTarget::~TQvDropTarget() {
  if (Sink) UnlinkDropTarget(Sink);
  if (State > 2) {
    ole::RevokeDragDrop(WindowHandle);
    WindowHandle = nullptr;
    State = 2;
  }
  if (State > 1) {
    ole::CoLockObjectExternal(this, false, false);
    State = 1;
  }
}

uint32_t TQvDropTarget::AddRef() { return ++refs_; }
// Reaching zero deletes nothing: the interface owns the target and deletes it. The count stops at
// 0 and does not wrap.
uint32_t TQvDropTarget::Release() { return refs_ > 0 ? --refs_ : 0; }

// Climbs from state 1 to 2 by way of Revoke, then from 2 to 3 by registering. A failed lock leaves
// state 1 and returns its error; in state 3 the call does nothing and returns S_OK.
ole::HRESULT TQvDropTarget::Register() {
  ole::HRESULT result = ole::S_OK;
  if (State == 1) result = Revoke();
  if (State == 2) {
    WindowHandle = Form;
    result = ole::RegisterDragDrop(WindowHandle, this);
    if (result == ole::S_OK) SetState(3);
  }
  return result;
}

// Leads to state 2, locked but not registered, from either side: from 1 it takes the lock, from 3
// it withdraws the registration. The lock then stays until the destructor.
ole::HRESULT TQvDropTarget::Revoke() {
  ole::HRESULT result = ole::S_OK;
  if (State == 1) {
    result = ole::CoLockObjectExternal(this, true, false);
    if (result == ole::S_OK) SetState(2);
  } else if (State == 3) {
    result = ole::RevokeDragDrop(WindowHandle);
    WindowHandle = nullptr;
    if (result == ole::S_OK) SetState(2);
  }
  return result;
}

ole::HRESULT TQvDropTarget::DragEnter(ole::IDataObject* DataObj, uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect) {
  return Sink ? Sink->DragEnter(DataObj, KeyState, Pt, Effect) : ole::E_UNEXPECTED;
}

ole::HRESULT TQvDropTarget::DragOver(uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect) {
  return Sink ? Sink->DragOver(KeyState, Pt, Effect) : ole::E_UNEXPECTED;
}

ole::HRESULT TQvDropTarget::DragLeave() { return Sink ? Sink->DragLeave() : ole::E_UNEXPECTED; }

ole::HRESULT TQvDropTarget::Drop(ole::IDataObject* DataObj, uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect) {
  return Sink ? Sink->Drop(DataObj, KeyState, Pt, Effect) : ole::E_UNEXPECTED;
}

// ---- the drop interface -----------------------------------------------------------------

TQvDropInterface::TQvDropInterface(TDropForm* AForm) : Form(AForm), DragObject(DragObjectClass(this)) {}

TQvDropInterface::~TQvDropInterface() {
  if (DragObject) DragObject->Owner = nullptr;
  delete OleTarget;  // unlinks itself from here
  ReleaseDataObject();
  delete DragObject;
  DragObject = nullptr;
}

ole::HRESULT TQvDropInterface::RegisterTarget() {
  try {
    if (!OleTarget) OleTarget = new TQvDropTarget(Form, this);
    return OleTarget->Register();
  } catch (const std::exception&) {
    return ole::E_UNEXPECTED;
  }
}

ole::HRESULT TQvDropInterface::RevokeTarget() {
  try {
    return OleTarget ? OleTarget->Revoke() : ole::S_OK;
  } catch (const std::exception&) {
    return ole::E_UNEXPECTED;
  }
}

void TQvDropInterface::TakeDataObject(ole::IDataObject* DataObj) {
  // The new reference is taken before the old one is released, so passing the object already held
  // cannot drop its count to zero on the way. Null simply lets go of the old one.
  if (DataObj) DataObj->AddRef();
  ReleaseDataObject();
  DataObject = DataObj;
}

void TQvDropInterface::ReleaseDataObject() {
  if (DataObject) DataObject->Release();
  DataObject = nullptr;
}

ole::HRESULT TQvDropInterface::DragEnter(ole::IDataObject* DataObj, uint32_t KeyState, ole::POINTL Pt,
                                         uint32_t* Effect) {
  *Effect = ole::DROPEFFECT_NONE;
  // With no form or drag object the drag is refused by the effect alone, not reported as an error.
  if (!Form || !DragObject) return ole::S_OK;
  try {
    ShiftState = KeyStateToShift(KeyState);
    EffectIndex = ShiftToEffectIndex(ShiftState);
    TakeDataObject(DataObj);
    // Index 0 marks a refusal and overrides what the keys asked for.
    if (!DragTo(ToPoint(Pt))) EffectIndex = 0;
    *Effect = EffectTable[EffectIndex];
    return ole::S_OK;
  } catch (const std::exception&) {
    *Effect = ole::DROPEFFECT_NONE;
    return ole::E_UNEXPECTED;
  }
}

ole::HRESULT TQvDropInterface::DragOver(uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect) {
  *Effect = ole::DROPEFFECT_NONE;
  if (!Form || !DragObject) return ole::S_OK;
  try {
    ShiftState = KeyStateToShift(KeyState);
    EffectIndex = ShiftToEffectIndex(ShiftState);
    if (!DragTo(ToPoint(Pt))) EffectIndex = 0;
    *Effect = EffectTable[EffectIndex];
    return ole::S_OK;
  } catch (const std::exception&) {
    *Effect = ole::DROPEFFECT_NONE;
    return ole::E_UNEXPECTED;
  }
}

ole::HRESULT TQvDropInterface::DragLeave() {
  if (!Form || !DragObject) return ole::S_OK;
  try {
    // Must come before the fields are cleared, because SendDragMsg sends nothing without a
    // DragTarget.
    SendDragMsg(vcl::dmDragLeave);
    DragObject->DragTarget = nullptr;
    DragObject->DragHandle = nullptr;
    ReleaseDataObject();
    return ole::S_OK;
  } catch (const std::exception&) {
    return ole::E_UNEXPECTED;
  }
}

ole::HRESULT TQvDropInterface::Drop(ole::IDataObject* DataObj, uint32_t KeyState, ole::POINTL Pt, uint32_t* Effect) {
  *Effect = ole::DROPEFFECT_NONE;
  if (!Form || !DragObject) return ole::S_OK;
  ole::HRESULT result = ole::S_OK;
  TakeDataObject(DataObj);
  try {
    ShiftState = KeyStateToShift(KeyState);
    EffectIndex = ShiftToEffectIndex(ShiftState);
    // The target gets a last move at the drop point, and its answer decides whether dmDragDrop
    // follows.
    if (!DragTo(ToPoint(Pt))) EffectIndex = 0;
    *Effect = EffectTable[EffectIndex];
    if (EffectIndex != 0) SendDragMsg(vcl::dmDragDrop);
  } catch (const std::exception&) {
    result = ole::E_UNEXPECTED;
  }
  // Placed after the catch, so the data is released whether or not a handler threw.
  ReleaseDataObject();
  return result;
}

// Returns the control that accepts the search and hands back, through Window, the window asked.
// DragTo needs both, as later messages go through that window.
QWidget* TQvDropInterface::FindTarget(const QPoint& Pt, QWidget*& Window) {
  Window = FindDragWindow(Pt);
  if (!Window) return nullptr;
  return reinterpret_cast<QWidget*>(SendCMDrag(Window, vcl::dmFindTarget, DragObject, nullptr, Pt));
}

bool TQvDropInterface::SendDragMsg(vcl::TDragMessage DragMsg) {
  if (!DragObject->DragTarget) return false;
  return SendCMDrag(DragObject->DragHandle, DragMsg, DragObject, DragObject->DragTarget, DragObject->DragPos) != 0;
}

// Returns the target's answer to dmDragMove, or false where there is no target. Moving from
// control A to control B sends leave to A, enter to B, then move to B; staying on B sends only the
// move.
bool TQvDropInterface::DragTo(const QPoint& Pt) {
  QWidget* window = nullptr;
  QWidget* target = FindTarget(Pt, window);
  if (target != DragObject->DragTarget) {
    // Sent while the target, handle and position are still the old ones, so the leave reaches the
    // control being left.
    SendDragMsg(vcl::dmDragLeave);
    DragObject->DragTarget = target;
    DragObject->DragHandle = window;
    DragObject->DragPos = Pt;
    SendDragMsg(vcl::dmDragEnter);
  }
  DragObject->DragPos = Pt;
  if (DragObject->DragTarget) DragObject->DragTargetPos = vcl::ScreenToClient(DragObject->DragTarget, Pt);
  return SendDragMsg(vcl::dmDragMove);
}

// ---- routines ---------------------------------------------------------------------------

intptr_t SendCMDrag(QWidget* Window, vcl::TDragMessage DragMsg, vcl::TObject* Source, QWidget* Target,
                    const QPoint& Pt) {
  // The result has two meanings: for dmFindTarget it is a widget pointer cast to an integer, for
  // other messages 1 or 0. No window gives 0, which reads as null or as refused.
  if (!Window) return 0;
  if (DragMsg == vcl::dmFindTarget) return reinterpret_cast<intptr_t>(vcl::DragFindTarget(Window, Pt));
  return vcl::SendDragMessage(Target, DragMsg, Source, Pt) ? 1 : 0;
}

// Climbs from the window under the point to the nearest one that is a vcl control; null if there
// is none.
QWidget* FindDragWindow(const QPoint& Pt) {
  QWidget* window = ole::WindowFromPoint(Pt);
  while (window && !vcl::ControlOf(window)) window = ole::GetParent(window);
  return window;
}

// Control with the left button held gives ssCtrl and ssLeft. The button bits stay in ShiftState,
// but ShiftToEffectIndex looks only at Ctrl and Shift.
vcl::TShiftState KeyStateToShift(uint32_t KeyState) {
  vcl::TShiftState shift = 0;
  if (KeyState & ole::MK_CONTROL) shift |= vcl::ssCtrl;
  if (KeyState & ole::MK_SHIFT) shift |= vcl::ssShift;
  if (KeyState & ole::MK_LBUTTON) shift |= vcl::ssLeft;
  if (KeyState & ole::MK_MBUTTON) shift |= vcl::ssMiddle;
  if (KeyState & ole::MK_RBUTTON) shift |= vcl::ssRight;
  return shift;
}

// Ctrl and Shift give 3, Ctrl alone 1, Shift alone or no key 2. It never gives 0, which is kept
// for refusals.
uint8_t ShiftToEffectIndex(vcl::TShiftState Shift) {
  bool ctrl = (Shift & vcl::ssCtrl) != 0, shift = (Shift & vcl::ssShift) != 0;
  if (ctrl && shift) return 3;
  return ctrl ? 1 : 2;
}

// Called from the target's destructor; it clears the pointer only and must not delete.
void UnlinkDropTarget(TQvDropInterface* DropInterface) { DropInterface->OleTarget = nullptr; }
