#include "leftovers.h"

#include "diskimage/mount/deviceregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace {

QStringList entries(const QString &temp) {
  return QDir(temp).entryList(
      {QStringLiteral("velmora-build-*"), QStringLiteral("velmora-removing-*")},
      QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

QStringList Leftovers::buildFolders(const QString &temp) {
  QElapsedTimer clock;
  clock.start();
  QStringList left = entries(temp);
  while (!left.filter(QStringLiteral("velmora-removing-")).isEmpty() && clock.elapsed() < 60000) {
    QThread::msleep(20);
    left = entries(temp);
  }
  return left;
}

QStringList Leftovers::devices() {
  diskimage::mount::DeviceRegistry registry;
  QStringList devices;
  for (const diskimage::mount::DeviceRecord &record : registry.records())
    devices.append(QString::fromStdString(record.device + " " + record.imagePath));
  return devices;
}
