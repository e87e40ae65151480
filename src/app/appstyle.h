#pragma once

#include <QProxyStyle>

// The application's widget style: Fusion, which follows the themes' palettes, with check boxes
// and radio buttons drawn to stand out in the dark themes too: an outline between the field
// and the text colour, and the tint (the palette's highlight) for what is chosen.
class AppStyle : public QProxyStyle {
  Q_OBJECT

public:
  AppStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

  // The outline of an unchosen box or circle on palette's field colour.
  static QColor indicatorOutline(const QPalette &palette);
};
