#pragma once

#include <QFileDialog>
#include <QUrl>

#include <vector>

class AppState;
class QLineEdit;

// An open panel in which files and folders can be chosen, several at once: Open takes what
// is selected in the list, folders included, instead of entering a selected folder; a
// folder's name or path typed into the name field is entered.
class AddFilesPanel : public QFileDialog {
  Q_OBJECT

public:
  explicit AddFilesPanel(QWidget *parent = nullptr);

  // What the user chose, in the panel's order; empty until the panel is accepted.
  const std::vector<QUrl> &chosen() const { return mChosen; }

  void accept() override;

private:
  QLineEdit *nameField() const;
  // The paths typed into the name field, while it holds what was typed; else none.
  QStringList typedPaths() const;

  std::vector<QUrl> mChosen;
  QString mTyped;
};

// The Add Files tool's command: runs the panel modally over window and adds what was chosen
// to the project, in the panel's order; a cancelled panel changes nothing.
void addFilesViaPanel(AppState &state, QWidget *window);
