#pragma once

#include <QString>

#include <optional>

// Whether two texts hold the same Unicode text: canonically equivalent forms (a precomposed
// letter and its decomposed spelling) count as equal.
inline bool sameText(const QString &a, const QString &b) {
  return a == b ||
         a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

inline bool sameText(const std::optional<QString> &a, const std::optional<QString> &b) {
  if (!a || !b)
    return a.has_value() == b.has_value();
  return sameText(*a, *b);
}
