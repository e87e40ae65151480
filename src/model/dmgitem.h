#pragma once

#include <QPointF>
#include <QString>
#include <QUuid>

// One file, folder or symbolic link shown in the disk image's window. `x`/`y` is the centre of
// its icon slot in content points (origin top left, y downwards).
struct DMGItem {
  QUuid id = QUuid::createUuid();
  // Absolute path of the file or folder copied into the image; empty for a link.
  QString sourcePath;
  // Name inside the image, and the name the Finder layout addresses.
  QString displayName;
  double x = 0;
  double y = 0;
  // Target of a symbolic link created in the image; empty for a real file or folder.
  QString symlinkTarget;
  // Kept in the project but left out of the built image and the Finder layout.
  bool hidden = false;

  bool isSymlink() const { return !symlinkTarget.isEmpty(); }

  QPointF position() const { return {x, y}; }
  void setPosition(QPointF point) {
    x = point.x();
    y = point.y();
  }

  // A new link named "Applications" pointing to /Applications, centred at `point`.
  static DMGItem applicationsLink(QPointF point);

  friend bool operator==(const DMGItem &lhs, const DMGItem &rhs);
};
