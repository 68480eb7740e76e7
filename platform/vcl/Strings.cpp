#include "platform/vcl/Strings.h"

#include <QList>
#include <QStringDecoder>

namespace vcl {

QString ToQString(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToLatin1(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  // By character, not by UTF-16 unit: one '?' for a character beyond the 16-bit range too.
  for (uint c : text.toUcs4()) out += c < 256 ? static_cast<char>(c) : '?';
  return out;
}

std::string FromQString(const QString& text) { return text.toStdString(); }

}  // namespace vcl
