#pragma once

#include <QWidget>

class LanguageManager;
class ThemeManager;

// The settings window. It sees the theme and language managers but never the editor state;
// its content is rebuilt whenever the theme or the language changes, and showing it applies
// the theme to every window again.
class SettingsWindow : public QWidget {
  Q_OBJECT

public:
  SettingsWindow(ThemeManager &theme, LanguageManager &lang, QWidget *parent = nullptr);

  // "settings-", the theme's name, "-" and the language code.
  static QString identity(const ThemeManager &theme, const LanguageManager &lang);
  QWidget *content() const { return mContent; }

  // Places the window, its frame included, centred over window and inside that window's
  // screen's available area.
  void centreOver(const QWidget &window);

protected:
  void showEvent(QShowEvent *event) override;

private:
  void rebuildIfNeeded();
  QWidget *makeContent();

  ThemeManager &mTheme;
  LanguageManager &mLang;
  QWidget *mContent = nullptr;
  QString mIdentity;
};
