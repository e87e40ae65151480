#pragma once

#include <QWidget>

class LanguageManager;
class QLabel;
class QPushButton;
class ThemeManager;

// The About pane: the application's icon (when it has one), name, version, tagline, the web
// site as a button and as a link showing its host, and the copyright line; all centred.
class AboutSettings : public QWidget {
  Q_OBJECT

public:
  AboutSettings(LanguageManager &lang, ThemeManager &theme, QWidget *parent = nullptr);

  QLabel *iconLabel() const { return mIcon; }
  QLabel *versionLabel() const { return mVersion; }
  QPushButton *visitButton() const { return mVisit; }
  QPushButton *hostLink() const { return mHost; }

  // The web site's host, or the configured one when the address has none.
  static QString linkTitle();

private:
  QLabel *mIcon = nullptr;
  QLabel *mVersion;
  QPushButton *mVisit;
  QPushButton *mHost;
};
