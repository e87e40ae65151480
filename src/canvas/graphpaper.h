#pragma once

#include <QList>
#include <QWidget>

class ThemeManager;

// The canvas backdrop: the theme's canvas colour with a minor grid every 20 points and a
// major grid every 100 points, drawn over the whole widget. It does not scroll or scale.
class GraphPaper : public QWidget {
  Q_OBJECT

public:
  explicit GraphPaper(ThemeManager &theme, QWidget *parent = nullptr);

  // Positions of the lines along an axis of the given extent: 0, step, 2·step, … up to and
  // including the extent; none for a negative extent.
  static QList<qreal> lineOffsets(qreal extent, qreal step);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  ThemeManager &mTheme;
};
