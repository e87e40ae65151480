#pragma once

#include <QAbstractButton>

// A borderless button showing one symbol in a 28 × 24 frame. While selected, a rounded
// rectangle in the accent colour at opacity 0.2 lies behind the symbol; nothing else marks it.
class AlignButton : public QAbstractButton {
  Q_OBJECT

public:
  explicit AlignButton(const QString &symbol, QWidget *parent = nullptr);

  QString symbol() const { return mSymbol; }
  bool isSelected() const { return mSelected; }
  void setSelected(bool selected);

  // The fill behind a selected button.
  QColor selectionFill() const;

  QSize sizeHint() const override { return {28, 24}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString mSymbol;
  bool mSelected = false;
};
