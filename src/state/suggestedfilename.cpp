#include "state/suggestedfilename.h"

QString suggestedFileName(const QString &volumeName, const QString &extension) {
  QString base = volumeName;
  base.replace(QLatin1Char('/'), QLatin1Char('-'));
  if (base.isEmpty())
    base = QStringLiteral("Untitled");
  return base + QLatin1Char('.') + extension;
}
