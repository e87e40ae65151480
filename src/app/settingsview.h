#pragma once

#include <QList>
#include <QWidget>

class LanguageManager;
class PrefTabButton;
class ThemeManager;

// The settings window's content, 640 × 500: a sidebar of sections, a divider and the pane of
// the section stored under "settingsTab". The pane is built anew when the language, the
// section or the theme changes.
class SettingsView : public QWidget {
  Q_OBJECT

public:
  struct PrefTab {
    int id;
    QString titleKey;
    QString symbol;
  };
  // The sidebar's sections in display order; there is no section 2.
  static const QList<PrefTab> &tabs();
  static constexpr int sidebarWidth = 148;
  static constexpr QSize contentSize{640, 500};

  SettingsView(ThemeManager &theme, LanguageManager &lang, QWidget *parent = nullptr);

  // The language code, "-", the stored section and "-", the theme's name.
  QString paneIdentity() const;
  QWidget *pane() const { return mPane; }
  PrefTabButton *tabButton(int id) const;

private:
  QWidget *makeSidebar();
  PrefTabButton *prefTabButton(const PrefTab &tab);
  QWidget *makePane(int tab);
  void refresh();

  ThemeManager &mTheme;
  LanguageManager &mLang;
  QList<PrefTabButton *> mButtons;
  QWidget *mPaneArea = nullptr;
  QWidget *mPane = nullptr;
  QString mPaneIdentity;
};
