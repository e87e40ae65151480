#pragma once

#include <QWidget>

// A short white text on a dark capsule, laid over the canvas; takes no pointer events.
class CanvasHint : public QWidget {
  Q_OBJECT

public:
  explicit CanvasHint(QWidget *parent = nullptr);

  QString text() const { return mText; }
  // The text at fontSize points; the widget takes the capsule's size.
  void setText(const QString &text, qreal fontSize);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString mText;
};
