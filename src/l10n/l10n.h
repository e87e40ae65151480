#pragma once

#include <QString>

namespace L10n {

// The text for key in the current language (creates the shared LanguageManager if needed).
QString t(const QString &key);

} // namespace L10n
