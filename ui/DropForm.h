// The form base of the main window: a main window that other programs can drop onto. Its
// window is registered as a drop target while it exists, and the posted file-drop message
// reaches WMDropFiles.
#pragma once

#include <QMainWindow>

#include "platform/ole/ole.h"

class QEvent;
class TQvDropInterface;

// The file-drop message as its handler sees it; the handler gives Drop back (DragFinish).
struct TWMDropFiles {
  ole::HDROP Drop;
};

class TDropForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TDropForm(QWidget* owner = nullptr);
  ~TDropForm() override;

  TQvDropInterface* DropInterface;  // owned

  // Destroys the form's window and makes it again, as the class library does when a
  // window property changes.
  void RecreateWnd();

 protected:
  virtual void CreateWnd();
  virtual void DestroyWnd();
  // The file-drop message; without a handler the drop is given back at once.
  virtual void WMDropFiles(TWMDropFiles& Message);
  bool event(QEvent* event) override;
};
