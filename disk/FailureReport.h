// How a failure reaches the user, in one place so that every layer says it the same way:
// the driver's text for a result, the "Fatal Error" box, and that box with its line in the
// activity log. The disk layer, the volume operations and the window all use these rather
// than asking the driver or the dialog seam for themselves.
#pragma once

#include <cstdint>
#include <string>

// The driver's text for a result, copied at once; "" when the driver has none (it may
// return a null text for a code it does not know).
std::string DriverText(int32_t code);

// The modal "Fatal Error" box (OK and Cancel; the answer is not used).
void FatalErrorBox(const std::string& text);

// The "Fatal Error" box with `box_text`, then `log_text` as one line of the activity log.
// The two texts are separate: the box and the log often word the same failure differently.
void FatalErrorBoxAndLog(const std::string& box_text, const std::string& log_text);
