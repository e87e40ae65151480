#pragma once

#include "inspectortabs.h"

#include <QAbstractButton>

class QVariantAnimation;

// One button of the inspector's tab column: the tab's icon above its title, drawn lit in the
// tab's colour while selected. The change of selection springs over about 0.28 s.
class TabButton : public QAbstractButton {
  Q_OBJECT

public:
  TabButton(TabInfo tab, QWidget *parent = nullptr);

  const TabInfo &tab() const { return mTab; }
  bool isSelected() const { return mSelected; }
  void setSelected(bool selected);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  static constexpr qreal iconSide = 46;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  // The title's font, shrunk (to no less than 0.75 of 11 points) until it fits on two lines.
  QFont titleFont(qreal width) const;
  QRectF titleRect(qreal width, const QFont &font) const;

  TabInfo mTab;
  bool mSelected = false;
  // 0 at rest, 1 selected; animated in between.
  qreal mProgress = 0;
  QVariantAnimation *mAnimation;
};
