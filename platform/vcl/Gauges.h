// The class library's bar gauge: a progress bar with MinValue, MaxValue and Progress,
// whose value stays inside its range.
#pragma once

#include <QColor>
#include <QProgressBar>

namespace vcl {

class TGauge : public QProgressBar {
  Q_OBJECT
 public:
  explicit TGauge(QWidget* parent = nullptr);
  int MinValue() const { return minimum(); }
  int MaxValue() const { return maximum(); }
  void SetMinValue(int v);
  void SetMaxValue(int v);
  int Progress() const { return value(); }
  void SetProgress(int v);
  void AddProgress(int delta);
  void SetForeColor(const QColor& c);
  void SetBackColor(const QColor& c);
};

}  // namespace vcl
