// Texts that fit their controls: the forms give control sizes measured in the class
// library's fonts, and the fonts mapped onto this platform are often wider.
#pragma once

class QWidget;

namespace vcl {

// The width a control needs to show its whole text (label, push button, check box, radio
// button, tool button with text, group box title); -1 for a control without such a text.
int TextWidthNeeded(const QWidget* control);

// Widens every control of `form` placed by position (not by a layout) whose text is wider
// than the control, moves the controls to its right on the same rows, and the controls that
// shared a left edge with them, by as much, and grows the form by the overflow. Positions
// otherwise and fonts stay; a form that fits is left as it is.
void FitTexts(QWidget* form);

}  // namespace vcl
