#pragma once

#include <QDialog>

class AppState;
class ArrowGrid;
class QPushButton;

// The sheet that adds an overlay picture: a grid of the built-in arrows, each added with one
// click, and a button that imports a picture of the user's own. It closes itself after any
// choice; the main window then clears the state's arrow-picker flag.
class ArrowPickerSheet : public QDialog {
  Q_OBJECT

public:
  explicit ArrowPickerSheet(AppState &state, QWidget *parent = nullptr);

  ArrowGrid *grid() const { return mGrid; }
  QPushButton *customButton() const { return mCustomButton; }
  QPushButton *cancelButton() const { return mCancelButton; }

  // Delay between the sheet's closing and the import's open panel.
  static constexpr int importDelayMs = 150;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void chooseArrow(const QString &id);
  void importCustom();

  AppState &mState;
  ArrowGrid *mGrid;
  QPushButton *mCustomButton;
  QPushButton *mCancelButton;
  bool mWarmed = false;
};
