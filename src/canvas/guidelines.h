#pragma once

#include "canvas/icondrag.h"

#include <QWidget>

// The alignment lines of an icon drag in progress, over the whole content area; takes no
// pointer events.
class GuideLines : public QWidget {
  Q_OBJECT

public:
  explicit GuideLines(QWidget *parent = nullptr);

  const QList<AlignGuide> &guides() const { return mGuides; }
  void setGuides(const QList<AlignGuide> &guides);
  void setScale(qreal scale);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QList<AlignGuide> mGuides;
  qreal mScale = 1;
};
