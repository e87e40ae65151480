#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QGroupBox;
class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

// Building blocks of the settings panes.
namespace SettingsStyle {

// The platform's secondary text colour.
QColor secondary();

// A label in font; in the secondary colour when secondary is true.
QLabel *label(const QString &text, const QFont &font, bool secondary = false);
// A group box titled in the headline font whose content is laid out by content.
QGroupBox *groupBox(const QString &title, QLayout *content);
// The column of a scrolled pane, in the panes' margins and spacing, for its groups: it lies in
// a vertical scroll area that fills pane, its scroll bar shown as needed.
QVBoxLayout *scrolledColumn(QWidget *pane);
// The content of a pane's intro group: text in the callout font, wrapped, then a value row.
QVBoxLayout *intro(const QString &text, const QString &valueTitle, const QString &value);
// A row of text on the left and a value in the secondary colour at the right edge.
QLayout *valueRow(const QString &text, const QString &value);

} // namespace SettingsStyle
