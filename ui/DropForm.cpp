/*
 * Ties the drop registration to the form's life and routes the posted file-drop event to a virtual
 * handler.
 */
#include "ui/DropForm.h"

#include <QEvent>

#include "platform/vcl/Forms.h"
#include "ui/DropTarget.h"

// Inside a constructor the call reaches this class's CreateWnd, not an override in a derived form.
TDropForm::TDropForm(QWidget* owner) : QMainWindow(owner), DropInterface(new TQvDropInterface(this)) {
  // The form's window exists from its construction on here.
  CreateWnd();
}

TDropForm::~TDropForm() {
  delete DropInterface;
  DropInterface = nullptr;
}

// Here this only revokes and renews the drop registration; overrides of the two virtual calls take
// part as well.
void TDropForm::RecreateWnd() {
  DestroyWnd();
  CreateWnd();
}

void TDropForm::CreateWnd() { DropInterface->RegisterTarget(); }

void TDropForm::DestroyWnd() { DropInterface->RevokeTarget(); }

void TDropForm::WMDropFiles(TWMDropFiles& Message) { ole::DragFinish(Message.Drop); }

bool TDropForm::event(QEvent* event) {
  if (event->type() == ole::DropFilesEvent::EventType()) {
    TWMDropFiles message{static_cast<ole::DropFilesEvent*>(event)->Take()};
    vcl::Guard([&] { WMDropFiles(message); });
    return true;
  }
  return QMainWindow::event(event);
}
