#pragma once

#include <QLabel>

// A one-line label that elides its text in the middle when the text does not fit.
class ElidedLabel : public QLabel {
  Q_OBJECT

public:
  explicit ElidedLabel(QWidget *parent = nullptr);

  QString fullText() const { return mFullText; }
  void setFullText(const QString &text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void elide();

  QString mFullText;
};
