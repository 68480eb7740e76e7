// The paints of the activity window as they happen: what each of its controls held when it
// was painted, at which tick of the test's clock; and, on a real display, whether the
// screen shows what the controls hold.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestDisk.h"
#include "ui/BrimvaleInfoForm.h"

struct ActivityPaint {
  uint32_t tick;
  bool gauge;  // else the text view
  int progress;
  std::string text;
};

class ActivityPaints : public QObject {
 public:
  explicit ActivityPaints(const testsupport::FakeSystem& clock) : clock_(clock) { qApp->installEventFilter(this); }
  ~ActivityPaints() override { qApp->removeEventFilter(this); }

  std::vector<ActivityPaint> paints;

  // The activity window on the screen, if one is shown.
  static TInfoForm* Shown() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TInfoForm*>(top); form && form->isVisible()) return form;
    return nullptr;
  }

  // The last paint of the gauge or of the text view; nullptr when none.
  const ActivityPaint* Last(bool gauge) const {
    for (auto it = paints.rbegin(); it != paints.rend(); ++it)
      if (it->gauge == gauge) return &*it;
    return nullptr;
  }

  // On the X server: whether the screen shows both controls pixel for pixel as they render.
  bool ScreenShowsControls(TInfoForm* form) {
    for (QWidget* control : {static_cast<QWidget*>(form->ProgressGauge), static_cast<QWidget*>(form->ReportText)}) {
      grabbing_ = true;
      const QImage own = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
      grabbing_ = false;
      const QPoint at = control->mapToGlobal(QPoint(0, 0));
      const QImage screen = QGuiApplication::primaryScreen()
                                ->grabWindow(0, at.x(), at.y(), control->width(), control->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
      if (own != screen) return false;
    }
    return true;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || grabbing_ || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* form = qobject_cast<TInfoForm*>(widget->window());
    if (!form) return false;
    if (widget == form->ProgressGauge)
      paints.push_back({clock_.ticks, true, form->ProgressGauge->Progress(), ""});
    else if (widget == form->ReportText->viewport())
      paints.push_back({clock_.ticks, false, -1, form->ReportText->toPlainText().toStdString()});
    return false;
  }

 private:
  const testsupport::FakeSystem& clock_;
  bool grabbing_ = false;
};
