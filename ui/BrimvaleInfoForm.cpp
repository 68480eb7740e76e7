#include "ui/BrimvaleInfoForm.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Strings.h"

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
  ReportText->setPlainText("Brimvale\nActivity\nin\nprogress");

  vcl::Guard([&] { FormCreate(this); });
}

TInfoForm::~TInfoForm() { vcl::Guard([&] { FormDestroy(this); }); }

void TInfoForm::SetCaption(const std::string& caption) { setWindowTitle(vcl::ToQString(caption)); }

void TInfoForm::FormCreate(QWidget*) { vcl::SetCursor(this, vcl::crHourGlass); }

void TInfoForm::FormDestroy(QWidget*) { vcl::SetCursor(this, vcl::crDefault); }

int TInfoForm::ReportLines() const {
  return ReportText->document()->isEmpty() ? 0 : ReportText->document()->blockCount();
}

void TInfoForm::ShowProgress(const std::string& Msg, int32_t Delta) {
  ProgressGauge->AddProgress(Delta);
  if (ReportLines() >= 4) ReportText->clear();
  if (!Msg.empty()) ReportText->appendPlainText(vcl::ToQString(Msg));
  // The caller keeps the thread busy: the gauge must show its progress now.
  ProgressGauge->repaint();
}

void TInfoForm::showEvent(QShowEvent* event) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
  QWidget::showEvent(event);
}
