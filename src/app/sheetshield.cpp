#include "sheetshield.h"

#include <QEvent>

SheetShield::SheetShield(QWidget &content, QWidget &sheet) : QWidget(&content), mSheet(&sheet) {
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(content.rect());
  content.installEventFilter(this);
  raise();
  show();
  // Keys typed into the window come here and bring the sheet up instead.
  setFocus();
}

bool SheetShield::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Resize)
    setGeometry(static_cast<QWidget *>(watched)->rect());
  else if (event->type() == QEvent::ChildAdded)
    raise();
  return false;
}

bool SheetShield::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
  case QEvent::KeyPress:
    raiseSheet();
    return true;
  case QEvent::MouseButtonRelease:
  case QEvent::MouseMove:
  case QEvent::Wheel:
  case QEvent::KeyRelease:
  case QEvent::ContextMenu:
  case QEvent::ToolTip:
    return true;
  default:
    return QWidget::event(event);
  }
}

void SheetShield::raiseSheet() {
  if (!mSheet)
    return;
  mSheet->raise();
  mSheet->activateWindow();
}
