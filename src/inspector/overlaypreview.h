#pragma once

#include <QImage>
#include <QWidget>

// A picture scaled to fit the widget with its aspect ratio kept (small pictures are scaled
// up) and centred, 72 points high and as wide as its column. No border or rounding.
class OverlayPreview : public QWidget {
  Q_OBJECT

public:
  explicit OverlayPreview(QWidget *parent = nullptr);

  const QImage &picture() const { return mPicture; }
  void setPicture(const QImage &picture);

  // Where the picture is drawn inside a box of that size.
  static QRectF fitted(const QSizeF &picture, const QSizeF &box);

  QSize sizeHint() const override { return {200, boxHeight}; }
  QSize minimumSizeHint() const override { return {0, boxHeight}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  static constexpr int boxHeight = 72;
  QImage mPicture;
};
