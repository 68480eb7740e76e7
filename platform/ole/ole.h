// The platform's drop-target service over Qt's drag and drop: a window registered with a
// drop target receives the drags that other programs start over it as enter, over, leave
// and drop calls with the key state and the screen point, and answers with an effect. A
// window that accepts dropped files gets, for a drop of local files that no target took,
// a posted file-drop message (DropFilesEvent) carrying a handle to the dropped paths.
#pragma once

#include <QEvent>
#include <QPoint>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace ole {

using HRESULT = int32_t;
using HWND = QWidget*;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);

// Key state bits of the drag events.
inline constexpr uint32_t MK_LBUTTON = 0x01;
inline constexpr uint32_t MK_RBUTTON = 0x02;
inline constexpr uint32_t MK_SHIFT = 0x04;
inline constexpr uint32_t MK_CONTROL = 0x08;
inline constexpr uint32_t MK_MBUTTON = 0x10;
inline constexpr uint32_t MK_ALT = 0x20;

inline constexpr uint32_t DROPEFFECT_NONE = 0;
inline constexpr uint32_t DROPEFFECT_COPY = 1;
inline constexpr uint32_t DROPEFFECT_MOVE = 2;
inline constexpr uint32_t DROPEFFECT_LINK = 4;

struct POINTL {
  int32_t x;
  int32_t y;
};

class IUnknown {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

// The data of a drag: a copy of what the dragging program offers. Freed by its last Release.
class IDataObject final : public IUnknown {
 public:
  explicit IDataObject(const QMimeData* data);
  uint32_t AddRef() override;
  uint32_t Release() override;
  // The dragged local files, full paths.
  const std::vector<std::string>& LocalFiles() const { return files_; }

 private:
  ~IDataObject() = default;
  uint32_t refs_ = 1;
  std::vector<std::string> files_;
};

class IDropTarget : public IUnknown {
 public:
  virtual HRESULT DragEnter(IDataObject* DataObj, uint32_t KeyState, POINTL Pt, uint32_t* Effect) = 0;
  virtual HRESULT DragOver(uint32_t KeyState, POINTL Pt, uint32_t* Effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* DataObj, uint32_t KeyState, POINTL Pt, uint32_t* Effect) = 0;

 protected:
  ~IDropTarget() = default;
};

void OleInitialize(void* Reserved);
void OleUninitialize();
bool OleInitialized();

// An external lock holds one reference on the object.
HRESULT CoLockObjectExternal(IUnknown* Unk, bool Lock, bool LastUnlockReleases);
int ExternalLocks(const IUnknown* Unk);

// The registration holds one reference on the target until it is revoked.
HRESULT RegisterDragDrop(HWND Wnd, IDropTarget* Target);
HRESULT RevokeDragDrop(HWND Wnd);
IDropTarget* RegisteredTarget(HWND Wnd);

// The widget at a screen point on the program's visible windows (the deepest child), or
// nullptr; and a widget's parent (nullptr for a window).
HWND WindowFromPoint(const QPoint& Point);
HWND GetParent(HWND Wnd);

// ---- dropped files ----------------------------------------------------------------------

struct DropFiles;
using HDROP = DropFiles*;

// Whether the window takes dropped files.
void DragAcceptFiles(HWND Wnd, bool Accept);
bool AcceptsFiles(HWND Wnd);
// A handle to the given paths; DragFinish gives it back.
HDROP MakeDropHandle(std::vector<std::string> Paths);
// Index 0xFFFFFFFF: the number of files. Otherwise the full path of file `File` into
// `Path` and its length (0 for an index out of range).
uint32_t DragQueryFileA(HDROP Drop, uint32_t File, std::string* Path);
void DragFinish(HDROP Drop);

// The file-drop message, posted to the window. It owns its handle until a handler takes it.
class DropFilesEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  explicit DropFilesEvent(HDROP Drop);
  ~DropFilesEvent() override;
  HDROP Take();

 private:
  HDROP drop_;
};

}  // namespace ole
