#include "settingsstyle.h"

#include "theme/asseticon.h"
#include "theme/textstyles.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

QColor SettingsStyle::secondary() {
  return AssetIcon::secondaryColor();
}

QLabel *SettingsStyle::label(const QString &text, const QFont &font, bool secondary) {
  auto *label = new QLabel(text);
  label->setFont(font);
  if (secondary) {
    QPalette palette;
    palette.setColor(QPalette::WindowText, SettingsStyle::secondary());
    label->setPalette(palette);
  }
  return label;
}

QGroupBox *SettingsStyle::groupBox(const QString &title, QLayout *content) {
  auto *box = new QGroupBox(title);
  box->setFont(TextStyles::headline());
  auto *inner = new QWidget;
  inner->setFont(TextStyles::body());
  inner->setLayout(content);
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(inner);
  return box;
}

QVBoxLayout *SettingsStyle::scrolledColumn(QWidget *pane) {
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  auto *layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
  return column;
}

QVBoxLayout *SettingsStyle::intro(const QString &text, const QString &valueTitle,
                                  const QString &value) {
  auto *intro = new QVBoxLayout;
  intro->setContentsMargins(8, 8, 8, 8);
  intro->setSpacing(10);
  QLabel *shown = label(text, TextStyles::callout(), true);
  shown->setWordWrap(true);
  intro->addWidget(shown);
  intro->addLayout(valueRow(valueTitle, value));
  return intro;
}

QLayout *SettingsStyle::valueRow(const QString &text, const QString &value) {
  auto *row = new QHBoxLayout;
  row->addWidget(label(text, TextStyles::body()));
  row->addStretch(1);
  row->addWidget(label(value, TextStyles::body(), true));
  return row;
}
