#pragma once

#include "applanguage.h"
#include "embeddedlanguagepacks.h"

#include <QList>
#include <QObject>
#include <QStringList>

// The chosen user-interface language and key lookup in the embedded packs. One shared
// instance, used on the main thread.
class LanguageManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)

public:
  static inline const QString storageKey = QStringLiteral("appLanguageCode");
  static const QList<AppLanguage> &catalog();

  // Created on first use; reads the stored code ("en" when none is stored).
  static LanguageManager &shared();

  QString code() const { return mCode; }
  // Takes the stored code again, as on creation ("en" when none is stored); for tests that
  // start from a given account.
  void reloadStoredCode();
  // Every assignment, also of the current value, stores the preference and notifies.
  void setCode(const QString &code);

  // The pack that lookups try first, worked out anew on each call.
  QString resolvedCode() const;
  // The catalog row of the chosen code; the first row when the code is not offered.
  AppLanguage current() const;
  int embeddedPackCount() const { return int(mPacks.size()); }
  // The text for key: in the resolved pack, else in English, else the key itself.
  QString string(const QString &key) const;

  // resolvedCode() for a given code and list of preferred languages, most preferred first.
  static QString resolve(const QString &code, const QStringList &preferredLanguages,
                         const QHash<QString, EmbeddedLanguagePacks::LanguagePack> &packs);

signals:
  void codeChanged();

private:
  LanguageManager();

  QString mCode;
  QHash<QString, EmbeddedLanguagePacks::LanguagePack> mPacks;
};
