#pragma once

#include <QWidget>

// Text of at most maxLines lines, wrapped anywhere, and shortened in the middle with an
// ellipsis when it still does not fit. Drawn in the palette's colour of the foreground role
// (the window text unless set).
class ElidedText : public QWidget {
  Q_OBJECT

public:
  explicit ElidedText(int maxLines = 1, QWidget *parent = nullptr);

  QString fullText() const { return mFullText; }
  void setFullText(const QString &text);
  // The text as it is drawn at the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // The text as shown in width points with font metrics fm.
  static QString elided(const QString &text, const QFontMetrics &fm, int width, int maxLines);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int mMaxLines;
  QString mFullText;
};
