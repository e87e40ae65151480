#include "app/appstyle.h"
#include "theme/thememanager.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

int lightness(QRgb pixel) {
  return QColor(pixel).lightness();
}

int distance(QRgb a, const QColor &b) {
  return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) +
         std::abs(qBlue(a) - b.blue());
}

// The button drawn with the style and the palette of a scheme tinted with accent, and where
// its indicator sits.
template <typename Button>
std::pair<QImage, QRect> drawn(AppStyle &style, ColorScheme scheme, bool checked,
                               const QColor &accent) {
  Button button(QStringLiteral("Option"));
  button.setStyle(&style);
  QPalette palette = ThemeManager::palette(scheme);
  palette.setColor(QPalette::Highlight, accent);
  button.setPalette(palette);
  button.setChecked(checked);
  button.resize(button.sizeHint());
  QStyleOptionButton option;
  option.initFrom(&button);
  const auto element = std::is_same_v<Button, QRadioButton> ? QStyle::SE_RadioButtonIndicator
                                                            : QStyle::SE_CheckBoxIndicator;
  const QRect indicator = style.subElementRect(element, &option, &button);
  return {button.grab().toImage().convertToFormat(QImage::Format_RGB32), indicator};
}

} // namespace

TEST(AppStyle, IndicatorsStandOutAndShowTheTint) {
  AppStyle style;
  const QColor accent(30, 120, 250);
  for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
    const QColor window = ThemeManager::palette(scheme).color(QPalette::Window);
    const QColor field = ThemeManager::palette(scheme).color(QPalette::Base);
    for (const bool radio : {true, false}) {
      SCOPED_TRACE(testing::Message() << (scheme == ColorScheme::dark ? "dark " : "light ")
                                      << (radio ? "radio" : "check box"));
      const auto [off, box] = radio ? drawn<QRadioButton>(style, scheme, false, accent)
                                    : drawn<QCheckBox>(style, scheme, false, accent);
      // The outline at the middle of the left edge stands out from the window and the field.
      int outline = 0;
      for (int x = box.left(); x < box.left() + 2; ++x) {
        const int l = lightness(off.pixel(x, box.center().y()));
        outline = std::max(
            outline, std::min(std::abs(l - window.lightness()), std::abs(l - field.lightness())));
      }
      EXPECT_GE(outline, 40);

      const auto [on, onBox] = radio ? drawn<QRadioButton>(style, scheme, true, accent)
                                     : drawn<QCheckBox>(style, scheme, true, accent);
      // The radio's dot, and a check box's fill beside its mark, are the tint.
      const QPoint probe = radio ? onBox.center() : onBox.topLeft() + QPoint(3, 3);
      EXPECT_LT(distance(on.pixel(probe), accent), 30);
    }
  }
}
