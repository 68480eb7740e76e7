// A label that opens its address when clicked and offers to copy its caption.
#pragma once

#include <QAction>
#include <QColor>
#include <QLabel>
#include <QMenu>
#include <functional>
#include <string>

class TUrlLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TUrlLabel(QWidget* owner = nullptr);
  ~TUrlLabel() override;

  std::string URL;          // opened on a click; blank: the caption is opened
  QColor ActiveColor;       // font colour while the left button is held down
  std::function<void(QObject*)> OnClick;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  QColor FontColor() const;
  void SetFontColor(const QColor& c);
  QMenu* PopupMenu() const { return Popup; }

  void Click();
  void CopyClick(QObject* Sender);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor SavedColor;
  bool ClickPending = false;  // a single left press that clicks at its release
  QMenu* Popup;
  QAction* CopyItem;
};
