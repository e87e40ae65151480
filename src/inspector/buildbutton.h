#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

// The build button at the foot of the inspector's tab column: the hammer icon above "Build".
// Under the pointer, and while no build runs, it lights up in a cyan glow (eased over 0.18 s).
// While a build runs it is disabled and dimmed.
class BuildButton : public QAbstractButton {
  Q_OBJECT

public:
  // accent tints the hammer symbol drawn when the icon picture is missing.
  explicit BuildButton(QColor accent, QWidget *parent = nullptr);

  bool isHovering() const { return mHovering; }
  void setHovering(bool hovering);
  void setBuilding(bool building);
  bool isLit() const { return mHovering && !mBuilding; }

  QSize sizeHint() const override;

  static QColor glowColor() { return QColor::fromRgbF(0.25f, 0.95f, 1.0f); }

protected:
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void animateLight();

  QColor mAccent;
  bool mHovering = false;
  bool mBuilding = false;
  // 0 at rest, 1 lit; animated in between.
  qreal mLight = 0;
  QVariantAnimation *mAnimation;
};
