#pragma once

#include <QDateTime>
#include <QImage>
#include <QWidget>

// A rounded box showing the picture of a file, scaled to fit with its aspect ratio kept and
// centred, with a thin border in the separator colour. A path that is empty shows the
// placeholder text instead; a file that is no picture leaves the box bare. The file is read
// again whenever the path, or the file's size or time of change, differs from the last read.
class PictureBox : public QWidget {
  Q_OBJECT

public:
  struct Style {
    qreal cornerRadius = 8;
    qreal inset = 0;     // between the box's edge and the picture
    bool filled = false; // with the control background colour behind the picture
    QString placeholder; // shown for an empty path
  };

  explicit PictureBox(Style style, QWidget *parent = nullptr);

  void setPath(const QString &path);
  QString path() const { return mPath; }
  // The picture shown; null for none.
  const QImage &picture() const { return mPicture; }

  // The picture of the file at path: decoded from its contents, or failing that by the format
  // its name names; null when it is none.
  static QImage load(const QString &path);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  Style mStyle;
  QString mPath;
  qint64 mFileSize = -1;
  QDateTime mFileTime;
  QImage mPicture;
  QImage mScaled;
};
