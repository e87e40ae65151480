#include "tooloutput.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

bool isBlank(QChar c) {
  return c == u' ' || c == u'\t';
}

QString withoutLeadingBlanks(const QString &text) {
  qsizetype begin = 0;
  while (begin < text.size() && isBlank(text[begin]))
    ++begin;
  return text.mid(begin);
}

QString trimSpacesAndTabs(const QString &text) {
  QString trimmed = withoutLeadingBlanks(text);
  qsizetype end = trimmed.size();
  while (end > 0 && isBlank(trimmed[end - 1]))
    --end;
  trimmed.truncate(end);
  return trimmed;
}

QStringList tabPieces(const QString &line) {
  return line.split(u'\t', Qt::SkipEmptyParts);
}

// A decimal integer: an optional sign, then digits only; none when out of range.
std::optional<qint64> strictInteger(const QString &text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i == text.size())
    return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9')
      return std::nullopt;
    const int digit = c - u'0';
    if (negative ? __builtin_mul_overflow(value, 10, &value) ||
                       __builtin_sub_overflow(value, digit, &value)
                 : __builtin_mul_overflow(value, 10, &value) ||
                       __builtin_add_overflow(value, digit, &value))
      return std::nullopt;
  }
  return value;
}

} // namespace

std::optional<Mount> ToolOutput::parseAttach(const QString &output, const QString &volumesFolder) {
  QString device;
  QString mountPoint;
  for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
    if (line.contains(volumesFolder)) {
      const QStringList pieces = tabPieces(line);
      for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString piece = trimSpacesAndTabs(pieces[i]);
        if (i == 0 && piece.startsWith(QLatin1String("/dev/")))
          device = piece;
        // The mount point runs to the end of its field: a volume name may end in a space,
        // and the trimmed text would name another volume.
        const QString field = withoutLeadingBlanks(pieces[i]);
        if (field.startsWith(volumesFolder))
          mountPoint = field;
      }
    } else if (device.isEmpty() && line.startsWith(QLatin1String("/dev/"))) {
      device = trimSpacesAndTabs(tabPieces(line).value(0));
    }
  }
  if (device.isEmpty() || mountPoint.isEmpty())
    return std::nullopt;
  return Mount{device, mountPoint};
}

QList<AttachedImage> ToolOutput::parseInfo(const QString &output) {
  QList<AttachedImage> images;
  for (const QString &block :
       output.split(QRegularExpression(QStringLiteral("^=+$"), QRegularExpression::MultilineOption))
           .mid(1)) {
    AttachedImage image;
    for (const QString &line : block.split(u'\n')) {
      if (line.startsWith(QLatin1String("image-path")) && line.contains(QLatin1String(": ")))
        image.imagePath = line.mid(line.indexOf(QLatin1String(": ")) + 2);
      else if (image.device.isEmpty() && line.startsWith(QLatin1String("/dev/")))
        image.device = trimSpacesAndTabs(tabPieces(line).value(0));
    }
    if (!image.imagePath.isEmpty() && !image.device.isEmpty())
      images.append(image);
  }
  return images;
}

qint64 ToolOutput::duKilobytes(const QString &output) {
  const QStringList pieces = tabPieces(output);
  const QString first = trimSpacesAndTabs(pieces.isEmpty() ? QStringLiteral("0") : pieces[0]);
  return strictInteger(first).value_or(0);
}

qint64 ToolOutput::volumeSizeMB(qint64 kilobytes) {
  const auto megabytes = static_cast<qint64>(static_cast<double>(kilobytes) / 1024.0 * 1.4) + 25;
  return std::max<qint64>(megabytes, 32);
}
