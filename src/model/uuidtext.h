#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// The standard 36-character text of a UUID, upper case: five hyphen-joined groups of 8, 4, 4,
// 4 and 12 hexadecimal digits.
QString uuidText(const QUuid &id);

// Reads exactly that form, in either letter case. Braces, missing or extra characters give none.
std::optional<QUuid> uuidFromText(const QString &text);
