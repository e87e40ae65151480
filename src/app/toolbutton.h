#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

class QVariantAnimation;
class ThemeManager;

// One tool of the tool column: an icon over a short bold label, with a selected look (accent
// fill, border, shadow and a bar at the leading edge, springing in and out), a hover fill and
// a greyed disabled look. The title is also the tooltip.
class ToolButton : public QAbstractButton {
  Q_OBJECT

public:
  struct Look {
    qreal iconOpacity;
    qreal iconSaturation;
    qreal iconScale;
    QColor title;
    QColor fill;
    QColor border;
    QColor bar;
    QColor shadow;
    qreal shadowRadius;
  };

  ToolButton(ThemeManager &theme, const QString &title, QString asset, QString fallback,
             QColor tint, QWidget *parent = nullptr);

  bool isSelected() const { return mSelected; }
  void setSelected(bool selected);
  bool isHovering() const { return mHovering; }
  QString asset() const { return mAsset; }
  QString fallback() const { return mFallback; }
  QColor tint() const { return mTint; }

  // The look of the current state once any animation has settled.
  Look look() const;

  // How the tool fits a size: its title's pixel size and the padding above and below.
  struct Fit {
    qreal titleSize;
    int padding;
  };
  Fit fit(QSize size) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  // The look at a point of the selection animation: 0 unselected, 1 selected.
  Look lookAt(qreal selection) const;
  QImage iconImage(const Look &look) const;
  static QFont titleFont(qreal size);
  // The wrapped title's size at a font size and wrapping width, at most two lines high.
  QSize titleSize(qreal size, int width) const;
  // The tool's height with a title size and padding at a width.
  int heightWith(qreal title, int padding, int width) const;

  ThemeManager &mTheme;
  QString mAsset;
  QString mFallback;
  QColor mTint;
  bool mSelected = false;
  bool mHovering = false;
  qreal mSelection = 0;
  QVariantAnimation *mAnimation;
};
