#pragma once

#include <QWidget>

class QTimer;

// A small spinning indicator of work whose end is not known, turning while it is shown.
class BusyIndicator : public QWidget {
  Q_OBJECT

public:
  explicit BusyIndicator(QWidget *parent = nullptr);

  QSize sizeHint() const override { return {16, 16}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  QTimer *mTimer;
  int mStep = 0;
};
