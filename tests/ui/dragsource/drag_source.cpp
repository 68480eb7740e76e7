// Another program that drags a file: a small window at the given place that starts a drag
// of the file when pressed. It prints "READY" once it is on the screen, "STATUS <accepted>
// <action>" when the target's answer to the pointer's moves changes, "CURSOR <name>" when the
// drag's cursor changes (dnd-copy, dnd-move, dnd-link, forbidden), and what the drop returned
// to it as the drag source: "EXEC <action>" (what Qt's drag returned) and "FINISHED
// <accepted> <action>" (the target's final answer, as the X drag-and-drop protocol carries
// it). Ends on its own after 20 s. It offers copy, move and link, or only move with "move".
// Usage: brimvale-drag-source FILE X Y [move]
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  xcb_atom_t atom = r ? r->atom : XCB_NONE;
  free(r);
  return atom;
}

std::string AtomName(xcb_connection_t* c, xcb_atom_t atom) {
  if (atom == XCB_NONE) return "None";
  xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
  std::string name = r ? std::string(xcb_get_atom_name_name(r), static_cast<size_t>(xcb_get_atom_name_name_length(r))) : "?";
  free(r);
  return name;
}

// Watches the target's XdndStatus and XdndFinished messages.
class FinishedWatch : public QAbstractNativeEventFilter {
 public:
  explicit FinishedWatch(xcb_connection_t* c)
      : c_(c), status_(Atom(c, "XdndStatus")), finished_(Atom(c, "XdndFinished")) {}
  bool seen = false;
  bool accepted = false;
  bool accepting = false;  // the target's last answer to the pointer's moves
  std::string action;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* e = static_cast<xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
    if (m->type == status_) {
      accepting = m->data.data32[1] & 1;
      const std::string status = std::to_string(accepting ? 1 : 0) + " " + AtomName(c_, m->data.data32[4]);
      if (status != last_status_) {
        last_status_ = status;
        std::printf("STATUS %s\n", status.c_str());
        std::fflush(stdout);
      }
      return false;
    }
    if (m->type != finished_) return false;
    seen = true;
    accepted = m->data.data32[1] & 1;
    action = AtomName(c_, m->data.data32[2]);
    return false;
  }

 private:
  xcb_connection_t* c_;
  xcb_atom_t status_, finished_;
  std::string last_status_;
};

class Source : public QWidget {
 public:
  Source(QString file, Qt::DropActions offered, FinishedWatch& watch)
      : file_(std::move(file)), offered_(offered), watch_(watch) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file_)});
    drag->setMimeData(data);
    // The cursor that Qt shows for the target's answer, as the person dragging sees it.
    QTimer cursor;
    QObject::connect(&cursor, &QTimer::timeout, [this] {
      const QCursor* c = QGuiApplication::overrideCursor();
      if (!c) return;
      const std::string name = c->shape() == Qt::DragCopyCursor    ? "dnd-copy"
                               : c->shape() == Qt::DragMoveCursor  ? "dnd-move"
                               : c->shape() == Qt::DragLinkCursor  ? "dnd-link"
                               : c->shape() == Qt::ForbiddenCursor ? "forbidden"
                                                                   : std::to_string(c->shape());
      if (name == last_cursor_) return;
      last_cursor_ = name;
      std::printf("CURSOR %s\n", name.c_str());
      std::fflush(stdout);
    });
    cursor.start(5);
    const Qt::DropAction result = drag->exec(offered_, Qt::MoveAction);
    cursor.stop();
    std::printf("EXEC %d\n", static_cast<int>(result));
    QElapsedTimer waited;
    waited.start();
    // A refused drag is not dropped, so no answer comes.
    while (watch_.accepting && !watch_.seen && waited.elapsed() < 3000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (watch_.seen)
      std::printf("FINISHED %d %s\n", watch_.accepted ? 1 : 0, watch_.action.c_str());
    else
      std::printf("FINISHED none\n");
    std::fflush(stdout);
    QCoreApplication::quit();
  }

 private:
  QString file_;
  Qt::DropActions offered_;
  FinishedWatch& watch_;
  std::string last_cursor_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "move") == 0)) {
    std::fprintf(stderr, "usage: brimvale-drag-source FILE X Y [move]\n");
    return 2;
  }
  const Qt::DropActions offered = argc == 5 ? Qt::DropActions(Qt::MoveAction)
                                            : Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return 2;
  FinishedWatch watch(x11->connection());
  app.installNativeEventFilter(&watch);
  Source source(QString::fromLocal8Bit(argv[1]), offered, watch);
  source.setWindowFlags(Qt::FramelessWindowHint);
  source.setGeometry(atoi(argv[2]), atoi(argv[3]), 60, 60);
  source.show();
  QTimer ready;
  QObject::connect(&ready, &QTimer::timeout, [&] {
    if (!source.windowHandle() || !source.windowHandle()->isExposed()) return;
    ready.stop();
    std::printf("READY\n");
    std::fflush(stdout);
  });
  ready.start(10);
  QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
  return app.exec();
}
