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

QScrollArea *SettingsStyle::scrollArea(QWidget *content) {
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

QLayout *SettingsStyle::valueRow(const QString &text, const QString &value) {
  auto *row = new QHBoxLayout;
  row->addWidget(label(text, TextStyles::body()));
  row->addStretch(1);
  row->addWidget(label(value, TextStyles::body(), true));
  return row;
}
