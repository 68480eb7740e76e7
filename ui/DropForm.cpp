#include "ui/DropForm.h"

TDropForm::TDropForm(QWidget* owner) : QMainWindow(owner) {}
TDropForm::~TDropForm() = default;
