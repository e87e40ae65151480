#include "realtools.h"

#include "support/testenv.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>

QString realToolsWith(const QString &folder, const QString &tool, const QString &body) {
  QDir().mkpath(folder);
  const QStringList standIns = {"hdiutil",  "osascript", "SetFile",  "iconutil",
                                "tiffutil", "sips",      "codesign", "xcrun"};
  auto real = [&](const QString &name) {
    return name == "du"     ? QStringLiteral("/usr/bin/du")
           : name == "sync" ? QStringLiteral("/bin/sync")
                            : TestEnv::toolsDir() + u'/' + name;
  };
  for (const QString &name : standIns + QStringList{"du", "sync"}) {
    const QString path = folder + u'/' + name;
    if (name != tool) {
      QFile::link(real(name), path);
      continue;
    }
    writeFile(path, ("#!/bin/sh\nREAL='" + real(name) + "'\n" + body + "\n").toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return folder;
}
