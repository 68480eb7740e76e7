#include "platform/ole/ole.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <map>

namespace ole {

IDataObject::IDataObject(const QMimeData* data) {
  if (!data) return;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files_.push_back(url.toLocalFile().toStdString());
  }
}

uint32_t IDataObject::AddRef() { return ++refs_; }

uint32_t IDataObject::Release() {
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

namespace {

int Initialized = 0;

std::map<const IUnknown*, int>& Locks() {
  static std::map<const IUnknown*, int> locks;
  return locks;
}

struct Registration {
  IDropTarget* target = nullptr;
  bool inside = false;         // an enter went to the target, no leave or drop yet
  bool leave_pending = false;  // Qt left a widget; a real leave unless another one is entered
  bool files = false;          // the drag of this visit carries local files
};

uint32_t KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
  uint32_t state = 0;
  if (buttons & Qt::LeftButton) state |= MK_LBUTTON;
  if (buttons & Qt::RightButton) state |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) state |= MK_MBUTTON;
  if (keys & Qt::ShiftModifier) state |= MK_SHIFT;
  if (keys & Qt::ControlModifier) state |= MK_CONTROL;
  if (keys & Qt::AltModifier) state |= MK_ALT;
  return state;
}

// The answer given to the dragging program for a target's effect. Nothing here ever moves
// or deletes what another program drags, and a dragging program may delete its files after
// a move (Qt's takes the last answer to the pointer's moves as the result): a move is
// answered as a copy. An action the dragging program does not offer is no answer at all,
// since the desktop would put the program's preferred one, perhaps a move, in its place.
Qt::DropAction ActionOf(uint32_t effect, Qt::DropActions offered) {
  Qt::DropAction action = Qt::IgnoreAction;
  if (effect & (DROPEFFECT_MOVE | DROPEFFECT_COPY))
    action = Qt::CopyAction;
  else if (effect & DROPEFFECT_LINK)
    action = Qt::LinkAction;
  return offered & action ? action : Qt::IgnoreAction;
}

// Routes Qt's drag events over registered windows. Qt sends a leave and an enter when the
// pointer passes from one widget to another; the target sees one enter per visit of the
// window, so a leave counts only when no enter follows it within the same turn.
class Router : public QObject {
 public:
  static Router& Instance() {
    static Router* router = [] {
      auto* r = new Router;
      qApp->installEventFilter(r);
      return r;
    }();
    return *router;
  }

  std::map<QWidget*, Registration> windows;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
      return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* window = widget->window();
    auto it = windows.find(window);
    if (it == windows.end()) return false;
    Registration& reg = it->second;
    if (type == QEvent::DragLeave) {
      if (!reg.inside) return false;
      reg.leave_pending = true;
      QPointer<QWidget> guard(window);
      QTimer::singleShot(0, this, [this, guard] {
        if (!guard) return;
        auto found = windows.find(guard.data());
        if (found == windows.end() || !found->second.leave_pending) return;
        found->second.leave_pending = false;
        Leave(found->second);
      });
      return true;
    }
    auto* drag = static_cast<QDropEvent*>(event);
    // Drags that the program itself started are Qt's own business.
    if (drag->source()) return false;
    reg.leave_pending = false;
    if (!window->isEnabled()) {
      if (reg.inside) Leave(reg);
      drag->ignore();
      return true;
    }
    POINTL pt = ScreenPoint(widget, drag->position().toPoint());
    uint32_t keys = KeyStateOf(drag->buttons(), drag->modifiers());
    uint32_t effect = drag->possibleActions() & Qt::CopyAction ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    effect |= drag->possibleActions() & Qt::MoveAction ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
    effect |= drag->possibleActions() & Qt::LinkAction ? DROPEFFECT_LINK : DROPEFFECT_NONE;
    if (type == QEvent::Drop) {
      // The dragged data is read once: what the drop decides and the paths it delivers come
      // from the same answer of the dragging program (which may be gone by a second read).
      auto* object = new IDataObject(drag->mimeData());
      reg.inside = false;
      reg.target->Drop(object, keys, pt, &effect);
      std::vector<std::string> paths = object->LocalFiles();
      object->Release();
      if (effect != DROPEFFECT_NONE) {
        // A control took the drop and did nothing with its data: the dragging program must
        // not delete what it dragged.
        drag->setDropAction(Qt::IgnoreAction);
        drag->ignore();
      } else if (!paths.empty() && AcceptsFiles(window) && (drag->possibleActions() & Qt::CopyAction)) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        // Delivered after the drop has returned, so the dragging program is not held.
        QCoreApplication::postEvent(window, new DropFilesEvent(MakeDropHandle(std::move(paths))));
      } else {
        drag->ignore();
      }
      return true;
    }
    if (!reg.inside) {
      auto* object = new IDataObject(drag->mimeData());
      reg.inside = true;
      reg.files = !object->LocalFiles().empty();
      reg.target->DragEnter(object, keys, pt, &effect);
      object->Release();
    } else {
      reg.target->DragOver(keys, pt, &effect);
    }
    const Qt::DropAction answer = ActionOf(effect, drag->possibleActions());
    // Dropped files are copied into the import, never taken away from the dragging program.
    const bool files = reg.files && AcceptsFiles(window) && (drag->possibleActions() & Qt::CopyAction);
    auto* move = static_cast<QDragMoveEvent*>(event);
    if (answer != Qt::IgnoreAction) {
      move->setDropAction(answer);
      move->accept();
    } else if (files) {
      move->setDropAction(Qt::CopyAction);
      move->accept();
    } else if (type == QEvent::DragEnter) {
      // An ignored enter ends Qt's deliveries to the widget; later moves must still come.
      move->setDropAction(Qt::IgnoreAction);
      move->accept();
    } else {
      move->ignore();
    }
    return true;
  }

 private:
  static POINTL ScreenPoint(QWidget* widget, const QPoint& local) {
    QPoint global = widget->mapToGlobal(local);
    return POINTL{global.x(), global.y()};
  }

  static void Leave(Registration& reg) {
    reg.inside = false;
    reg.target->DragLeave();
  }
};

}  // namespace

void OleInitialize(void*) { ++Initialized; }
void OleUninitialize() {
  if (Initialized > 0) --Initialized;
}
bool OleInitialized() { return Initialized > 0; }

HRESULT CoLockObjectExternal(IUnknown* Unk, bool Lock, bool) {
  if (!Unk) return E_INVALIDARG;
  auto& locks = Locks();
  if (Lock) {
    ++locks[Unk];
    Unk->AddRef();
    return S_OK;
  }
  auto it = locks.find(Unk);
  if (it == locks.end()) return S_OK;
  if (--it->second == 0) locks.erase(it);
  Unk->Release();
  return S_OK;
}

int ExternalLocks(const IUnknown* Unk) {
  auto it = Locks().find(Unk);
  return it == Locks().end() ? 0 : it->second;
}

HRESULT RegisterDragDrop(HWND Wnd, IDropTarget* Target) {
  if (!OleInitialized()) return CO_E_NOTINITIALIZED;
  if (!Wnd) return DRAGDROP_E_INVALIDHWND;
  if (!Target) return E_INVALIDARG;
  Router& router = Router::Instance();
  if (router.windows.count(Wnd)) return DRAGDROP_E_ALREADYREGISTERED;
  Target->AddRef();
  router.windows[Wnd].target = Target;
  Wnd->setAcceptDrops(true);
  return S_OK;
}

HRESULT RevokeDragDrop(HWND Wnd) {
  Router& router = Router::Instance();
  auto it = router.windows.find(Wnd);
  if (it == router.windows.end()) return DRAGDROP_E_NOTREGISTERED;
  IDropTarget* target = it->second.target;
  router.windows.erase(it);
  target->Release();
  return S_OK;
}

IDropTarget* RegisteredTarget(HWND Wnd) {
  Router& router = Router::Instance();
  auto it = router.windows.find(Wnd);
  return it == router.windows.end() ? nullptr : it->second.target;
}

HWND WindowFromPoint(const QPoint& Point) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->windowType() == Qt::ToolTip) continue;
    QPoint local = window->mapFromGlobal(Point);
    if (!window->rect().contains(local)) continue;
    QWidget* child = window->childAt(local);
    return child ? child : window;
  }
  return nullptr;
}

HWND GetParent(HWND Wnd) { return Wnd && !Wnd->isWindow() ? Wnd->parentWidget() : nullptr; }

// ---- dropped files ----------------------------------------------------------------------

struct DropFiles {
  std::vector<std::string> paths;
};

namespace {
const char kAcceptFiles[] = "oleAcceptFiles";
}

void DragAcceptFiles(HWND Wnd, bool Accept) {
  if (!Wnd) return;
  Wnd->setProperty(kAcceptFiles, Accept);
  if (Accept) Wnd->setAcceptDrops(true);
}

bool AcceptsFiles(HWND Wnd) { return Wnd && Wnd->property(kAcceptFiles).toBool(); }

HDROP MakeDropHandle(std::vector<std::string> Paths) { return new DropFiles{std::move(Paths)}; }

uint32_t DragQueryFileA(HDROP Drop, uint32_t File, std::string* Path) {
  if (!Drop) return 0;
  if (File == 0xFFFFFFFFu) return static_cast<uint32_t>(Drop->paths.size());
  if (File >= Drop->paths.size()) return 0;
  const std::string& path = Drop->paths[File];
  if (Path) *Path = path;
  return static_cast<uint32_t>(path.size());
}

void DragFinish(HDROP Drop) { delete Drop; }

QEvent::Type DropFilesEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

DropFilesEvent::DropFilesEvent(HDROP Drop) : QEvent(EventType()), drop_(Drop) {}
DropFilesEvent::~DropFilesEvent() { DragFinish(drop_); }

HDROP DropFilesEvent::Take() {
  HDROP drop = drop_;
  drop_ = nullptr;
  return drop;
}

}  // namespace ole
