#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QGroupBox;
class QLabel;
class QLayout;
class QScrollArea;
class QWidget;

// Building blocks of the settings panes.
namespace SettingsStyle {

// The platform's secondary text colour.
QColor secondary();

// A label in font; in the secondary colour when secondary is true.
QLabel *label(const QString &text, const QFont &font, bool secondary = false);
// A group box titled in the headline font whose content is laid out by content.
QGroupBox *groupBox(const QString &title, QLayout *content);
// A vertical scroll area with its scroll bar shown, holding content.
QScrollArea *scrollArea(QWidget *content);
// A row of text on the left and a value in the secondary colour at the right edge.
QLayout *valueRow(const QString &text, const QString &value);

} // namespace SettingsStyle
