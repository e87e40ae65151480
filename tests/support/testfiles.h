#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

// Writes bytes to a file, making its folder first.
inline void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the app `app` with a folder Contents/Resources that nobody may write, holding another
// such folder and a read-only file; returns the path of Contents/Resources.
inline QString writeReadOnlyApp(const QString &app) {
  writeFile(app + "/Contents/Info.plist", "<plist/>\n");
  const QString resources = app + "/Contents/Resources";
  writeFile(resources + "/Strings/en.txt", "Hello\n");
  const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
  const auto exec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
  QFile::setPermissions(resources + "/Strings/en.txt", readOnly);
  QFile::setPermissions(resources + "/Strings", readOnly | exec);
  QFile::setPermissions(resources, readOnly | exec);
  return resources;
}

// Lets the owner write the folders of writeReadOnlyApp() again, so that they can be removed.
inline void makeWritable(const QString &resources) {
  for (const QString &folder : {resources, resources + "/Strings"})
    QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteOwner);
}
