#pragma once

#include <QString>

class QPushButton;
class QToolButton;

// Buttons of the inspector's forms in the platform's control sizes and roles.
namespace FormButtons {

// A push button in the small control size.
QPushButton *small(const QString &text);
// A push button in the large control size with a symbol before its text, stretched across the
// form.
QPushButton *large(const QString &text, const QString &symbol);
// A button with the destructive role (text and symbol in red), stretched across the form.
QPushButton *destructive(const QString &text, const QString &symbol);
// A borderless question-mark button that does nothing; text is its tooltip.
QToolButton *help(const QString &text);

} // namespace FormButtons
