#pragma once

#include <QObject>

// The "settingsTab" preference: the settings pane to show. Whoever writes it through here,
// the settings window follows at once.
class SettingsTab : public QObject {
  Q_OBJECT

public:
  static inline const QString key = QStringLiteral("settingsTab");
  enum Pane { language = 0, theme = 1, updates = 3, about = 4, help = 5 };

  static SettingsTab &shared();

  // 0 when nothing is stored.
  int value() const;
  // Stores tab and notifies, also when it is the stored value.
  void setValue(int tab);

signals:
  void changed();

private:
  SettingsTab() = default;
};
