#pragma once

#include <QPointer>
#include <QWidget>

// Covers a window's content while a sheet over it is open: the content takes no pointer or
// key input, and a press or a key on it brings the sheet to the front. The window's menu bar and
// the application's shortcuts stay live, which a window-modal dialog would block.
class SheetShield : public QWidget {
  Q_OBJECT

public:
  // Covers content (and follows its size) until the shield is deleted.
  SheetShield(QWidget &content, QWidget &sheet);

protected:
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void raiseSheet();

  QPointer<QWidget> mSheet;
};
