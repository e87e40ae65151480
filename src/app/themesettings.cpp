#include "themesettings.h"

#include "app/settingsstyle.h"
#include "app/themecard.h"
#include "l10n/l10n.h"
#include "theme/textstyles.h"
#include "theme/thememanager.h"

#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Lays its cards out in rows of ThemeSettings::columnCount() equal columns.
class CardGrid : public QWidget {
public:
  explicit CardGrid(const QList<ThemeCard *> &cards) : mCards(cards) {
    for (ThemeCard *card : cards)
      card->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int columns = ThemeSettings::columnCount(width);
    const int rows = int(mCards.size() + columns - 1) / columns;
    return rows * cardHeight() + qMax(0, rows - 1) * ThemeSettings::gridSpacing;
  }
  QSize sizeHint() const override {
    return {ThemeSettings::minimumColumnWidth, heightForWidth(ThemeSettings::minimumColumnWidth)};
  }

protected:
  void resizeEvent(QResizeEvent *) override {
    const int columns = ThemeSettings::columnCount(width());
    const qreal cardWidth = (width() - (columns - 1) * ThemeSettings::gridSpacing) / qreal(columns);
    for (int i = 0; i < mCards.size(); ++i) {
      const int column = i % columns;
      const int row = i / columns;
      const int left = qRound(column * (cardWidth + ThemeSettings::gridSpacing));
      const int right = qRound(column * (cardWidth + ThemeSettings::gridSpacing) + cardWidth);
      mCards[i]->setGeometry(left, row * (cardHeight() + ThemeSettings::gridSpacing), right - left,
                             cardHeight());
    }
  }

private:
  int cardHeight() const { return mCards.isEmpty() ? 0 : mCards.first()->sizeHint().height(); }

  QList<ThemeCard *> mCards;
};

} // namespace

int ThemeSettings::columnCount(int width) {
  return qMax(1, (width + gridSpacing) / (minimumColumnWidth + gridSpacing));
}

ThemeSettings::ThemeSettings(ThemeManager &theme, LanguageManager &, QWidget *parent)
    : QWidget(parent) {
  QVBoxLayout *stack = SettingsStyle::scrolledColumn(this);

  stack->addWidget(SettingsStyle::groupBox(
      L10n::t("theme.title"), SettingsStyle::intro(L10n::t("theme.intro"), L10n::t("theme.current"),
                                                   theme.theme().displayName())));

  for (const AppTheme &option : AppTheme::allCases()) {
    auto *card = new ThemeCard(option, option.rawValue() == theme.theme().rawValue());
    card->setObjectName(option.rawValue());
    connect(card, &QAbstractButton::clicked, &theme, [&theme, option] { theme.setTheme(option); });
    mCards.append(card);
  }
  stack->addWidget(new CardGrid(mCards));
  stack->addStretch(1);
}
