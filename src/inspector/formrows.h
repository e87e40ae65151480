#pragma once

#include "projectbinding.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class FormView;
class QLabel;
class QWidget;

// The building blocks of the inspector's tab forms.
namespace FormRows {

// A titled group: the title in capitals (12-point bold, secondary colour), then the rows, 10
// points apart.
QWidget *section(const QString &title, const QList<QWidget *> &rows);
// A control with a small label (12 points, secondary colour) 3 points above it.
QWidget *labeled(const QString &label, QWidget *content);
// A label 60 points wide aligned right, a number field 70 points wide and a stepper, packed
// to the left. The range and step bind only the stepper; the field stores what is typed.
QWidget *fieldRow(FormView &form, const QString &label, const Binding<double> &value, double lower,
                  double upper, double step);
// A thin horizontal line between sections.
QWidget *divider();

// Text in the given font and the secondary label colour.
QLabel *secondaryLabel(const QString &text, const QFont &font);

QColor secondaryColor();
QColor separatorColor();

} // namespace FormRows
