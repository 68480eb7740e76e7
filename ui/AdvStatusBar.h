// The status bar that may hold child controls.
#pragma once

#include "platform/vcl/ComCtrls.h"

class TAdvStatusBar : public vcl::TStatusBar {
  Q_OBJECT
 public:
  explicit TAdvStatusBar(QWidget* Owner);
  ~TAdvStatusBar() override;
  // Other controls may be placed on it (the class library's csAcceptsControls).
  bool AcceptsControls() const { return true; }
};
