#include "ui/BrimvaleInfoForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TextFit.h"

TInfoForm::TInfoForm(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("InfoForm");
  setWindowTitle("Brimvale Activity ...");
  setFixedSize(311, 68);

  ProgressGauge = new vcl::TGauge(this);
  ProgressGauge->setObjectName("ProgressGauge");
  ProgressGauge->setGeometry(6, 8, 300, 17);
  ProgressGauge->SetMinValue(0);
  ProgressGauge->SetMaxValue(300);
  ProgressGauge->SetProgress(0);
  ProgressGauge->SetForeColor(QColor(0, 128, 255));
  ProgressGauge->SetBackColor(palette().color(QPalette::Button));

  ReportText = new QPlainTextEdit(this);
  ReportText->setObjectName("ReportText");
  ReportText->setGeometry(6, 32, 299, 33);
  ReportText->setReadOnly(true);
  ReportText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ReportText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette p = ReportText->palette();
  p.setColor(QPalette::Base, Qt::black);
  p.setColor(QPalette::Text, Qt::cyan);
  ReportText->setPalette(p);
  ReportText->viewport()->setCursor(Qt::ForbiddenCursor);
  // Replaced by the first message.
  lines_ = {"Brimvale", "Activity", "in", "progress"};
  line_count_ = 4;
  ReportText->setPlainText("Brimvale\nActivity\nin\nprogress");

  vcl::FitTexts(this);
  vcl::Guard([&] { FormCreate(this); });
}

TInfoForm::~TInfoForm() { vcl::Guard([&] { FormDestroy(this); }); }

void TInfoForm::SetCaption(const std::string& caption) { setWindowTitle(vcl::ToQString(caption)); }

void TInfoForm::FormCreate(QWidget*) { vcl::SetCursor(this, vcl::crHourGlass); }

void TInfoForm::FormDestroy(QWidget*) { vcl::SetCursor(this, vcl::crDefault); }

void TInfoForm::Show() {
  show();
  vcl::MapNow(this);
  repaint();
}

void TInfoForm::ShowProgress(const std::string& Msg, int32_t Delta) {
  // A WAV import calls this once per 512 frames: the steps only note their state here, and
  // the controls follow once per frame, so progress costs next to nothing.
  progress_ = static_cast<int32_t>(std::clamp<int64_t>(int64_t{progress_} + Delta, ProgressGauge->MinValue(),
                                                       ProgressGauge->MaxValue()));
  if (line_count_ >= 4) line_count_ = 0;
  if (!Msg.empty()) lines_[line_count_++] = Msg;
  const bool new_message = !Msg.empty() && Msg != last_message_;
  last_message_ = Msg;

  // The first step of each frame paints; a step that brings a different message paints too,
  // unless another new message was painted in this frame, so that a new message after a run
  // of repeated ones (such as the last one before a long save) shows at once.
  const uint32_t frame = vcl::GetTickCount() / FrameTicks;
  const bool frame_due = !painted_ || frame != painted_frame_;
  const bool message_due = new_message && (!message_painted_ || frame != message_frame_);
  if (!frame_due && !message_due) return;
  painted_ = true;
  painted_frame_ = frame;
  if (new_message) {
    message_painted_ = true;
    message_frame_ = frame;
  }
  Present();
}

void TInfoForm::Present() {
  // The view holds the lines of the last frame; most frames add lines to them.
  QTextDocument* shown = ReportText->document();
  const size_t shown_lines = shown->isEmpty() ? 0 : static_cast<size_t>(shown->blockCount());
  bool same_start = shown_lines <= line_count_;
  for (size_t i = 0; same_start && i < shown_lines; ++i)
    same_start = shown->findBlockByNumber(static_cast<int>(i)).text() == vcl::ToQString(lines_[i]);
  if (!same_start) {
    ReportText->clear();
    for (size_t i = 0; i < line_count_; ++i) ReportText->appendPlainText(vcl::ToQString(lines_[i]));
  } else {
    for (size_t i = shown_lines; i < line_count_; ++i) ReportText->appendPlainText(vcl::ToQString(lines_[i]));
  }
  if (ProgressGauge->Progress() != progress_) {
    // The bar would repaint at once for some changes and not at all for small ones; it is
    // painted below with the text, whatever the change.
    ProgressGauge->setUpdatesEnabled(false);
    ProgressGauge->SetProgress(progress_);
    ProgressGauge->setUpdatesEnabled(true);
  }
  // The caller keeps the thread busy: paint the changed controls now, handling no message.
  if (isVisible()) {
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &request);
  }
}

void TInfoForm::showEvent(QShowEvent* event) {
  vcl::PlaceForm(this, vcl::poScreenCenter);
  QWidget::showEvent(event);
}
