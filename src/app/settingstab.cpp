#include "settingstab.h"

#include <QSettings>

SettingsTab &SettingsTab::shared() {
  static SettingsTab *instance = new SettingsTab; // lives until the process ends
  return *instance;
}

int SettingsTab::value() const {
  return QSettings().value(key, 0).toInt();
}

void SettingsTab::setValue(int tab) {
  QSettings().setValue(key, tab);
  emit changed();
}
