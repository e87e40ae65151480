#pragma once

#include <QWidget>

#include <functional>

class AppState;
class QVBoxLayout;

// One tab's form: its top-level rows stacked 20 points apart inside a 16-point margin. Rows
// read their values from the editor state again on every refresh(); a refresh never writes.
class FormView : public QWidget {
  Q_OBJECT

public:
  explicit FormView(AppState &state, QWidget *parent = nullptr);

  AppState &state() const { return mState; }
  void addRow(QWidget *row);

  // Runs update now and on every refresh while context lives.
  void onRefresh(QObject *context, const std::function<void()> &update);
  void refresh();

signals:
  void refreshing();

private:
  AppState &mState;
  QVBoxLayout *mRows;
};
