#include "ui/UrlLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/SysUtils.h"

namespace {
bool MoreThanBlanks(const std::string& s) { return s.find_first_not_of(' ') != std::string::npos; }
}  // namespace

TUrlLabel::TUrlLabel(QWidget* owner) : QLabel(owner) {
  vcl::SetCursor(this, vcl::crHandPoint);
  ActiveColor = QColor(128, 0, 128);
  SetFontColor(QColor(0, 0, 255));
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  Popup = new QMenu(this);
  CopyItem = Popup->addAction("Copy");
  vcl::Bind(CopyItem, &QAction::triggered, [this](bool) { CopyClick(CopyItem); });
  // The signal bound below is sent only under this policy.
  setContextMenuPolicy(Qt::CustomContextMenu);
  vcl::Bind(this, &QWidget::customContextMenuRequested,
            [this](const QPoint& at) { Popup->popup(mapToGlobal(at)); });
}

TUrlLabel::~TUrlLabel() = default;  // the popup menu, a child, goes with the label

std::string TUrlLabel::Caption() const { return vcl::FromQString(text()); }
void TUrlLabel::SetCaption(const std::string& caption) { setText(vcl::ToQString(caption)); }

QColor TUrlLabel::FontColor() const { return palette().color(QPalette::WindowText); }

void TUrlLabel::SetFontColor(const QColor& c) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, c);
  setPalette(p);
}

void TUrlLabel::Click() {
  // Comes first, so a handler can still set URL for this same click.
  if (OnClick) OnClick(this);
  // With a URL of two blanks and the caption Help, Help is opened; if both are blank, nothing is.
  std::string target = MoreThanBlanks(URL) ? URL : Caption();
  if (MoreThanBlanks(target)) vcl::ShellExecuteOpen(target);
}

void TUrlLabel::CopyClick(QObject*) { QApplication::clipboard()->setText(text()); }

// Qt delivers a double-click as press, release, double-click, release, and the widget's
// default hands the double-click to this handler too. Only a single press clicks at its
// release, so a double-click is one click and opens the address once.
void TUrlLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    ClickPending = event->type() == QEvent::MouseButtonPress;
    SavedColor = FontColor();
    SetFontColor(ActiveColor);
  }
  QLabel::mousePressEvent(event);
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* event) {
  // The click comes before the release handling, so the label shows ActiveColor while its
  // address is being opened.
  if (event->button() == Qt::LeftButton) {
    const bool click = ClickPending && rect().contains(event->position().toPoint());
    ClickPending = false;
    if (click) vcl::Guard([&] { Click(); });
    SetFontColor(SavedColor);
  }
  QLabel::mouseReleaseEvent(event);
}
