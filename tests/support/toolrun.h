#pragma once

#include "support/testenv.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// What a program run printed and how it ended.
struct ToolRun {
  int exitCode = -1;
  QString out;
  QString err;
};

inline ToolRun runProgram(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  ToolRun run;
  if (!process.waitForFinished(60000))
    return run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// Runs one of the built macOS tool stand-ins by its file name.
inline ToolRun runTool(const QString &name, const QStringList &arguments) {
  return runProgram(TestEnv::toolsDir() + "/" + name, arguments);
}
