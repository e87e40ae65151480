#include "backgroundpicture.h"

#include "picturefile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct FileStamp {
  QString path;
  qint64 size = -1;
  QDateTime modified, changed;

  friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

FileStamp stampOf(const QString &path) {
  const QFileInfo info(path);
  if (!info.isFile())
    return {};
  return {path, info.size(), info.lastModified(),
          info.fileTime(QFileDevice::FileMetadataChangeTime)};
}

struct LastPicture {
  QMutex mutex;
  FileStamp stamp;
  QImage image;
};

LastPicture &last() {
  static LastPicture instance;
  return instance;
}

} // namespace

QImage BackgroundPicture::read(const QString &path) {
  if (path.isEmpty())
    return {};
  const FileStamp stamp = stampOf(path);
  if (stamp.path.isEmpty())
    return {};
  LastPicture &cache = last();
  {
    QMutexLocker lock(&cache.mutex);
    if (cache.stamp == stamp)
      return cache.image;
  }
  const auto bytes = PictureFile::read(path);
  QImage picture = bytes ? PictureFile::decode(*bytes) : QImage();
  if (picture.isNull())
    picture = PictureFile::decodeByName(path);
  // Only a file that stayed the same while it was read is kept.
  if (!picture.isNull() && stampOf(path) == stamp) {
    QMutexLocker lock(&cache.mutex);
    cache.stamp = stamp;
    cache.image = picture;
  }
  return picture;
}
