// Byte strings at the widgets: shown as UTF-8 when they are valid UTF-8 (PC paths), else as
// Latin-1 (names on the sampler disk); back from a widget as Latin-1 where it fits.
#pragma once

#include <QString>
#include <string>

namespace vcl {

QString ToQString(const std::string& bytes);
// A text typed into a widget, for the disk: Latin-1, with '?' for what Latin-1 lacks.
std::string ToLatin1(const QString& text);
// A PC-side text (a path) from a widget: UTF-8.
std::string FromQString(const QString& text);

}  // namespace vcl
