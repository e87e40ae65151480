#pragma once

#include <QHash>
#include <QString>

// The string tables built into the application: language code → (key → text).
namespace EmbeddedLanguagePacks {

using LanguagePack = QHash<QString, QString>;

// Built once, on first use, from the static tables; safe to call from any thread.
const QHash<QString, LanguagePack> &packs();

} // namespace EmbeddedLanguagePacks
