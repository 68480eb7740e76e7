// The activity window: a small tool window above the others with a progress gauge and the
// last few messages of a long disk operation.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/vcl/Gauges.h"
#include "volumes/a3kfsfunctions.h"

class TInfoForm : public QWidget, public TActivityWindow {
  Q_OBJECT
 public:
  explicit TInfoForm(QWidget* owner = nullptr);
  ~TInfoForm() override;

  void SetCaption(const std::string& caption) override;
  void Show() override { show(); }
  int32_t MaxValue() const override { return ProgressGauge->MaxValue(); }
  void Close() override { close(); }
  // Advances the gauge by Delta (kept within 0..MaxValue) and shows Msg; the fifth
  // message clears the four before it.
  void ShowProgress(const std::string& Msg, int32_t Delta) override;

  void FormCreate(QWidget* Sender);
  void FormDestroy(QWidget* Sender);

  vcl::TGauge* ProgressGauge;
  QPlainTextEdit* ReportText;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int ReportLines() const;
};
