#pragma once

#include <QHashFunctions>
#include <QString>

// One row of the language catalog offered in the settings window.
struct AppLanguage {
  QString code; // a language code, or "system" for the system language
  QString englishName;
  QString nativeName;
  QString region; // grouping word for the settings list

  const QString &id() const { return code; }

  friend bool operator==(const AppLanguage &, const AppLanguage &) = default;
};

inline size_t qHash(const AppLanguage &language, size_t seed = 0) {
  return qHashMulti(seed, language.code, language.englishName, language.nativeName,
                    language.region);
}
