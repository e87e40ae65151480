#include "tempfolder.h"

#include <QDir>

QString TempFolder::path() {
  // Qt's own answer is empty when TMPDIR names a folder that does not exist.
  const QString temp = QDir::tempPath();
  return temp.isEmpty() ? QDir(QStringLiteral("/tmp")).canonicalPath() : temp;
}
