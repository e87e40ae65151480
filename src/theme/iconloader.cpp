#include "iconloader.h"

#include <QHash>

// The pictures are compiled into the core library, whose registration a static link would
// otherwise drop.
static void registerIconResources() {
  Q_INIT_RESOURCE(icons);
}

namespace {

QHash<QString, QImage> &cache() {
  static const bool registered = (registerIconResources(), true);
  Q_UNUSED(registered);
  static QHash<QString, QImage> pictures;
  return pictures;
}

} // namespace

QString IconLoader::resourceFolder() {
  return QStringLiteral(":/");
}

QImage IconLoader::image(const QString &name) {
  const auto cached = cache().constFind(name);
  if (cached != cache().constEnd())
    return *cached;
  const QImage picture(resourceFolder() + QStringLiteral("Icons/") + name + QStringLiteral(".png"));
  if (picture.isNull())
    return {};
  cache().insert(name, picture);
  return picture;
}
