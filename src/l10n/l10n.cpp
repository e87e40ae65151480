#include "l10n.h"

#include "languagemanager.h"

QString L10n::t(const QString &key) {
  return LanguageManager::shared().string(key);
}
