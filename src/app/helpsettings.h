#pragma once

#include <QWidget>

class LanguageManager;
class QPushButton;
class ThemeManager;

// The Help pane: a short introduction and the web site as a link and a button, kept at the
// top-leading corner. Return presses "Visit Website".
class HelpSettings : public QWidget {
  Q_OBJECT

public:
  HelpSettings(LanguageManager &lang, ThemeManager &theme, QWidget *parent = nullptr);

  QPushButton *websiteLink() const { return mLink; }
  QPushButton *visitButton() const { return mVisit; }

private:
  QPushButton *mLink;
  QPushButton *mVisit;
};
