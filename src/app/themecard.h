#pragma once

#include "theme/apptheme.h"

#include <QAbstractButton>

// A card of the Theme pane: a swatch in the card's own theme colours with a miniature window,
// the theme's name (with a check mark when selected) and its description in two lines.
class ThemeCard : public QAbstractButton {
  Q_OBJECT

public:
  ThemeCard(AppTheme theme, bool selected, QWidget *parent = nullptr);

  AppTheme theme() const { return mTheme; }
  bool isSelected() const { return mSelected; }

  static constexpr int swatchHeight = 78;
  static constexpr int descriptionHeight = 28;
  // The description as drawn: at most two lines of width, the second cut with an ellipsis.
  static QStringList descriptionLines(const QString &text, int width);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void paintSwatch(QPainter &painter, const QRectF &box) const;

  AppTheme mTheme;
  bool mSelected;
};
