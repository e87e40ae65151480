#pragma once

#include "render/builtinarrowlibrary.h"

#include <QAbstractButton>

// One card of the arrow picker: the arrow's preview on a checkerboard over its name, taking
// the accent colour while the pointer is over it. Clicking it runs the button's clicked().
class ArrowPreviewCell : public QAbstractButton {
  Q_OBJECT

public:
  explicit ArrowPreviewCell(BuiltInArrowLibrary::Arrow arrow, QWidget *parent = nullptr);

  const BuiltInArrowLibrary::Arrow &arrow() const { return mArrow; }
  bool isHovering() const { return mHovering; }

  // The height every card has: padding, preview, spacing and two caption lines.
  static int cardHeight();
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  BuiltInArrowLibrary::Arrow mArrow;
  QImage mPreview;
  bool mHovering = false;
};
