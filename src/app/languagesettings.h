#pragma once

#include "l10n/applanguage.h"

#include <QAbstractButton>
#include <QWidget>

class LanguageManager;

// The Language pane: the current language, the number of embedded packs, and every language
// of the catalog in one group box per region. Clicking a row makes its language current.
class LanguageSettings : public QWidget {
  Q_OBJECT

public:
  // The catalog is the language manager's own unless another is given.
  explicit LanguageSettings(LanguageManager &lang, const QList<AppLanguage> *catalog = nullptr,
                            QWidget *parent = nullptr);

  // The catalog's regions, each once, in the order of their first row.
  static QStringList regions(const QList<AppLanguage> &catalog);

private:
  QWidget *languageRow(const AppLanguage &language);

  LanguageManager &mLang;
};

// One language of the pane: a check mark when it is current, its names and its code.
class LanguageRow : public QAbstractButton {
  Q_OBJECT

public:
  LanguageRow(const AppLanguage &language, bool selected, QWidget *parent = nullptr);

  const AppLanguage &language() const { return mLanguage; }
  bool isSelected() const { return mSelected; }
  // The first line: "System Default" for the system row, else the native name.
  QString primaryName() const;
  // The English name below it; empty for the system row.
  QString secondLine() const;
  QString codeText() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  AppLanguage mLanguage;
  bool mSelected;
};
