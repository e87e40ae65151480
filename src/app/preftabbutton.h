#pragma once

#include <QAbstractButton>
#include <QColor>

// A row of the settings sidebar: the section's symbol and title, filled with the accent colour
// and drawn in white while it is the selected section. Clicks anywhere in the row count.
class PrefTabButton : public QAbstractButton {
  Q_OBJECT

public:
  PrefTabButton(const QString &symbol, const QString &title, QColor accent,
                QWidget *parent = nullptr);

  QString symbol() const { return mSymbol; }
  bool isSelected() const { return mSelected; }
  void setSelected(bool selected);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString mSymbol;
  QColor mAccent;
  bool mSelected = false;
};
