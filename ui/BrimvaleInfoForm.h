// The activity window: a small tool window above the others with a progress gauge and the
// last few messages of a long disk operation.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <array>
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
  // Shows the window and paints it at once, before the operation keeps the thread busy.
  void Show() override;
  int32_t MaxValue() const override { return ProgressGauge->MaxValue(); }
  void Close() override { close(); }
  // Advances the gauge by Delta (kept within 0..MaxValue) and shows Msg; the fifth
  // message clears the four before it. The window paints what changed at once, without
  // handling any message, at most once per frame of the tick count (see Present).
  void ShowProgress(const std::string& Msg, int32_t Delta) override;

  void FormCreate(QWidget* Sender);
  void FormDestroy(QWidget* Sender);

  // The controls show the steps as of the last frame painted.
  vcl::TGauge* ProgressGauge;
  QPlainTextEdit* ReportText;

  // Milliseconds of the tick count per frame: what a screen can show.
  static constexpr uint32_t FrameTicks = 16;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Brings the controls up to the steps and paints what changed.
  void Present();

  // The state the steps have made: the gauge's value and the text view's lines.
  int32_t progress_ = 0;
  std::array<std::string, 4> lines_;
  size_t line_count_ = 0;
  std::string last_message_;
  // Frames (tick count / FrameTicks) of the last paint and of the last new message painted.
  bool painted_ = false, message_painted_ = false;
  uint32_t painted_frame_ = 0, message_frame_ = 0;
};
