#pragma once

#include <QList>
#include <QWidget>

class LanguageManager;
class ThemeCard;
class ThemeManager;

// The Theme pane: the current theme's name and one card per theme in a grid of as many
// columns of at least 140 points as fit, 14 apart. Clicking a card makes its theme current.
class ThemeSettings : public QWidget {
  Q_OBJECT

public:
  ThemeSettings(ThemeManager &theme, LanguageManager &lang, QWidget *parent = nullptr);

  const QList<ThemeCard *> &cards() const { return mCards; }

  static constexpr int minimumColumnWidth = 140;
  static constexpr int gridSpacing = 14;
  // How many columns fit into width.
  static int columnCount(int width);

private:
  QList<ThemeCard *> mCards;
};
