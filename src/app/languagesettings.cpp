#include "languagesettings.h"

#include "app/settingsstyle.h"
#include "l10n/l10n.h"
#include "l10n/languagemanager.h"
#include "theme/asseticon.h"
#include "theme/symbolimage.h"
#include "theme/textstyles.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString systemCode = QStringLiteral("system");

constexpr int rowPaddingX = 8;
constexpr int rowPaddingY = 7;
constexpr int statusSize = 16;
constexpr int rowSpacing = 10;

QFont nameFont(bool selected) {
  return TextStyles::system(13, selected ? QFont::DemiBold : QFont::Normal);
}

QFrame *rowDivider() {
  auto *line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  QPalette palette;
  palette.setColor(QPalette::WindowText, SettingsStyle::secondary());
  line->setPalette(palette);
  return line;
}

} // namespace

LanguageSettings::LanguageSettings(LanguageManager &lang, const QList<AppLanguage> *catalog,
                                   QWidget *parent)
    : QWidget(parent), mLang(lang) {
  const QList<AppLanguage> &languages = catalog ? *catalog : LanguageManager::catalog();
  QVBoxLayout *stack = SettingsStyle::scrolledColumn(this);

  QVBoxLayout *intro = SettingsStyle::intro(L10n::t("lang.intro"), L10n::t("lang.current"),
                                            mLang.current().nativeName);
  QLabel *packs = SettingsStyle::label(QString::number(mLang.embeddedPackCount()) +
                                           QStringLiteral(" language packs embedded in Velmora"),
                                       TextStyles::caption2(), true);
  packs->setContentsMargins(0, 4, 0, 0);
  intro->addWidget(packs);
  stack->addWidget(SettingsStyle::groupBox(L10n::t("lang.title"), intro));

  for (const QString &region : regions(languages)) {
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    QString lastCode;
    for (const AppLanguage &language : languages)
      if (language.region == region)
        lastCode = language.code;
    for (const AppLanguage &language : languages) {
      if (language.region != region)
        continue;
      rows->addWidget(languageRow(language));
      if (language.code != lastCode) {
        auto *divider = new QHBoxLayout;
        divider->setContentsMargins(28, 0, 0, 0);
        divider->addWidget(rowDivider());
        rows->addLayout(divider);
      }
    }
    QGroupBox *box = SettingsStyle::groupBox(region, rows);
    box->setObjectName(QStringLiteral("region"));
    stack->addWidget(box);
  }
  stack->addStretch(1);
}

QStringList LanguageSettings::regions(const QList<AppLanguage> &catalog) {
  QStringList regions;
  for (const AppLanguage &language : catalog)
    if (!regions.contains(language.region))
      regions.append(language.region);
  return regions;
}

QWidget *LanguageSettings::languageRow(const AppLanguage &language) {
  auto *row = new LanguageRow(language, mLang.code() == language.code);
  LanguageManager &lang = mLang;
  connect(row, &QAbstractButton::clicked, &lang,
          [&lang, code = language.code] { lang.setCode(code); });
  return row;
}

LanguageRow::LanguageRow(const AppLanguage &language, bool selected, QWidget *parent)
    : QAbstractButton(parent), mLanguage(language), mSelected(selected) {
  setText(primaryName());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

QString LanguageRow::primaryName() const {
  return mLanguage.code == systemCode ? L10n::t("lang.system") : mLanguage.nativeName;
}

QString LanguageRow::secondLine() const {
  return mLanguage.code == systemCode ? QString() : mLanguage.englishName;
}

QString LanguageRow::codeText() const {
  return mLanguage.code == systemCode ? QString() : mLanguage.code;
}

QSize LanguageRow::sizeHint() const {
  int names = QFontMetrics(nameFont(true)).height();
  if (!secondLine().isEmpty())
    names += 1 + QFontMetrics(TextStyles::caption()).height();
  return {200, rowPaddingY * 2 + qMax(statusSize, names)};
}

void LanguageRow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF content =
      QRectF(rect()).adjusted(rowPaddingX, rowPaddingY, -rowPaddingX, -rowPaddingY);
  const QColor secondary = SettingsStyle::secondary();
  SymbolImage::paint(
      painter, mSelected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
      QRectF(content.left(), content.center().y() - statusSize / 2.0, statusSize, statusSize),
      mSelected ? palette().color(QPalette::Highlight) : secondary);

  const qreal namesLeft = content.left() + statusSize + rowSpacing;
  const QFont primaryFont = nameFont(mSelected);
  const QFont captionFont = TextStyles::caption();
  const qreal primaryHeight = QFontMetrics(primaryFont).height();
  const QString second = secondLine();
  const qreal namesHeight =
      primaryHeight + (second.isEmpty() ? 0 : 1 + QFontMetrics(captionFont).height());
  qreal y = content.center().y() - namesHeight / 2;
  painter.setFont(primaryFont);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRectF(namesLeft, y, content.right() - namesLeft, primaryHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, primaryName());
  if (!second.isEmpty()) {
    y += primaryHeight + 1;
    painter.setFont(captionFont);
    painter.setPen(secondary);
    painter.drawText(
        QRectF(namesLeft, y, content.right() - namesLeft, QFontMetrics(captionFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter, second);
  }
  painter.setFont(TextStyles::monospaced(11));
  painter.setPen(secondary);
  painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, codeText());
}
