#include "ui/AdvStatusBar.h"

// Qt's widgets hold child controls without a style flag; the bar is the platform's as it is.
TAdvStatusBar::TAdvStatusBar(QWidget* Owner) : vcl::TStatusBar(Owner) {}

TAdvStatusBar::~TAdvStatusBar() = default;
