#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text that `bytes` encode in UTF-8, byte for byte (a leading byte-order mark is kept);
// none when they are not valid UTF-8.
std::optional<QString> decodeStrictUtf8(const QByteArray &bytes);
