#include "languagemanager.h"

#include <QLocale>
#include <QSettings>

const QList<AppLanguage> &LanguageManager::catalog() {
  static const QList<AppLanguage> rows{
      {QStringLiteral("system"), QStringLiteral("System"), QStringLiteral("System Default"),
       QStringLiteral("General")},
      {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English"),
       QStringLiteral("Europe")},
  };
  return rows;
}

LanguageManager &LanguageManager::shared() {
  static LanguageManager *instance = new LanguageManager; // lives until the process ends
  return *instance;
}

LanguageManager::LanguageManager() : mPacks(EmbeddedLanguagePacks::packs()) {
  reloadStoredCode();
}

void LanguageManager::reloadStoredCode() {
  mCode = QSettings().value(storageKey, QStringLiteral("en")).toString();
}

void LanguageManager::setCode(const QString &code) {
  mCode = code;
  QSettings().setValue(storageKey, code);
  emit codeChanged();
}

QString LanguageManager::resolve(const QString &code, const QStringList &preferredLanguages,
                                 const QHash<QString, EmbeddedLanguagePacks::LanguagePack> &packs) {
  if (code != QLatin1String("system"))
    return code;
  const QString first = preferredLanguages.value(0, QStringLiteral("en"));
  if (packs.contains(first))
    return first;
  const QString prefix = first.left(2);
  if (packs.contains(prefix))
    return prefix;
  return QStringLiteral("en");
}

QString LanguageManager::resolvedCode() const {
  return resolve(mCode, QLocale::system().uiLanguages(), mPacks);
}

AppLanguage LanguageManager::current() const {
  for (const AppLanguage &row : catalog())
    if (row.code == mCode)
      return row;
  return catalog().first();
}

QString LanguageManager::string(const QString &key) const {
  const auto pack = mPacks.constFind(resolvedCode());
  if (pack != mPacks.constEnd()) {
    const auto text = pack->constFind(key);
    if (text != pack->constEnd())
      return *text;
  }
  const auto english = mPacks.constFind(QStringLiteral("en"));
  if (english != mPacks.constEnd()) {
    const auto text = english->constFind(key);
    if (text != english->constEnd())
      return *text;
  }
  return key;
}
